// The read's chord through a stand-in for the desktop portal's global shortcuts on the test
// desktop's session bus: what the session is created with, which presses start a read, and the one
// line said where nothing is bound.
#include "app/shell/portal_shortcut.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

TEST(PortalShortcutTest, TheSessionIsCreatedWithTheChordAndEachPressOfItStartsOrStopsARead) {
  ShortcutsPortal portal({});
  ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop";
  Heard heard;
  PortalShortcut shortcut(QDBusConnection::sessionBus(), [&] { ++heard.presses; },
                          [&](const std::string& line) { heard.lines.push_back(line); });
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_NE(heard.lines[0].find("CTRL+ALT+R"), std::string::npos) << heard.lines[0];
  EXPECT_EQ(heard.lines[0].find("not"), std::string::npos) << heard.lines[0];

  // KDE binds only what the session is created with: the chord goes with CreateSession, once.
  const auto sessions = portal.sessions();
  ASSERT_EQ(sessions.size(), 1u);
  ASSERT_EQ(sessions[0].size(), 1u);
  EXPECT_EQ(sessions[0][0].id, PortalShortcut::kId);
  EXPECT_EQ(sessions[0][0].preferredTrigger, "CTRL+ALT+R");
  EXPECT_FALSE(sessions[0][0].description.isEmpty());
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

// Where nothing is bound: one line says why, no session is asked for again, and no press reads.
struct Unbound {
  const char* name;
  std::optional<ShortcutsPortal::Options> portal;  // none: no portal on the bus at all
  const char* says;                                // a part of the one line
  std::size_t sessionsAsked;
};

class PortalShortcutUnboundTest : public ::testing::TestWithParam<Unbound> {};

TEST_P(PortalShortcutUnboundTest, OneLineSaysWhyAndNothingIsAskedAgain) {
  const Unbound& c = GetParam();
  std::optional<ShortcutsPortal> portal;
  if (c.portal) {
    portal.emplace(*c.portal);
    ASSERT_TRUE(portal->registered()) << "run on scripts/with-desktop";
  }
  Heard heard;
  PortalShortcut shortcut(QDBusConnection::sessionBus(), [&] { ++heard.presses; },
                          [&](const std::string& line) { heard.lines.push_back(line); });
  ASSERT_TRUE(waitFor([&] { return !heard.lines.empty(); }));
  settle();
  ASSERT_EQ(heard.lines.size(), 1u);
  EXPECT_NE(heard.lines[0].find(c.says), std::string::npos) << heard.lines[0];
  if (portal) {
    EXPECT_EQ(portal->sessions().size(), c.sessionsAsked);
    // A press said for the session the portal would have made reaches nothing.
    const QString would = QString(ShortcutsPortal::kPath) + "/session/" +
                          QDBusConnection::sessionBus().baseService().mid(1).replace('.', '_') + "/orvak_read";
    ASSERT_TRUE(portal->activate(would, PortalShortcut::kId));
    settle();
  }
  EXPECT_EQ(heard.presses, 0);
  EXPECT_EQ(heard.lines.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortalShortcutUnboundTest,
    ::testing::Values(Unbound{"NoPortal", std::nullopt, "no global shortcuts", 0},
                      Unbound{"PortalWithoutGlobalShortcuts", ShortcutsPortal::Options{false, 0}, "no global shortcuts", 0},
                      Unbound{"SessionFailed", ShortcutsPortal::Options{true, 2}, "did not bind CTRL+ALT+R (failed)", 1},
                      Unbound{"SessionCancelled", ShortcutsPortal::Options{true, 1}, "(cancelled)", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortalShortcutWithoutBusTest, WithoutAConnectionOneLineSaysSo) {
  std::vector<std::string> lines;
  PortalShortcut shortcut(QDBusConnection(QString("nowhere")), [] {},
                          [&](const std::string& line) { lines.push_back(line); });
  QCoreApplication::processEvents();
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
