#include "platform/ax_deadline.h"

#include <algorithm>
#include <limits>

#include "core/base/dispatch.h"

namespace orvak::ax {

namespace {
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
// Per thread: the capture's queue bounds its own requests, never another thread's.
thread_local std::uint64_t tDeadlineNs = kNone;
}  // namespace

RequestDeadline::RequestDeadline(std::uint64_t deadlineNs) : outer_(tDeadlineNs) {
  tDeadlineNs = std::min(outer_, deadlineNs);
}

RequestDeadline::~RequestDeadline() { tDeadlineNs = outer_; }

double RequestDeadline::left() {
  if (tDeadlineNs == kNone) return std::numeric_limits<double>::infinity();
  const std::uint64_t now = dispatch::monotonicNanos();
  return now >= tDeadlineNs ? 0.0 : static_cast<double>(tDeadlineNs - now) / 1e9;
}

}  // namespace orvak::ax
