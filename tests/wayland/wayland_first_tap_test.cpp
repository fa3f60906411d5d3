// Every double tap over a Wayland window just opened is read, the first one included. A Firefox
// window shows its tab's panel a second or more before its page comes into the accessibility
// tree: the first read must wait for the page rather than find the window showing no text.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <variant>

#include "app/capture/capturer.h"
#include "app/hotkey/modifier_tap.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/events.h"
#include "platform/keys.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"
#include "tests/wayland/wayland_session.h"

namespace orvak {
namespace {

// Orvak's key watch, front window and capture as the application puts them together, each double
// tap of Right Shift starting a capture; the double taps heard are counted.
struct Taps : test::WaylandSession {
  std::shared_ptr<Capturer> capturer;
  std::shared_ptr<ModifierTap> tap;
  int doubleTaps = 0;
  std::optional<CaptureOutcome> outcome;
  std::optional<std::uint64_t> monitor;
  std::string told;  // every key the watch told, for a failure
  // When the watch told Right Shift going down and up since the last double tap was sent.
  std::vector<std::pair<bool, double>> rightShift;

  Taps() {
    if (!opened()) return;
    capturer = makeCapturer();
    tap = ModifierTap::make(events, ModifierTap::Choice::with(platform::kRightShift));
    tap->onDoubleTap = [this](double) {
      ++doubleTaps;
      told += "double tap\n";
      capturer->capture(Clock::now(), [this](CaptureOutcome o) { outcome = std::move(o); });
    };
    tap->start();
    monitor = events->addKeyMonitor([this](const platform::KeyEvent& k) {
      const auto modifier = platform::modifierOfKey(k.keyCode);
      const bool down = k.kind == platform::KeyEvent::Kind::keyDown || (modifier && k.flags.has(*modifier));
      if (k.keyCode == platform::kRightShift) rightShift.emplace_back(down, k.time);
      std::string held;
      for (const auto& name : k.flags.names()) held += " " + name;
      told += std::to_string(k.keyCode) + (down ? " down" : " up") + " at " + std::to_string(k.time) + ", held:" + held +
              "\n";
    });
  }
  ~Taps() {
    if (monitor) events->removeKeyMonitor(*monitor);
    if (tap) tap->stop();
  }
};

std::string describeRead(const std::optional<CaptureOutcome>& o) {
  if (!o) return "no capture";
  if (const auto* e = std::get_if<CaptureError>(&*o)) return e->description();
  return "read " + std::get<Capture>(*o).appName + ": " + std::get<Capture>(*o).clean.text.substr(0, 60);
}

using WaylandFirstTap = test::OnWayland<Taps>;

TEST_F(WaylandFirstTap, EveryDoubleTapOverAFreshlyOpenedFirefoxIsRead) {
  // The seat's keyboard used once, as a user's has been: the compositor then focuses a new window.
  ASSERT_TRUE(keyboard->tap(test::kEvdevLeftShift));
  auto firefox = test::startWaylandFirefox(
      "<!doctype html><html><head><title>Ferry times</title></head><body><h1>Ferry times</h1><p>The ferry leaves at "
      "noon from the stone pier. It crosses the bay in forty minutes.</p></body></html>");
  // In front as soon as the desktop says so: no key is typed to bring it there. Beside busy loops
  // Firefox takes over a minute to show its window.
  ASSERT_TRUE(test::pollUntil(150, [&] {
    dispatch::mainloop::drain();
    const auto app = session->workspace->frontmostApplication();
    return app && app->pid == firefox.pid();
  })) << "Firefox never came to the front";
  constexpr int kTaps = 6;
  int resent = 0;
  for (int i = 0; i < kTaps;) {
    SCOPED_TRACE("double tap " + std::to_string(i + 1) + " of " + std::to_string(kTaps));
    session->outcome.reset();
    session->rightShift.clear();
    session->told += "-- sent at " + std::to_string(dispatch::monotonicSeconds()) + "\n";
    const int heard = session->doubleTaps;
    ASSERT_TRUE(keyboard->doubleTap(test::kEvdevRightShift));
    ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return session->rightShift.size() >= 3; }, 30))
        << "the key watch never told the double tap's first three keys; keys:\n" << session->told;
    // The compositor stamps a key as it takes it: starved on a loaded machine, it may stamp the
    // keys sent at once as far apart as a long press, which no watch could take for a double tap.
    // Such keys are sent again; the keys of every double tap it did stamp as one must start a read.
    const auto& k = session->rightShift;
    const bool stampedAsOne = k[0].first && !k[1].first && k[2].first &&
                              k[1].second - k[0].second <= ModifierTap::kMaxTapSeconds &&
                              k[2].second - k[1].second <= ModifierTap::kMaxGapSeconds;
    if (!stampedAsOne) {
      ASSERT_LT(++resent, 10) << "the compositor stamped no double tap as one; keys:\n" << session->told;
      dispatch::mainloop::runUntil([] { return false; }, ModifierTap::kMaxGapSeconds);
      continue;
    }
    ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return session->outcome.has_value(); }, 60))
        << "no read started (" << session->doubleTaps - heard << " double taps heard); keys:\n"
        << session->told;
    EXPECT_EQ(session->doubleTaps - heard, 1);
    const auto* read = std::get_if<Capture>(&*session->outcome);
    ASSERT_TRUE(read && read->pid == firefox.pid() && read->clean.text.find("forty minutes") != std::string::npos)
        << describeRead(session->outcome);
    // A read may come back at once; no hand taps the key again that soon, and taps closer than a
    // double tap's gap would run on from this one.
    dispatch::mainloop::runUntil([] { return false; }, ModifierTap::kMaxGapSeconds);
    ++i;
  }
}

}  // namespace
}  // namespace orvak
