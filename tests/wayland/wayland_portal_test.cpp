// The read's chord through the desktop's own portal, its backend started by the session bus as a
// desktop session does: Orvak's id registered (its desktop entry installed, as the package installs
// it), the session made, and BindShortcuts answered with the chord bound, which the key chooser
// hears. KDE Plasma 6 binds at once; GNOME 48 asks the user once in its "Add Keyboard Shortcuts"
// dialog, which the test accepts as a user would, through the dialog's "Add" button (GNOME tells
// the chord bound, then answers the request as failed). Then the chord typed through the
// compositor over a GTK 4 window, where the double tap is not heard, starts a read of that window's
// text, with the front window told as the application tells it on a Wayland session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "app/shell/portal_shortcut.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/read_file.h"
#include "core/base/timing.h"
#include "core/page/role.h"
#include "platform/bundle.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/support/log_tail.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/orvak_process.h"
#include "tests/wayland/wayland_editor.h"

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

// GNOME's one-time "Add Keyboard Shortcuts" dialog, when it shows, accepted through its "Add"
// button; whether it was.
bool acceptedTheDialog(atspi::AtspiDesktop& ax) {
  const auto dialog = processRunning("global-shortcuts-provider");
  if (!dialog) return false;
  const auto add = buttonIn(ax.application(*dialog), "Add", 16);
  return add && add->performAction(ax::action::press) == ax::Error::success;
}

// Ctrl+Alt+R typed through the compositor.
void typeTheChord(test::CompositorKeyboard& keyboard) {
  for (const unsigned key : {test::kEvdevLeftCtrl, test::kEvdevLeftAlt}) keyboard.key(key, true);
  keyboard.tap(test::kEvdevR);
  for (const unsigned key : {test::kEvdevLeftAlt, test::kEvdevLeftCtrl}) keyboard.key(key, false);
}

// How many times `line` stands in `text`.
int countOf(const std::string& text, const std::string& line) {
  int n = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++n;
  return n;
}

// What the workspace takes for the front, and the processes the accessibility tree marks.
std::string frontOf(platform::Workspace& workspace, atspi::AtspiDesktop& ax) {
  const auto front = workspace.frontmostApplication();
  std::string said = "in front " + (front ? std::to_string(front->pid) + " " + front->name.value_or("?") : "nothing");
  said += "; marked:";
  for (const pid_t pid : ax.markedApplications()) said += " " + std::to_string(pid);
  return said;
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
  // The front window and its capture as the application puts them together on a Wayland session;
  // each press starts a capture, as it starts a read there.
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto workspace = x11::X11Workspace::open(/*wayland=*/true, [ax] { return ax->markedApplications(); });
  ASSERT_TRUE(workspace) << "no X display";
  const auto capturer = Capturer::make(
      ax, workspace,
      std::make_shared<sim::SimEvents>(sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"))));
  std::optional<CaptureOutcome> outcome;
  shell::PortalShortcut chord(
      QDBusConnection::sessionBus(), platform::bundle::identifier(),
      [&] {
        ++pressed;
        capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
      },
      [&](const std::string& line) { lines.push_back(line); });
  chord.onSettled = [&](bool b, const std::string& s) {
    bound = b;
    sentence = s;
  };
  // The portal and its backend start on demand: on a loaded machine that takes a while. GNOME's
  // dialog comes from a program of its own, once, and is accepted when it shows.
  bool accepted = false;
  QDeadlineTimer deadline(60'000);
  while (!(bound && *bound) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!accepted) accepted = acceptedTheDialog(*ax);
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
  auto editor = test::startGtk4Editor();
  const auto editorInFront = [&] {
    const auto front = workspace->frontmostApplication();
    return front && front->pid == editor.pid();
  };
  ASSERT_TRUE(keyboard->tapUntilInFront(60, editorInFront)) << "the GTK 4 editor never came to the front: "
                                                            << frontOf(*workspace, *ax);
  // The document may load after the window shows: the chord is pressed again until a read holds it.
  std::string last = "no press heard";
  const bool read = test::pollUntil(60, [&] {
    outcome.reset();
    const int before = pressed;
    typeTheChord(*keyboard);
    const auto pump = [&](int ms, const std::function<bool()>& done) {
      QDeadlineTimer wait(ms);
      while (!done() && !wait.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        dispatch::mainloop::drain();
      }
    };
    pump(2'000, [&] { return pressed > before; });
    if (pressed == before) return false;
    pump(30'000, [&] { return outcome.has_value(); });
    if (!outcome) {
      last = "a press, and no capture within 30 s";
      return false;
    }
    if (const auto* error = std::get_if<CaptureError>(&*outcome)) {
      last = error->description();
      return false;
    }
    const auto& capture = std::get<Capture>(*outcome);
    last = capture.appName + ": " + capture.clean.text.substr(0, 80);
    return capture.pid == editor.pid() && capture.clean.text.find("forty minutes") != std::string::npos;
  });
  EXPECT_TRUE(read) << "Ctrl+Alt+R presses heard: " << pressed << "; last: " << last;
}

// Orvak itself, as a user runs it: it binds the chord with the desktop (GNOME's dialog accepted as
// above), and the chord typed over a GTK 4 window reads that window aloud: the text sent to the
// voice is the window's.
TEST(WaylandPortalApp, OrvakReadsTheGtk4WindowInFrontOnTheChord) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  test::OrvakProcess orvak;
  atspi::AtspiDesktop ax;
  bool accepted = false;
  ASSERT_TRUE(test::pollUntil(60, [&] {
    if (!accepted) accepted = acceptedTheDialog(ax);
    return orvak.logged("shortcut: bound ");
  })) << "dialog accepted: " << accepted << "\n" << orvak.log();

  auto editor = test::startGtk4Editor();
  const auto editorShows = [&] { return ax.application(editor.pid()).attribute(ax::attr::children).ok(); };
  ASSERT_TRUE(keyboard->tapUntilInFront(60, editorShows)) << "the GTK 4 editor never showed";
  // Each chord starts a read, or stops the one going on: pressed again only once a read came to
  // nothing (the editor in front before its document loaded), never while a press may still be on
  // its way through the shell and the portal, whose second press would stop the first one's read.
  const std::string chord = "trigger: the desktop portal's chord";
  std::string missed;
  ASSERT_TRUE(test::pollUntil(60, [&] {
    const std::string before = orvak.log();
    typeTheChord(*keyboard);
    const auto added = [&](const std::string& line) { return countOf(orvak.log(), line) > countOf(before, line); };
    if (!test::pollUntil(30, [&] { return added(chord); })) {
      missed = "the chord never reached Orvak within 30 s";
      return true;
    }
    if (!test::pollUntil(30, [&] { return added("capture: ") || added("capture error: "); })) {
      missed = "a press, and the read's capture did not end within 30 s";
      return true;
    }
    return added("capture: ");
  })) << orvak.log();
  ASSERT_EQ(missed, "") << orvak.log();
  // What was read, to its end: the capture of the GTK 4 editor, and every character of its two
  // sentences sent to the voice (what a read of another window, or of nothing, would not send).
  EXPECT_TRUE(orvak.logged("capture: gnome-text-editor ")) << orvak.log();
  const auto spoken = std::count_if(test::kEditorText.begin(), test::kEditorText.end(), [](char c) { return c != '\n'; });
  EXPECT_TRUE(test::pollUntil(30, [&] { return orvak.logged("read end (finished)"); })) << orvak.log();
  EXPECT_TRUE(orvak.logged("sent " + std::to_string(spoken) + " chars")) << orvak.log();
}

}  // namespace
}  // namespace orvak
