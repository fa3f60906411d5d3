// Physical key presses and releases, heard by up to two watches at once, made into the key events
// of events.h: each key counted once, with the modifiers held after it.
//
// On a Wayland session X hears the keyboard only while an X11 window has the focus, and the
// accessibility service hears the keys that toolkits forward to it (GTK 3, Firefox, Qt), which
// includes X11 windows of those toolkits. A key may thus arrive twice, once from each watch, a few
// milliseconds apart and in either order; counted twice, one tap of the trigger key would be a
// double tap. A key heard by one watch is the twin of the same key, going the same way, heard by the
// other watch shortly before: the twin is dropped.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "platform/events.h"

namespace orvak::platform {

class KeyStream {
 public:
  enum class Source : std::uint8_t { x11, accessibility };
  // How far apart the two watches may hear one key. Longer than the accessibility service's
  // delivery on a loaded machine, shorter than the quickest tap a hand makes twice.
  static constexpr double kTwinWindow = 0.3;

  // The keyboard as it is when a watch starts: the modifier keys held and whether Caps Lock is on.
  void reset(std::set<std::uint16_t> heldModifiers, bool capsLock);

  // One key went down or up. `keyCode` is an X11 key code (platform/keys.h); `time` is when it happened and
  // `arrival` when this watch heard it, both on the monotonic clock. The event to deliver, or none
  // for a twin, a release of a key not held, and a Caps Lock release. Any thread.
  std::optional<KeyEvent> hear(Source source, std::uint16_t keyCode, bool down, double time, double arrival);

 private:
  struct Heard {
    Source source;
    std::uint16_t keyCode;
    bool down;
    double arrival;
  };
  bool isTwin(const Heard& heard);

  std::mutex lock_;
  std::deque<Heard> unmatched_;  // keys heard by one watch only, newest last
  std::set<std::uint16_t> held_;
  bool capsLock_ = false;
};

}  // namespace orvak::platform
