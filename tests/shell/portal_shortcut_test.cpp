// The read's chord through a stand-in for the desktop portal's global shortcuts on the test
// desktop's session bus: the application id registered first, the chord bound, which presses start
// a read, and the one line said of what was bound or why nothing was.
#include "app/shell/portal_shortcut.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/shell/event_wait.h"
#include "tests/stand_ins/shortcuts_portal.h"

namespace {

using orvak::shell::PortalShortcut;
using orvak::test::ShortcutsPortal;
using orvak::test::waitFor;

// What a shortcut client did: its lines and how many presses reached it.
struct Heard {
  std::vector<std::string> lines;
  int presses = 0;
};

// A round trip to the bus daemon on the application's connection: every message the bus had
// passed on before it has been dispatched once this returns and events are processed.
void settle() {
  ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.DBus").value());
  QCoreApplication::processEvents();
}

constexpr const char* kAppId = "app.orvak.Test";

TEST(PortalShortcutTest, TheIdIsRegisteredFirstThenTheChordIsBoundAndEachPressStartsOrStopsARead) {
  ShortcutsPortal portal({});
  ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop";
  Heard heard;
  PortalShortcut shortcut(QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
                          [&](const std::string& line) { heard.lines.push_back(line); });
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_NE(heard.lines[0].find("bound Ctrl+Alt+R"), std::string::npos) << heard.lines[0];

  // The registry takes an id only before any other call to the portal.
  const auto calls = portal.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "Register");
  EXPECT_EQ(portal.appId(), kAppId);
  const auto created = std::find(calls.begin(), calls.end(), "CreateSession");
  ASSERT_NE(created, calls.end());
  EXPECT_NE(std::find(created, calls.end(), "BindShortcuts"), calls.end()) << "the chord is bound after the session";
  const auto binds = portal.binds();
  ASSERT_EQ(binds.size(), 1u);
  ASSERT_EQ(binds[0].size(), 1u);
  EXPECT_EQ(binds[0][0].id, PortalShortcut::kId);
  EXPECT_EQ(binds[0][0].preferredTrigger, "CTRL+ALT+R");
  EXPECT_FALSE(binds[0][0].description.isEmpty());
  const QString session = portal.sessionPath();
  ASSERT_FALSE(session.isEmpty());

  // Presses of another shortcut or of another session start nothing; each press of ours, one read.
  ASSERT_TRUE(portal.activate(session, "other"));
  ASSERT_TRUE(portal.activate(session + "_else", PortalShortcut::kId));
  ASSERT_TRUE(portal.activate(session, PortalShortcut::kId));
  ASSERT_TRUE(waitFor([&] { return heard.presses >= 1; }));
  ASSERT_TRUE(portal.activate(session, PortalShortcut::kId));
  ASSERT_TRUE(waitFor([&] { return heard.presses >= 2; }));
  settle();
  EXPECT_EQ(heard.presses, 2);
  EXPECT_EQ(heard.lines.size(), 1u);
  EXPECT_EQ(portal.sessions().size(), 1u) << "the session was asked for again";
}

// Portals as desktops have them: one line says what was bound or why nothing was, nothing is asked
// again, and a press reaches Orvak only where the answer listed the chord.
struct Outcome {
  const char* name;
  std::optional<ShortcutsPortal::Options> portal;  // none: no portal on the bus at all
  const char* says;                                // a part of the one line
  bool bound;
};

class PortalShortcutOutcomeTest : public ::testing::TestWithParam<Outcome> {};

