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
#include "core/base/timing.h"
#include "platform/key_stream.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"
#include "tests/wayland/wayland_session.h"

namespace orvak {
namespace {

// Orvak's key watch, front window and capture as the application puts them together on a Wayland
// session, with a double tap of Right Shift starting a capture.
struct Reader : test::WaylandSession {
  std::shared_ptr<Capturer> capturer;
  std::shared_ptr<ModifierTap> tap;
  std::optional<CaptureOutcome> outcome;

  Reader() {
    if (!opened()) return;
    capturer = makeCapturer();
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
    if (!keyboard.doubleTap(test::kEvdevRightShift)) return std::nullopt;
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

// A Wayland Firefox showing one short page, with a home and profile of its own.
struct Browser {
  std::filesystem::path home = test::freshDir("firefox-wayland");
  std::unique_ptr<test::ChildProcess> process;
  Browser() {
    std::filesystem::create_directories(home / "profile");
    std::ofstream(home / "ferry.html")
        << "<!doctype html><html><head><title>Ferry times</title></head><body><h1>Ferry times</h1><p>"
        << test::kEditorText.substr(0, test::kEditorText.find('\n')) << " It crosses the bay in forty minutes.</p>"
        << "</body></html>";
    process = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{"firefox-esr", "--no-remote", "--profile", (home / "profile").string(),
                                 "file://" + (home / "ferry.html").string()},
        std::vector<std::string>{"MOZ_ENABLE_WAYLAND=1", "HOME=" + home.string()}, true);
  }
};

using WaylandFront = test::OnWayland<Reader>;

TEST_F(WaylandFront, WithNoWindowInFrontTheReadSaysItCannotTellWhich) {
  // No window holds the keyboard, so no key reaches Orvak: the read comes from elsewhere.
  EXPECT_FALSE(session->workspace->frontmostApplication());
  const auto outcome = session->read();
  ASSERT_TRUE(outcome) << "the capture never answered";
  const auto* error = std::get_if<CaptureError>(&*outcome);
  ASSERT_NE(error, nullptr) << describe(outcome);
  EXPECT_EQ(error->description(), "Orvak can't tell which window is in front");
}

TEST_F(WaylandFront, ADoubleTapReadsTheWaylandEditorInFront) {
  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(session->comesToFront(*keyboard, editor.pid())) << "the editor never came to the front";
  EXPECT_FALSE(session->workspace->activeWindow()) << "X names a window while a Wayland one is in front";
  ASSERT_TRUE(session->doubleTapReads(*keyboard, 30, "forty minutes")) << "last: " << describe(session->outcome);
}

TEST_F(WaylandFront, ADoubleTapReadsTheWaylandBrowserInFront) {
  Browser browser;
  ASSERT_TRUE(session->comesToFront(*keyboard, browser.process->pid())) << "the browser never came to the front";
  EXPECT_FALSE(session->workspace->activeWindow()) << "X names a window while a Wayland one is in front";
  ASSERT_TRUE(session->doubleTapReads(*keyboard, 60, "forty minutes")) << "last: " << describe(session->outcome);
}

// A GTK 4.8 window is marked active once the seat's keyboard gives it the focus (without a keyboard
// it marks only its text view focused): its text is read though it forwards no key; and once a
// GTK 3 window comes in front of it, its mark goes and that window is read.
TEST_F(WaylandFront, AGtk4WindowInFrontIsReadAndSoIsTheWindowThatComesInFrontOfIt) {
  auto gtk4 = test::startGtk4Editor();
  ASSERT_TRUE(session->comesToFront(*keyboard, gtk4.pid())) << "the GTK 4 editor never came to the front";
  // GTK 4 forwards no key: the read comes from elsewhere (the portal's chord, the tray). The
  // document may load after the window shows.
  ASSERT_TRUE(test::pollUntil(30, [&] {
    const auto o = session->read();
    const auto* c = o ? std::get_if<Capture>(&*o) : nullptr;
    return c && c->clean.text.find("forty minutes") != std::string::npos;
  })) << "last: " << describe(session->outcome);

  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(session->comesToFront(*keyboard, editor.pid())) << "the GTK 3 editor never came in front of the GTK 4 one";
  // Both documents hold the same text: the read must be the GTK 3 editor's. KWin 6 may still
  // hand a read or two to the window it just left, while the GTK 4 window drops its mark.
  EXPECT_TRUE(test::pollUntil(30, [&] {
    const auto o = session->doubleTap(*keyboard);
    const auto* c = o ? std::get_if<Capture>(&*o) : nullptr;
    return c && c->pid == editor.pid() && c->clean.text.find("forty minutes") != std::string::npos;
  })) << "last: " << describe(session->outcome);
}

// Ctrl+Q closes the editor in front: its window forwarded Ctrl's press and is gone before the
// release, which reaches no window. Held for good, Control would make every double tap after it a
// chord; the next keys show it up, and a double tap in the next window reads.
TEST_F(WaylandFront, AfterCtrlQClosedOneWindowADoubleTapInAnotherReads) {
  auto closing = test::startEditor("wayland");
  ASSERT_TRUE(session->comesToFront(*keyboard, closing.pid())) << "the first editor never came to the front";
  ASSERT_TRUE(keyboard->key(test::kEvdevLeftCtrl, true));
  ASSERT_TRUE(keyboard->tap(test::kEvdevQ));
  const bool closed = test::pollUntil(30, [&] {
    dispatch::mainloop::drain();
    return !session->workspace->frontmostApplication();
  });
  ASSERT_TRUE(keyboard->key(test::kEvdevLeftCtrl, false));
  ASSERT_TRUE(closed) << "Ctrl+Q did not close the editor";
  // No hand moves on to the next window quicker than a modifier's hold is trusted.
  dispatch::mainloop::runUntil([] { return false; }, platform::KeyStream::kTrustedHold);

  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(session->comesToFront(*keyboard, editor.pid())) << "the second editor never came to the front";
  ASSERT_TRUE(session->doubleTapReads(*keyboard, 30, "forty minutes")) << "last: " << describe(session->outcome);
}

}  // namespace
}  // namespace orvak
