// The window in front on a Wayland desktop (GNOME's mutter with XWayland). X names no active window
// while a Wayland window has the focus; the accessibility tree marks that window's frame active, so
// a double tap sent through the compositor reads the Wayland editor or browser in front. With no
// window in front nothing tells which one is (nor whether one is: a window whose toolkit marks
// nothing looks the same), and a read says so rather than staying silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/capture/capturer.h"
#include "app/hotkey/modifier_tap.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/key_stream.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

// Orvak's key watch, front window and capture as the application puts them together on a Wayland
// session, with a double tap of Right Shift starting a capture.
struct Reader {
  std::shared_ptr<atspi::AtspiDesktop> ax = std::make_shared<atspi::AtspiDesktop>();
  std::shared_ptr<x11::X11Workspace> workspace =
      x11::X11Workspace::open(/*wayland=*/true, [ax = ax] { return ax->markedApplications(); });
  std::shared_ptr<x11::X11Events> events = x11::X11Events::open(/*wayland=*/true);
  std::shared_ptr<Capturer> capturer;
  std::shared_ptr<ModifierTap> tap;
  std::optional<CaptureOutcome> outcome;

  Reader() {
    if (!workspace || !events) return;
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    capturer = Capturer::make(ax, workspace, std::make_shared<sim::SimEvents>(sim));
    tap = ModifierTap::make(events, ModifierTap::Choice::with(platform::kRightShift));
    tap->onDoubleTap = [this](double) {
      capturer->capture(Clock::now(), [this](CaptureOutcome o) { outcome = std::move(o); });
    };
    tap->start();
  }
  ~Reader() {
    if (tap) tap->stop();
  }

  // Double-taps Right Shift through the compositor and waits for the read's capture.
  std::optional<CaptureOutcome> doubleTap(test::CompositorKeyboard& keyboard) {
    outcome.reset();
    for (int i = 0; i < 2; ++i) {
      if (!keyboard.tap(test::kEvdevRightShift)) return std::nullopt;
    }
    dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30);
    return outcome;
  }
  // Double-taps until a read holds `text`, within `seconds`; `outcome` keeps the last read.
  bool doubleTapReads(test::CompositorKeyboard& keyboard, double seconds, std::string_view text) {
    return test::pollUntil(seconds, [&] {
      const auto last = doubleTap(keyboard);
      const auto* c = last ? std::get_if<Capture>(&*last) : nullptr;
      return c && c->clean.text.find(text) != std::string::npos;
    });
  }
  // A read started without a key (the tray's menu, a desktop shortcut running orvak --read).
  std::optional<CaptureOutcome> read() {
    outcome.reset();
    capturer->capture(Clock::now(), [this](CaptureOutcome o) { outcome = std::move(o); });
    dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30);
    return outcome;
  }
};

std::string describe(const std::optional<CaptureOutcome>& o) {
  if (!o) return "no capture";
  if (const auto* e = std::get_if<CaptureError>(&*o)) return e->description();
  return "read " + std::get<Capture>(*o).appName;
}

// Whether the workspace takes `pid` for the application in front, after Left Shift taps that let
// the compositor focus its new window.
bool comesToFront(Reader& reader, test::CompositorKeyboard& keyboard, pid_t pid) {
  return keyboard.tapUntilInFront(60, [&] {
    const auto front = reader.workspace->frontmostApplication();
    return front && front->pid == pid;
  });
}

// A Wayland Firefox showing one short page.
test::WaylandEditor startBrowser() {
  return test::startWaylandFirefox(
      "<!doctype html><html><head><title>Ferry times</title></head><body><h1>Ferry times</h1><p>" +
      test::kEditorText.substr(0, test::kEditorText.find('\n')) + " It crosses the bay in forty minutes.</p></body></html>");
}

TEST(WaylandFront, WithNoWindowInFrontTheReadSaysItCannotTellWhich) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Reader reader;
  ASSERT_TRUE(reader.capturer) << "no X display with XInput 2";
  // No window holds the keyboard, so no key reaches Orvak: the read comes from elsewhere.
  EXPECT_FALSE(reader.workspace->frontmostApplication());
  const auto outcome = reader.read();
  ASSERT_TRUE(outcome) << "the capture never answered";
  const auto* error = std::get_if<CaptureError>(&*outcome);
  ASSERT_NE(error, nullptr) << describe(outcome);
  EXPECT_EQ(error->description(), "Orvak can't tell which window is in front");
}

