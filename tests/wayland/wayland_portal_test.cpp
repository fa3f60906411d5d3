// The read's chord through the desktop's own portal on KDE Plasma 6 (KWin 6.3, its portal backend
// started by the session bus as a Plasma session does): Orvak's id registered (its desktop entry
// installed, as the package installs it), the session made, and BindShortcuts answered with the
// chord bound at once, which the key chooser hears.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/portal_shortcut.h"
#include "platform/bundle.h"
#include "tests/support/log_tail.h"

namespace orvak {
namespace {

TEST(WaylandPortal, TheDesktopsPortalBindsTheReadsChord) {
  // Qt's D-Bus hands replies to the main thread's event loop, which needs the application object.
  int argc = 1;
  char name[] = "wayland_desktop_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  test::LogTail log;
  std::vector<std::string> lines;
  std::optional<bool> bound;
  std::string sentence;
  shell::PortalShortcut chord(QDBusConnection::sessionBus(), platform::bundle::identifier(), [] {},
                              [&](const std::string& line) { lines.push_back(line); });
  chord.onSettled = [&](bool b, const std::string& s) {
    bound = b;
    sentence = s;
  };
  // The portal and its backend start on demand: on a loaded machine that takes a while.
  QDeadlineTimer deadline(60'000);
  while (!bound && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  std::string said;
  for (const auto& line : lines) said += line + "\n";
  ASSERT_TRUE(bound) << "the portal never answered; said:\n" << said;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(*bound) << lines[0];
  EXPECT_NE(lines[0].find("bound Ctrl+Alt+R"), std::string::npos) << lines[0];
  EXPECT_NE(sentence.find("Ctrl+Alt+R"), std::string::npos) << sentence;
  // The id was taken: the desktop's entry by that name is installed.
  EXPECT_EQ(log.count("did not take the application id"), 0) << log.text();
}

}  // namespace
}  // namespace orvak
