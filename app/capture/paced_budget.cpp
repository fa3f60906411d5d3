/*
 * Each question's limit is the paced per-question time or the budget's remainder, whichever is
 * shorter; `heard` feeds the pace and may mark the run cut.
 */
#include "app/capture/paced_budget.h"

#include <algorithm>

#include "core/base/timing.h"

namespace orvak {

PacedBudget::PacedBudget(AnswerPace pace, double base, double ceiling)
    : pace_(pace), base_(base), ceiling_(ceiling), began_(Clock::now()) {}

double PacedBudget::seconds() const { return pace_.stretch(base_, ceiling_); }

double PacedBudget::left() {
  const double left = seconds() - Clock::ms(began_) / 1000;
  if (left <= 0) cut_ = true;
  return left;
}

double PacedBudget::question(double base, double ceiling) {
  const double own = pace_.stretch(base, ceiling);
  const double rest = std::max(0.0, left());
  lastHeldToRest_ = rest < own;
  return std::min(own, rest);
}

void PacedBudget::heard(double seconds, bool answered) {
  pace_.heard(seconds);
  ++asked_;
  // An unanswered question whose limit was clipped to the remainder means the budget ran out; the
  // flag is then cleared for the next question.
  if (!answered && lastHeldToRest_) cut_ = true;
  lastHeldToRest_ = false;
}

}  // namespace orvak
