// The X11 keyboard and clock as the rest of the program uses them: the key codes posted chords
// name turned into key symbols, and the server's millisecond time stamps turned into our
// monotonic clock. Key codes themselves need no turning: the program counts in X's.
#pragma once

#include <cstdint>
#include <optional>

namespace orvak::x11 {

// The key symbol (X11 keysym) a posted chord's key types on the US layout; none for keys this
// program never posts.
std::optional<unsigned long> keySymOfChordKey(int keyCode);

// Turns the X server's time stamps (milliseconds in 32 bits, wrapping every 49.7 days, on a clock
// of the server's own) into seconds on our monotonic clock. The offset between the two clocks is
// learnt from the events themselves: an event is never delivered before it happened, so the
// smallest gap between arrival and stamp seen so far is the best estimate of the offset. A time
// is never later than the moment it is converted.
class ServerClock {
 public:
  // `serverMs`: the event's stamp; `nowNanos`: our monotonic clock when the event arrived.
  double toMonotonic(std::uint32_t serverMs, std::uint64_t nowNanos);
  // The same for a stamp someone else passes on (a toolkit handing on the stamp of the key it got),
  // learning nothing from it; none before the first event, or for a stamp over a minute from the
  // last one, which is on a clock of its own.
  std::optional<double> peek(std::uint32_t serverMs, std::uint64_t nowNanos) const;

 private:
  bool started_ = false;
  std::uint32_t lastRaw_ = 0;
  std::int64_t lastMs_ = 0;    // the last stamp, unwrapped
  std::int64_t offsetNs_ = 0;  // our clock minus the server's, smallest seen
};

}  // namespace orvak::x11
