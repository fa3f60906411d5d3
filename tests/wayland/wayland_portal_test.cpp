// The read's chord through the desktop's own portal, its backend started by the session bus as a
// desktop session does: Orvak's id registered (its desktop entry installed, as the package installs
// it), the session made, and BindShortcuts answered with the chord bound, which the key chooser
// hears. KDE Plasma 6 binds at once; GNOME 48 asks the user once in its "Add Keyboard Shortcuts"
// dialog, which the test accepts as a user would, through the dialog's "Add" button (GNOME tells
// the chord bound, then answers the request as failed). Then the
// chord typed through the compositor reaches Orvak, over a GTK 4 window, where the double tap is
// not heard.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/portal_shortcut.h"
#include "core/base/read_file.h"
#include "core/page/role.h"
#include "platform/bundle.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/support/log_tail.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"

namespace orvak {
namespace {

// The process whose command line holds `part`, if one runs.
std::optional<pid_t> processRunning(const std::string& part) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end while its command line is read: it then holds nothing.
    const std::string line = readWholeFile(entry.path() / "cmdline").value_or("");
    if (line.find(part) != std::string::npos) return static_cast<pid_t>(std::stoi(name));
  }
  return std::nullopt;
}

// The button titled `title` in `element`'s tree, looked for `depth` levels down.
std::optional<ax::Element> buttonIn(const ax::Element& element, const std::string& title, int depth) {
  const auto role = element.attribute(ax::attr::role);
  const auto* r = role.ok() ? role.value.as<Role>() : nullptr;
  const auto name = element.attribute(ax::attr::title);
  const auto* n = name.ok() ? name.value.as<std::string>() : nullptr;
  if (r && *r == Role::button && n && *n == title) return element;
  if (depth == 0) return std::nullopt;
  const auto children = element.attribute(ax::attr::children);
  const auto* list = children.ok() ? children.value.as<ax::ElementList>() : nullptr;
  if (!list) return std::nullopt;
  for (const auto& child : *list) {
    if (auto found = buttonIn(child, title, depth - 1)) return found;
  }
  return std::nullopt;
}

TEST(WaylandPortal, TheDesktopsPortalBindsTheReadsChordAndTheChordReachesOrvak) {
  // Qt's D-Bus hands replies to the main thread's event loop, which needs the application object.
  int argc = 1;
  char name[] = "wayland_desktop_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  test::LogTail log;
  std::vector<std::string> lines;
  std::optional<bool> bound;
  std::string sentence;
  int pressed = 0;
  shell::PortalShortcut chord(QDBusConnection::sessionBus(), platform::bundle::identifier(), [&] { ++pressed; },
                              [&](const std::string& line) { lines.push_back(line); });
  chord.onSettled = [&](bool b, const std::string& s) {
    bound = b;
    sentence = s;
  };
  // The portal and its backend start on demand: on a loaded machine that takes a while. GNOME's
  // dialog comes from a program of its own, once, and is accepted when it shows.
  atspi::AtspiDesktop ax;
  bool accepted = false;
  QDeadlineTimer deadline(60'000);
  while (!(bound && *bound) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (accepted) continue;
    if (const auto dialog = processRunning("global-shortcuts-provider")) {
      if (const auto add = buttonIn(ax.application(*dialog), "Add", 16)) {
        accepted = add->performAction(ax::action::press) == ax::Error::success;
      }
    }
  }
  std::string said;
  for (const auto& line : lines) said += line + "\n";
  ASSERT_TRUE(bound) << "the portal never answered (dialog accepted: " << accepted << "); said:\n" << said;
  ASSERT_TRUE(*bound) << "dialog accepted: " << accepted << "; said:\n" << said;
  ASSERT_EQ(lines.size(), 1u) << said;
  EXPECT_NE(lines[0].find("shortcut: bound "), std::string::npos) << said;
  // The id was taken: the desktop's entry by that name is installed.
  EXPECT_EQ(log.count("did not take the application id"), 0) << log.text();

  // Ctrl+Alt+R over a GTK 4 window, which passes no key to the accessibility service.
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  const auto home = test::freshDir("gtk4-editor");
  test::ChildProcess editor({"gnome-text-editor", "--standalone"},
                            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string()}, true);
  const auto editorInFront = [&] { return ax.application(editor.pid()).attribute(ax::attr::children).ok(); };
  ASSERT_TRUE(keyboard->tapUntilInFront(60, editorInFront)) << "the GTK 4 editor never showed";
  const bool heard = test::pollUntil(30, [&] {
    for (const unsigned key : {test::kEvdevLeftCtrl, test::kEvdevLeftAlt}) keyboard->key(key, true);
    keyboard->tap(test::kEvdevR);
    for (const unsigned key : {test::kEvdevLeftAlt, test::kEvdevLeftCtrl}) keyboard->key(key, false);
    QDeadlineTimer wait(2'000);
    while (pressed == 0 && !wait.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return pressed > 0;
  });
  EXPECT_TRUE(heard) << "Ctrl+Alt+R never reached Orvak";
}

}  // namespace
}  // namespace orvak
