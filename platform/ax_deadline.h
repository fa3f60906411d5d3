// A deadline for the accessibility requests of one thread (platform/ax.h).
#pragma once

#include <cstdint>

namespace orvak::ax {

// Bounds every request the calling thread makes while it lives: none waits past the deadline,
// whatever the time-outs say, and one made after it gives up at once (cannotComplete). A request
// that takes several round trips has them all within it. Scopes nest; the earliest deadline holds.
// A walk and the questions before it share one read's time this way, however many there are.
// Backends ask `left()` for each round trip.
class RequestDeadline {
 public:
  // `deadlineNs`: monotonic nanoseconds, as dispatch::monotonicNanos counts them.
  explicit RequestDeadline(std::uint64_t deadlineNs);
  ~RequestDeadline();
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;

  // Seconds left to the calling thread's deadline (0 once passed); infinity without one.
  static double left();

 private:
  std::uint64_t outer_;
};

}  // namespace orvak::ax
