/*
 * Keeps one capture's deadlines and what its answers so far have told: the end of the whole
 * budget, the earlier point a slow program must show text by, and whether it was slow or showed
 * text. walk() turns these into the options of the next walk.
 */
#include "app/capture/capture_budget.h"

#include <algorithm>
#include <cmath>

#include "core/base/dispatch.h"

namespace orvak {

namespace {

// Zero, negative or NaN seconds add nothing. The one-day cap keeps the nanoseconds well inside
// uint64. For example, after(t, 7) is t + 7e9.
std::uint64_t after(std::uint64_t fromNs, double seconds) {
  if (!(seconds > 0)) return fromNs;
  return fromNs + static_cast<std::uint64_t>(std::min(seconds, 86'400.0) * 1e9);
}

}  // namespace

CaptureBudget::CaptureBudget(std::uint64_t tapNs, double seconds)
    : endNs_(after(tapNs, seconds)), textByNs_(std::min(endNs_, after(tapNs, kTextWithinSeconds))) {}

std::uint64_t CaptureBudget::questionsEndNs() const { return slow_ ? textByNs_ : endNs_; }

bool CaptureBudget::spent() const { return dispatch::monotonicNanos() >= endNs_; }

bool CaptureBudget::questionsCut() const { return dispatch::monotonicNanos() >= questionsEndNs(); }

void CaptureBudget::heard(double seconds) {
  if (seconds * 1000 >= AXWalker::slowAnswerMs) slow_ = true;
}

void CaptureBudget::heard(const WalkResult& walk) {
  if (walk.unanswered || walk.slowAnswers > 0) slow_ = true;
  if (std::any_of(walk.nodes.begin(), walk.nodes.end(), [](const AXNode& n) { return n.text.has_value(); })) {
    textShown_ = true;
  }
}

AXWalker::WalkOptions CaptureBudget::walk(AXWalker::WalkOptions own) const {
  const std::uint64_t now = dispatch::monotonicNanos();
  // Zero once the end has passed, so the unsigned subtraction never wraps.
  const double leftMs = now >= endNs_ ? 0.0 : static_cast<double>(endNs_ - now) / 1e6;
  own.timeBudgetMs = std::min(own.timeBudgetMs, leftMs);
  // Once some walk took text, 0 lifts the text deadline for the walks after.
  own.textByNs = textShown_ ? 0 : textByNs_;
  own.slowSoFar = slow_;
  return own;
}

}  // namespace orvak
