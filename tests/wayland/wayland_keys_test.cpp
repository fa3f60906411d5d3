// The trigger key on a Wayland desktop (GNOME's mutter with XWayland): X hears no key while a
// Wayland window has the focus, so the double tap reaches Orvak through the keys toolkits forward
// to the accessibility service; with an X11 window in front both watches hear it, and it still
// counts once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/hotkey/modifier_tap.h"
#include "core/base/dispatch.h"
#include "platform/key_stream.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_events.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

TEST(WaylandKeys, ADoubleTapIsHeardOnceWhicheverKindOfWindowIsInFront) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  auto events = x11::X11Events::open(/*accessibilityKeys=*/true);
  ASSERT_TRUE(events) << "XWayland has no XInput 2";

  int doubleTaps = 0;
  int firstPresses = 0;
  auto tap = ModifierTap::make(events, ModifierTap::Choice::with(platform::kRightShift));
  tap->onDoubleTap = [&](double) { ++doubleTaps; };
  tap->onFirstPress = [&](double) { ++firstPresses; };
  tap->start();
  std::vector<std::uint16_t> heard;  // modifier keys that went up, as the key watch told them
  std::string told;                  // every key the watch told, to show what a failure heard
  std::size_t keysTold = 0;
  const auto monitor = events->addKeyMonitor([&](const platform::KeyEvent& k) {
    const auto modifier = platform::modifierOfKey(k.keyCode);
    const bool down = k.kind == platform::KeyEvent::Kind::keyDown || (modifier && k.flags.has(*modifier));
    ++keysTold;
    told += std::to_string(k.keyCode) + (down ? " down" : " up") + " at " + std::to_string(k.time) + "\n";
    if (k.kind == platform::KeyEvent::Kind::flagsChanged && !platform::modifierOfKey(k.keyCode).has_value()) return;
    if (k.kind == platform::KeyEvent::Kind::flagsChanged && !k.flags.has(*platform::modifierOfKey(k.keyCode))) {
      heard.push_back(k.keyCode);
    }
  });
  ASSERT_TRUE(monitor);
  const auto heardKey = [&](std::uint16_t code) {
    return std::find(heard.begin(), heard.end(), code) != heard.end();
  };

  auto ax = std::make_shared<atspi::AtspiDesktop>();
  // The Wayland window first: only the accessibility service hears it, so once a key is heard with
  // it in front, the listener is in place for the X11 window too.
  for (const std::string backend : {"wayland", "x11"}) {
    SCOPED_TRACE(backend + " window in front");
    auto editor = test::startEditor(backend);
    // The compositor focuses a new window once the seat's keyboard has been used; a Left Shift
    // tap is harmless to the editor.
    heard.clear();
    ASSERT_TRUE(test::pollUntil(30, [&] {
      keyboard->tap(test::kEvdevLeftShift);
      dispatch::mainloop::drain();
      const auto front = ax->application(editor.pid()).attribute(ax::attr::focusedWindow);
      return front.ok() && heardKey(platform::kLeftShift);
    })) << "the editor never came to the front, or no key was heard with it there";
    // The last Left Shift tap of that wait may still be on its way by the slower of the two paths
    // (a loaded machine delays it past the twin window); landing inside the double tap it would
    // make the Right Shift presses look like a chord. Let the keys fall quiet first.
    for (int round = 0; round < 30; ++round) {
      const auto before = keysTold;
      dispatch::mainloop::runUntil([] { return false; }, 2 * platform::KeyStream::kTwinWindow);
      if (keysTold == before) break;
    }

    doubleTaps = 0;
    firstPresses = 0;
    heard.clear();
    told.clear();
    ASSERT_TRUE(keyboard->doubleTap(test::kEvdevRightShift));
    // A key after the double tap marks the end; a late twin of the tap's keys could only come
    // within the twin window after it.
    ASSERT_TRUE(keyboard->tap(test::kEvdevLeftCtrl));
    ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return heardKey(platform::kLeftControl); }, 10));
    dispatch::mainloop::runUntil([] { return false; }, platform::KeyStream::kTwinWindow);
    EXPECT_EQ(doubleTaps, 1) << told;
    EXPECT_EQ(firstPresses, 1) << told;
  }
  events->removeKeyMonitor(*monitor);
  tap->stop();
}

}  // namespace
}  // namespace orvak