TEST_P(PortalShortcutOutcomeTest, OneLineSaysWhatWasBoundAndOnlyABoundChordReads) {
  const Outcome& c = GetParam();
  std::optional<ShortcutsPortal> portal;
  if (c.portal) {
    portal.emplace(*c.portal);
    ASSERT_TRUE(portal->registered()) << "run on scripts/with-desktop";
  }
  Heard heard;
  PortalShortcut shortcut(QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
                          [&](const std::string& line) { heard.lines.push_back(line); });
  // The key chooser hears the outcome once, with a sentence for the user.
  std::vector<std::pair<bool, std::string>> settled;
  shortcut.onSettled = [&](bool bound, const std::string& sentence) { settled.emplace_back(bound, sentence); };
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  settle();
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_NE(heard.lines[0].find(c.says), std::string::npos) << heard.lines[0];
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_EQ(settled[0].first, c.bound);
  EXPECT_FALSE(settled[0].second.empty());
  if (portal) {
    EXPECT_LE(portal->sessions().size(), 1u);
    EXPECT_LE(portal->binds().size(), 1u);
    // A press said for the session the portal made, or would have made.
    const QString would = QString(ShortcutsPortal::kPath) + "/session/" +
                          QDBusConnection::sessionBus().baseService().mid(1).replace('.', '_') + "/orvak_read";
    ASSERT_TRUE(portal->activate(portal->sessionPath().isEmpty() ? would : portal->sessionPath(), PortalShortcut::kId));
    if (c.bound) {
      ASSERT_TRUE(waitFor([&] { return heard.presses >= 1; }));
    }
    settle();
  }
  EXPECT_EQ(heard.presses, c.bound ? 1 : 0);
  EXPECT_EQ(heard.lines.size(), 1u);
}

// GNOME 48 tells the chord its dialog bound, then answers the dialog's request as failed: the chord
// is bound, said once, and reads.
TEST(PortalShortcutTest, AChordTheDesktopTellsBoundBeforeAFailedAnswerIsBoundAndReads) {
  ShortcutsPortal portal(ShortcutsPortal::Options{.bindResponse = 2, .tellsBindLater = true});
  ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop";
  Heard heard;
  PortalShortcut shortcut(QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
                          [&](const std::string& line) { heard.lines.push_back(line); });
  std::vector<bool> settled;
  shortcut.onSettled = [&](bool bound, const std::string&) { settled.push_back(bound); };
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  ASSERT_TRUE(portal.activate(portal.sessionPath(), PortalShortcut::kId));
  EXPECT_TRUE(waitFor([&] { return heard.presses == 1; }));
  settle();
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_NE(heard.lines[0].find("bound Ctrl+Alt+R to start and stop a read (the desktop told it"), std::string::npos)
      << heard.lines[0];
  EXPECT_EQ(settled, (std::vector<bool>{true}));
}

using Options = ShortcutsPortal::Options;
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalShortcutOutcomeTest,
    ::testing::Values(
        Outcome{"NoPortal", std::nullopt, "no global shortcuts", false},
        Outcome{"PortalWithoutGlobalShortcuts", Options{.offered = false}, "no global shortcuts", false},
        Outcome{"SessionFailed", Options{.response = 2}, "did not bind CTRL+ALT+R (no session: failed)", false},
        Outcome{"SessionCancelled", Options{.response = 1}, "(no session: cancelled)", false},
        Outcome{"DialogDeclined", Options{.bindResponse = 1}, "did not bind CTRL+ALT+R (cancelled)", false},
        Outcome{"ChordTaken", Options{.bindsAny = false}, "bound nothing", false},
        Outcome{"IdRequiredAndRegistered", Options{.needsAppId = true}, "bound Ctrl+Alt+R", true},
        Outcome{"PortalBeforeTheRegistry", Options{.registry = false}, "bound Ctrl+Alt+R", true},
        Outcome{"IdRequiredWithoutARegistry", Options{.registry = false, .needsAppId = true}, "(no session: failed)",
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortalShortcutWithoutBusTest, WithoutAConnectionOneLineSaysSo) {
  std::vector<std::string> lines;
  PortalShortcut shortcut(QDBusConnection(QString("nowhere")), kAppId, [] {},
                          [&](const std::string& line) { lines.push_back(line); });
  QCoreApplication::processEvents();
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
