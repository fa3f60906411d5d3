// Keys typed through the compositor of a Wayland test desktop (scripts/with-desktop --wayland), as a
// keyboard would type them: they reach whichever window has the focus, Wayland or X11.
//
// mutter takes them through its RemoteDesktop interface on the session bus. The session also gives
// the seat its keyboard, without which no window is ever focused: hold the keyboard for as long as
// the test needs a window in front.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/dbus_client.h"

namespace orvak::test {

// Linux input key codes (linux/input-event-codes.h).
inline constexpr unsigned kEvdevQ = 16;
inline constexpr unsigned kEvdevLeftCtrl = 29;
inline constexpr unsigned kEvdevLeftShift = 42;
inline constexpr unsigned kEvdevRightShift = 54;

class CompositorKeyboard {
 public:
  // None (with the reason in `why`) when the compositor offers no way in.
  static std::unique_ptr<CompositorKeyboard> open(std::string& why);
  ~CompositorKeyboard();

  bool key(unsigned evdevCode, bool down);
  bool tap(unsigned evdevCode) { return key(evdevCode, true) && key(evdevCode, false); }
  // Brings a newly started program's window to the front: the compositor focuses it once the
  // seat's keyboard has been used, and a Left Shift tap is harmless to any program. Taps until
  // `inFront` holds, within `seconds`.
  bool tapUntilInFront(double seconds, const std::function<bool()>& inFront);

 private:
  CompositorKeyboard(std::shared_ptr<dbus::DBusClient> bus, std::string session)
      : bus_(std::move(bus)), session_(std::move(session)) {}
  std::shared_ptr<dbus::DBusClient> bus_;
  std::string session_;
};

}  // namespace orvak::test
