// Physical key presses and releases, heard by up to two watches at once, made into the key events
// of events.h: each key counted once, with the modifiers held after it.
//
// On a Wayland session X hears the keyboard only while an X11 window has the focus (on KWin, the
// modifier keys of every window too), and the accessibility service hears the keys that toolkits
// forward to it (GTK 3, Firefox, Qt), which includes X11 windows of those toolkits. A key may thus
// arrive twice, once from each watch, a few milliseconds apart and in either order; counted twice,
// one tap of the trigger key would be a double tap. A key heard by one watch is the twin of the
// same key, going the same way, heard by the other watch shortly before: the twin is dropped.
//
// Arrival alone cannot tell a twin from the next press: a toolkit tells keys X never hears (a
// Wayland window or the shell in front), and X's report of the next press of that key a moment
// later would pass for the twin of the toolkit's finished one, while the toolkit's own report of
// that press, counted late, would leave the key looking held. The window system's time stamps tell
// them apart: a toolkit passes on the stamp of the event it got, X's own for an X11 window, so
// those twins carry equal stamps; XWayland hearing a Wayland window's key stamps it as it gets it,
// on the compositor's millisecond clock, a few milliseconds after the compositor's stamp that the
// toolkit passes on, or tens of milliseconds after it on a loaded machine. Stamps further apart are
// two presses; stamps that agree pair a twin however late it arrives (within kLateTwinWindow).
//
// A key's release can also go unheard: the window that had the focus closed, or passes nothing on.
// A modifier then looks held for good, and every double tap after it looks like a chord. A modifier
// held for a while is therefore checked whenever another key comes: against the modifiers the
// toolkit says were held with that key, else against the keyboard's real state where the window
// system can tell it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/events.h"

namespace orvak::platform {

class KeyStream {
 public:
  enum class Source : std::uint8_t { x11, accessibility };
  // How far apart the two watches may hear one key. Longer than the accessibility service's
  // delivery on a loaded machine, shorter than the quickest tap a hand makes twice.
  static constexpr double kTwinWindow = 0.3;
  // How far apart they may hear it where the stamps pair the two: a program just brought to the
  // front (Firefox) may pass its keys on a second and more late, all at once, which by arrival
  // alone would be a tap of their own.
  static constexpr double kLateTwinWindow = 5.0;
  // How far X's stamp of a key may trail the toolkit's stamp of it, in milliseconds: XWayland's
  // delay in taking a key from the compositor, a few milliseconds, more on a loaded machine. Shorter
  // than one key's quickest repeat (20 ms where a program types it, far more by hand).
  static constexpr std::int32_t kStampLagMs = 15;
  // ... and how far where X told the key first and the toolkit's report comes after it. XWayland
  // kept waiting on a loaded machine stamps a key tens of milliseconds after the compositor did
  // (30 ms seen at load 13), and a toolkit just brought to the front passes it on later still:
  // with the short lag its report was a tap of its own, and a double tap told twice stopped the
  // read it had started. The next press cannot pass for the twin here: X's stamp of a key told
  // earlier lies before the toolkit's stamp of a press that came after it, unless XWayland fell
  // behind by more than the time between the two presses, and then X's own report of the later
  // press is counted in its place.
  // Where the toolkit told the key first, the long lag holds only while X is known to hear the
  // modifiers the toolkit tells (KWin lets XWayland hear them; 186 ms behind KWin seen at load 40):
  // where X hears none of them (a Wayland window in front on GNOME), the toolkit's report of a tap
  // X never heard would take X's report of the next press for its twin.
  static constexpr std::int32_t kLateStampLagMs = 500;
  // ... and how far it may lead it: the two round one clock to milliseconds.
  static constexpr std::int32_t kStampLeadMs = 2;
  // A modifier held longer than this is checked against the keyboard's real state when the next
  // key is heard: its release may have gone to a window that forwards nothing (a window that
  // Ctrl+Q closed, a GTK 4 window, Alt+Tab's switcher). Within it, news from a watch lagging by up
  // to kTwinWindow could make a modifier just pressed look up.
  static constexpr double kTrustedHold = kTwinWindow;
  // The modifier keys the keyboard really holds now, where the window system can tell (X while it
  // has the keyboard); none where it cannot.
  using Keyboard = std::function<std::optional<std::set<std::uint16_t>>()>;

  // The keyboard as it is when a watch starts: the modifier keys held and whether Caps Lock is on.
  void reset(std::set<std::uint16_t> heldModifiers, bool capsLock);
  // Where the keyboard's real state is asked for; none: it is never asked.
  void setKeyboard(Keyboard keyboard);

  // One key went down or up. `keyCode` is an X11 key code (platform/keys.h); `time` is when it
  // happened and `arrival` when this watch heard it, both on the monotonic clock; `heldWith`, the
  // modifiers the toolkit says were held as the key came (the accessibility service tells them),
  // none where unknown; `stamp`, the window system's time stamp of the key in milliseconds (X's
  // server time, or the one the toolkit passes on), none where unknown. The events to deliver, in
  // order: a release of the key itself when it is pressed again after its release went unheard,
  // then the key's own event (with the modifiers really held), which is left out for a twin, a
  // release of a key not held, and a Caps Lock release. Any thread.
  std::vector<KeyEvent> hear(Source source, std::uint16_t keyCode, bool down, double time, double arrival,
                             std::optional<Modifiers> heldWith = std::nullopt,
                             std::optional<std::uint32_t> stamp = std::nullopt);

 private:
  struct Heard {
    Source source;
    std::uint16_t keyCode;
    bool down;
    double arrival;
    std::optional<std::uint32_t> stamp;
  };
  // What the stamps of `heard` and of `earlier`, a report the other watch told before it, say: the
  // same key, two presses, or nothing (one lacks a stamp, or they are on clocks of their own).
  enum class Stamps : std::uint8_t { agree, differ, silent };
  Stamps compareStamps(const Heard& heard, const Heard& earlier) const;
  bool isTwin(const Heard& heard);
  // Whether `heard`, from the toolkit, is one more report of a key X told and a toolkit report
  // already paired: two toolkits pass on one key where a Wayland window has the focus and an X11
  // window still had X's (the X11 one with X's own stamp).
  bool isFurtherTwin(const Heard& heard) const;
  // Drops the modifiers held past kTrustedHold that the key heard, or the keyboard, shows up; the
  // key itself pressed again is released into `out` first.
  void dropLost(const Heard& heard, double time, const std::optional<Modifiers>& heldWith, std::vector<KeyEvent>& out);
  Modifiers flags() const;
  // Whether the press just counted was released already: a release of that key not held, stamped
  // no earlier, came from the other watch first. Forgets that release either way.
  bool releasedSince(const Heard& press);

  std::mutex lock_;
  std::deque<Heard> unmatched_;  // keys heard by one watch only, newest last
  std::deque<Heard> paired_;     // X's reports of keys the toolkit told too, newest last
  // Whether X hears the modifier keys a Wayland window's toolkit tells: one of them paired with X's
  // later stamped report (true), none since found no twin within kLateTwinWindow (false).
  bool xHearsToolkit_ = false;
  std::map<std::uint16_t, double> held_;  // modifier keys down, with when they were heard going down
  struct Release {
    Source source;
    std::uint32_t stamp;
    double arrival;
  };
  std::map<std::uint16_t, Release> releasedAlone_;  // the last release of each modifier not held
  bool capsLock_ = false;
  Keyboard keyboard_;
};

}  // namespace orvak::platform
