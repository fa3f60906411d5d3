// The read's chord through a stand-in for the desktop portal's global shortcuts on the test
// desktop's session bus: the application id registered first, the chord bound, which presses start
// a read, and the one line said of what was bound or why nothing was.
#include "app/shell/portal_shortcut.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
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
  // Every press taken, however close: what is checked here is which presses are ours.
  PortalShortcut shortcut(
      QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
      [&](const std::string& line) { heard.lines.push_back(line); }, {.pressGapMs = 0});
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
  // What the session holds is asked first: nothing yet, so the chord is bound.
  const auto listed = std::find(created, calls.end(), "ListShortcuts");
  ASSERT_NE(listed, calls.end()) << "the session's shortcuts were never listed";
  EXPECT_NE(std::find(listed, calls.end(), "BindShortcuts"), calls.end()) << "the chord is bound after the list";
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
  std::size_t lists;  // ListShortcuts calls
  std::size_t binds;  // BindShortcuts calls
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
    EXPECT_EQ(portal->lists(), c.lists);
    EXPECT_EQ(portal->binds().size(), c.binds);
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

// A second start on the same desktop, after the first bound the chord: the session lists it, nothing
// is bound again, and a press of the new session reads.
TEST(PortalShortcutTest, ASecondStartListsTheChordTheFirstBoundAndBindsNothing) {
  ShortcutsPortal portal({});
  ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop";
  std::vector<std::string> first;
  {
    PortalShortcut shortcut(QDBusConnection::sessionBus(), kAppId, [] {},
                            [&](const std::string& line) { first.push_back(line); });
    ASSERT_TRUE(waitFor([&] { return !first.empty(); }));
  }
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "shortcut: bound Ctrl+Alt+R to start and stop a read");
  ASSERT_EQ(portal.binds().size(), 1u);

  Heard heard;
  PortalShortcut again(QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
                       [&](const std::string& line) { heard.lines.push_back(line); });
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  ASSERT_TRUE(portal.activate(portal.sessionPath(), PortalShortcut::kId));
  ASSERT_TRUE(waitFor([&] { return heard.presses == 1; }));
  settle();
  EXPECT_EQ(heard.lines, (std::vector<std::string>{
                             "shortcut: bound Ctrl+Alt+R to start and stop a read (bound at an earlier start)"}));
  EXPECT_EQ(portal.sessions().size(), 2u);
  EXPECT_EQ(portal.lists(), 2u);
  EXPECT_EQ(portal.binds().size(), 1u) << "bound again";
}

using Options = ShortcutsPortal::Options;
INSTANTIATE_TEST_SUITE_P(
    Cases, PortalShortcutOutcomeTest,
    ::testing::Values(
        Outcome{"NoPortal", std::nullopt, "no global shortcuts", false, 0, 0},
        Outcome{"PortalWithoutGlobalShortcuts", Options{.offered = false}, "no global shortcuts", false, 0, 0},
        Outcome{"SessionFailed", Options{.response = 2}, "did not bind CTRL+ALT+R (no session: failed)", false, 0, 0},
        Outcome{"SessionCancelled", Options{.response = 1}, "(no session: cancelled)", false, 0, 0},
        Outcome{"DialogDeclined", Options{.bindResponse = 1}, "did not bind CTRL+ALT+R (cancelled)", false, 1, 1},
        Outcome{"ChordTaken", Options{.bindsAny = false}, "bound nothing", false, 1, 1},
        Outcome{"IdRequiredAndRegistered", Options{.needsAppId = true}, "bound Ctrl+Alt+R", true, 1, 1},
        Outcome{"PortalBeforeTheRegistry", Options{.registry = false}, "bound Ctrl+Alt+R", true, 1, 1},
        Outcome{"IdRequiredWithoutARegistry", Options{.registry = false, .needsAppId = true}, "(no session: failed)",
                false, 0, 0},
        // Bound only when the session's list lacks it: KDE 6.3 shows its settings at every bind.
        Outcome{"NothingBoundYet", Options{}, "shortcut: bound Ctrl+Alt+R to start and stop a read", true, 1, 1},
        Outcome{"BoundAtAnEarlierStart", Options{.listedBefore = "Meta+Shift+R"},
                "shortcut: bound Meta+Shift+R to start and stop a read (bound at an earlier start)", true, 1, 0},
        Outcome{"ListRefused", Options{.listRefused = true}, "shortcut: bound Ctrl+Alt+R", true, 1, 1},
        Outcome{"ListAnsweredFailed", Options{.listResponse = 2}, "shortcut: bound Ctrl+Alt+R", true, 1, 1},
        Outcome{"TakenAndListRefused", Options{.bindsAny = false, .listRefused = true}, "bound nothing", false, 1, 1},
        Outcome{"PortalBeforeTheList", Options{.version = 0}, "shortcut: bound Ctrl+Alt+R", true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A portal whose session request never answers: after the wait, one line and one sentence say so,
// and nothing is bound.
TEST(PortalShortcutTest, ARequestThePortalNeverAnswersEndsOnceAfterItsWait) {
  ShortcutsPortal portal(ShortcutsPortal::Options{.answersSession = false});
  ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop";
  Heard heard;
  PortalShortcut shortcut(
      QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
      [&](const std::string& line) { heard.lines.push_back(line); }, {.answerMs = 300});
  std::vector<std::pair<bool, std::string>> settled;
  shortcut.onSettled = [&](bool bound, const std::string& sentence) { settled.emplace_back(bound, sentence); };
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); })) << "the unanswered request was waited on for ever";
  // Another wait as long again: the time-out was the last word.
  QDeadlineTimer again(600);
  while (!again.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_EQ(heard.lines[0], "shortcut: the desktop portal did not bind CTRL+ALT+R (no session: no answer in 0.3 s)");
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_FALSE(settled[0].first);
  EXPECT_EQ(settled[0].second, "The desktop's portal did not answer.");
  EXPECT_TRUE(portal.binds().empty());
}

// A desktop repeating the chord hundreds of times a second: a press is taken at most once per the
// gap, not once per signal.
TEST(PortalShortcutTest, AFloodOfPressesIsTakenAtMostOncePerGap) {
  ShortcutsPortal portal({});
  ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop";
  Heard heard;
  constexpr int kGapMs = 250;
  PortalShortcut shortcut(
      QDBusConnection::sessionBus(), kAppId, [&] { ++heard.presses; },
      [&](const std::string& line) { heard.lines.push_back(line); }, {.pressGapMs = kGapMs});
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  const QString session = portal.sessionPath();
  ASSERT_FALSE(session.isEmpty());
  QElapsedTimer flood;
  flood.start();
  constexpr int kSignals = 400;
  for (int i = 0; i < kSignals; ++i) ASSERT_TRUE(portal.activate(session, PortalShortcut::kId));
  ASSERT_TRUE(waitFor([&] { return heard.presses >= 1; }));
  settle();
  const auto elapsedMs = flood.elapsed();
  EXPECT_GE(heard.presses, 1);
  // However slowly this machine passed the signals on, no two taken presses lie closer than the gap.
  EXPECT_LE(heard.presses, 1 + elapsedMs / kGapMs) << "in " << elapsedMs << " ms";
  EXPECT_LT(heard.presses, kSignals / 10);
}

TEST(PortalShortcutWithoutBusTest, WithoutAConnectionOneLineSaysSo) {
  std::vector<std::string> lines;
  PortalShortcut shortcut(QDBusConnection(QString("nowhere")), kAppId, [] {},
                          [&](const std::string& line) { lines.push_back(line); });
  QCoreApplication::processEvents();
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
