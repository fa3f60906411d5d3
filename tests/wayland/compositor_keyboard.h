// Keys typed through the compositor of a Wayland test desktop (scripts/with-desktop --wayland), as a
// keyboard would type them: they reach whichever window has the focus, Wayland or X11. The same
// way in moves the pointer and clicks, as a mouse would.
//
// mutter (and GNOME Shell) take them through their RemoteDesktop interface on the session bus; the
// session also gives the seat its keyboard, without which no window is ever focused: hold the
// keyboard for as long as the test needs a window in front. KWin takes them through its fake input
// protocol, from a Wayland client of the test's own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvak::test {

// Linux input key codes (linux/input-event-codes.h).
inline constexpr unsigned kEvdevQ = 16;
inline constexpr unsigned kEvdevLeftCtrl = 29;
inline constexpr unsigned kEvdevLeftShift = 42;
inline constexpr unsigned kEvdevRightShift = 54;
inline constexpr unsigned kEvdevLeftAlt = 56;
inline constexpr unsigned kEvdevR = 19;
inline constexpr unsigned kEvdevF11 = 87;
inline constexpr unsigned kEvdevLeft = 105;
inline constexpr unsigned kEvdevRight = 106;
inline constexpr unsigned kEvdevLeftMeta = 125;
inline constexpr unsigned kButtonLeft = 0x110;

class CompositorKeyboard {
 public:
  // The way in that the desktop's compositor (ORVAK_TEST_COMPOSITOR) offers; none, with the
  // reason in `why`, when it offers none.
  static std::unique_ptr<CompositorKeyboard> open(std::string& why);
  virtual ~CompositorKeyboard() = default;

  struct Key {
    unsigned evdevCode;
    bool down;
  };
  // Each returns once the compositor has the event.
  virtual bool key(unsigned evdevCode, bool down) = 0;
  // Keys sent all at once, as a hand types them: the compositor stamps a key when it takes it, and
  // one starved on a loaded machine would stamp keys sent one by one as far apart as its starving
  // made them, a quick double tap as two long presses.
  virtual bool keys(const std::vector<Key>& keys);
  // A left click at `x`, `y` on the screen.
  virtual bool clickAt(double x, double y) = 0;

  bool tap(unsigned evdevCode) { return keys({{evdevCode, true}, {evdevCode, false}}); }
  bool doubleTap(unsigned evdevCode) {
    return keys({{evdevCode, true}, {evdevCode, false}, {evdevCode, true}, {evdevCode, false}});
  }
  // Brings a newly started program's window to the front: the compositor focuses it once the
  // seat's keyboard has been used, and a Left Shift tap is harmless to any program. Taps until
  // `inFront` holds, within `seconds`.
  bool tapUntilInFront(double seconds, const std::function<bool()>& inFront);
};

// KWin's fake input (kwin_fake_input.cpp); none, saying why, without it.
std::unique_ptr<CompositorKeyboard> openKWinFakeInput(std::string& why);

}  // namespace orvak::test
