// KWin 6 lets XWayland hear a Wayland window's modifier keys, and Firefox passes its keys on to the
// accessibility service too, but right after it came to the front a second and more late, all at
// once. Those late reports are the same keys X told at once: counted again, a double tap that
// started a read would be followed by a second one nobody made, which stopped it. Ten times over a
// window comes to the front and the trigger key is double-tapped at once: each double tap counts
// once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "app/hotkey/modifier_tap.h"
#include "core/base/dispatch.h"
#include "platform/key_stream.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/atspi_key_listener.h"
#include "platform/linux/x11_events.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/kwin_scripts.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

TEST(WaylandRaiseTap, ADoubleTapRightAfterAWindowComesToTheFrontCountsOnce) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  auto events = x11::X11Events::open(/*accessibilityKeys=*/true);
  ASSERT_TRUE(events) << "XWayland has no XInput 2";
  int doubleTaps = 0;
  auto tap = ModifierTap::make(events, ModifierTap::Choice::with(platform::kRightShift));
  tap->onDoubleTap = [&](double) { ++doubleTaps; };
  tap->start();
  // The accessibility service's own news of Left Control, apart from Orvak's: once a round's
  // Left Control has come through it, so has every key typed before it in that round.
  std::atomic<int> controlsTold{0};
  const unsigned leftControl = test::kEvdevLeftCtrl + 8;
  auto told = atspi::AtspiKeyListener::start([&](const atspi::AtspiKeyListener::Key& key) {
    if (key.xKeyCode == leftControl && !key.down) ++controlsTold;
  });
  ASSERT_TRUE(told) << "no accessibility registry";

  auto editor = test::startEditor("wayland");
  auto browser = test::startWaylandFirefox(
      "<!doctype html><html><head><title>Ferry times</title></head><body><p>" + test::kEditorText + "</p></body></html>");
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto inFront = [&](pid_t pid) { return ax->application(pid).attribute(ax::attr::focusedWindow).ok(); };
  ASSERT_TRUE(keyboard->tapUntilInFront(60, [&] { return inFront(browser.pid()); })) << "Firefox never came to the front";

  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The editor in front first, then Firefox brought forward and the key double-tapped at once.
    ASSERT_TRUE(test::activate(editor.pid()));
    ASSERT_TRUE(test::pollUntil(20, [&] { return inFront(editor.pid()); })) << "the editor never came to the front";
    const int before = doubleTaps;
    ASSERT_TRUE(test::activate(browser.pid()));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(keyboard->tap(test::kEvdevRightShift));
    ASSERT_TRUE(keyboard->tap(test::kEvdevLeftCtrl));
    // Everything the accessibility service was told of this round has come once its Left Control
    // has; what it handed Orvak's own listener is on the main queue a moment later.
    ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return controlsTold >= round; }, 30))
        << "the accessibility service never told this round's keys";
    dispatch::mainloop::runUntil([] { return false; }, platform::KeyStream::kTwinWindow);
    EXPECT_EQ(doubleTaps - before, 1);
  }
  tap->stop();
}

}  // namespace
}  // namespace orvak
