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
#include "tests/wayland/shortcut_dialog.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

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
    if (!accepted) accepted = test::acceptedTheShortcutDialog(*ax);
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

// A connection of its own to the session bus, as a start of Orvak has: the portal keeps a session
// for as long as the connection that made it lasts.
struct OwnConnection {
  QString name;
  QDBusConnection bus;
  explicit OwnConnection(const QString& n)
      : name(n), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, n)) {}
  ~OwnConnection() {
    bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
  }
};

// A shortcut client's outcome: the one line it said and whether it is bound.
struct Settled {
  std::vector<std::string> lines;
  std::optional<bool> bound;
  int pressed = 0;
};

// Pumps the main thread's events until `done` holds or `seconds` pass; whether it held.
bool pumpUntil(double seconds, const std::function<bool()>& done) {
  QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

std::string linesOf(const Settled& s) {
  std::string said;
  for (const auto& line : s.lines) said += line + "\n";
  return said;
}

// KDE Plasma 6.3 brings System Settings' shortcuts page to the front at every BindShortcuts: a
// second start, after the first bound the chord, finds it in its session's list and binds nothing,
// which the bus shows, and the chord reaches that second start.
TEST(WaylandPortalTwice, ASecondStartListsTheChordTheFirstBoundAndSendsNoBind) {
  int argc = 1;
  char name[] = "wayland_desktop_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  const auto startOn = [](QDBusConnection bus, Settled& out) {
    auto chord = std::make_unique<shell::PortalShortcut>(
        bus, platform::bundle::identifier(), [&out] { ++out.pressed; },
        [&out](const std::string& line) { out.lines.push_back(line); });
    chord->onSettled = [&out](bool b, const std::string&) { out.bound = b; };
    return chord;
  };

  // The first start binds (the portal and its backend start on demand: a while at load), then ends.
  Settled first;
  {
    OwnConnection bus("orvak-first-start");
    ASSERT_TRUE(bus.bus.isConnected());
    const auto chord = startOn(bus.bus, first);
    ASSERT_TRUE(pumpUntil(90, [&] { return first.bound.has_value(); })) << "the portal never answered";
    ASSERT_TRUE(*first.bound) << linesOf(first);
  }
  ASSERT_EQ(first.lines.size(), 1u) << linesOf(first);
  EXPECT_NE(first.lines[0].find("shortcut: bound "), std::string::npos) << linesOf(first);

  // What the second start sends the portal, as the bus passes it on; the monitor watches once the
  // bus has said it lost its name, and a signal of the test's own, sent after the second start
  // settled, ends what is read.
  const std::string marker = "app.orvak.Test.SecondStartSettled";
  test::ChildProcess monitor({"dbus-monitor", "--session",
                              "type='method_call',interface='org.freedesktop.portal.GlobalShortcuts'",
                              "type='signal',interface='app.orvak.Test',member='SecondStartSettled'"},
                             {}, test::ChildProcess::Output::read);
  bool watching = false;
  while (!watching) {
    const auto line = monitor.readLine(60);
    if (!line) break;
    watching = line->find("member=NameLost") != std::string::npos;
  }
  ASSERT_TRUE(watching) << "dbus-monitor never started watching";

  OwnConnection bus("orvak-second-start");
  ASSERT_TRUE(bus.bus.isConnected());
  const std::string sender = bus.bus.baseService().toStdString();
  Settled second;
  const auto chord = startOn(bus.bus, second);
  ASSERT_TRUE(pumpUntil(90, [&] { return second.bound.has_value(); })) << "the portal never answered";
  ASSERT_TRUE(*second.bound) << linesOf(second);
  ASSERT_EQ(second.lines.size(), 1u) << linesOf(second);
  EXPECT_NE(second.lines[0].find("shortcut: bound "), std::string::npos) << linesOf(second);
  EXPECT_NE(second.lines[0].find("(bound at an earlier start)"), std::string::npos) << linesOf(second);
  ASSERT_TRUE(bus.bus.send(QDBusMessage::createSignal("/app/orvak/Test", "app.orvak.Test", "SecondStartSettled")));
  std::string seen;
  bool ended = false;
  while (!ended) {
    const auto line = monitor.readLine(60);
    if (!line) break;
    if (line->find("sender=" + sender + " ") == std::string::npos) continue;
    ended = line->find("member=SecondStartSettled") != std::string::npos;
    if (!ended) seen += *line + "\n";
  }
  ASSERT_TRUE(ended) << "the monitor never passed on the test's own signal; it saw:\n" << seen;
  EXPECT_EQ(countOf(seen, "member=ListShortcuts"), 1) << seen;
  EXPECT_EQ(countOf(seen, "member=BindShortcuts"), 0) << seen;

  // The chord, typed through the compositor, reaches the second start.
  EXPECT_TRUE(test::pollUntil(60, [&] {
    typeTheChord(*keyboard);
    return pumpUntil(10, [&] { return second.pressed > 0; });
  })) << "the chord never reached the second start";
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
    if (!accepted) accepted = test::acceptedTheShortcutDialog(ax);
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