TEST(WaylandFront, ADoubleTapReadsTheWaylandEditorInFront) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Reader reader;
  ASSERT_TRUE(reader.capturer) << "no X display with XInput 2";
  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(comesToFront(reader, *keyboard, editor.pid())) << "the editor never came to the front";
  EXPECT_FALSE(reader.workspace->activeWindow()) << "X names a window while a Wayland one is in front";
  ASSERT_TRUE(reader.doubleTapReads(*keyboard, 30, "forty minutes")) << "last: " << describe(reader.outcome);
}

TEST(WaylandFront, ADoubleTapReadsTheWaylandBrowserInFront) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Reader reader;
  ASSERT_TRUE(reader.capturer) << "no X display with XInput 2";
  auto browser = startBrowser();
  ASSERT_TRUE(comesToFront(reader, *keyboard, browser.pid())) << "the browser never came to the front";
  EXPECT_FALSE(reader.workspace->activeWindow()) << "X names a window while a Wayland one is in front";
  ASSERT_TRUE(reader.doubleTapReads(*keyboard, 60, "forty minutes")) << "last: " << describe(reader.outcome);
}

// A GTK 4.8 window is marked active once the seat's keyboard gives it the focus (without a keyboard
// it marks only its text view focused): its text is read though it forwards no key; and once a
// GTK 3 window comes in front of it, its mark goes and that window is read.
TEST(WaylandFront, AGtk4WindowInFrontIsReadAndSoIsTheWindowThatComesInFrontOfIt) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Reader reader;
  ASSERT_TRUE(reader.capturer) << "no X display with XInput 2";
  auto gtk4 = test::startGtk4Editor();
  ASSERT_TRUE(comesToFront(reader, *keyboard, gtk4.pid())) << "the GTK 4 editor never came to the front";
  // GTK 4 forwards no key: the read comes from elsewhere (the portal's chord, the tray). The
  // document may load after the window shows.
  ASSERT_TRUE(test::pollUntil(30, [&] {
    const auto o = reader.read();
    const auto* c = o ? std::get_if<Capture>(&*o) : nullptr;
    return c && c->clean.text.find("forty minutes") != std::string::npos;
  })) << "last: " << describe(reader.outcome);

  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(comesToFront(reader, *keyboard, editor.pid())) << "the GTK 3 editor never came in front of the GTK 4 one";
  ASSERT_TRUE(reader.doubleTapReads(*keyboard, 30, "forty minutes")) << "last: " << describe(reader.outcome);
  const auto* c = std::get_if<Capture>(&*reader.outcome);
  EXPECT_EQ(c->pid, editor.pid()) << "read " << c->appName;
}

// Ctrl+Q closes the editor in front: its window forwarded Ctrl's press and is gone before the
// release, which reaches no window. Held for good, Control would make every double tap after it a
// chord; the next keys show it up, and a double tap in the next window reads.
TEST(WaylandFront, AfterCtrlQClosedOneWindowADoubleTapInAnotherReads) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Reader reader;
  ASSERT_TRUE(reader.capturer) << "no X display with XInput 2";
  auto closing = test::startEditor("wayland");
  ASSERT_TRUE(comesToFront(reader, *keyboard, closing.pid())) << "the first editor never came to the front";
  ASSERT_TRUE(keyboard->key(test::kEvdevLeftCtrl, true));
  ASSERT_TRUE(keyboard->tap(test::kEvdevQ));
  const bool closed = test::pollUntil(30, [&] {
    dispatch::mainloop::drain();
    return !reader.workspace->frontmostApplication();
  });
  ASSERT_TRUE(keyboard->key(test::kEvdevLeftCtrl, false));
  ASSERT_TRUE(closed) << "Ctrl+Q did not close the editor";
  // No hand moves on to the next window quicker than a modifier's hold is trusted.
  dispatch::mainloop::runUntil([] { return false; }, platform::KeyStream::kTrustedHold);

  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(comesToFront(reader, *keyboard, editor.pid())) << "the second editor never came to the front";
  ASSERT_TRUE(reader.doubleTapReads(*keyboard, 30, "forty minutes")) << "last: " << describe(reader.outcome);
}

}  // namespace
}  // namespace orvak
