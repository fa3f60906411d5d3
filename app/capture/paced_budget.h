// The time a run of questions of one program may take, following how fast it answers them.
//
// A run's budget starts as the program's recent pace (app/capture/answer_pace.h) gives it and
// stretches as the run's own answers come slower: a program a loaded machine starves answers the
// run's later questions no faster than its first, and a budget set before the first would cut the
// run short every time. The budget never passes its ceiling, so a program that stops answering
// holds the run at most that long.
//
// A value type for one run on one thread.
#pragma once

#include <cstdint>

#include "app/capture/answer_pace.h"

namespace orvak {

class PacedBudget {
 public:
  // From now: `base` seconds for a brisk program, stretched by `pace`, at most `ceiling`.
  PacedBudget(AnswerPace pace, double base, double ceiling);

  // Seconds left of the budget as it now stands; a run asking with none left has been cut.
  double left();
  // The limit for one question asking `base` of a brisk program: stretched by the same pace,
  // at most `ceiling`, and never past what is left.
  double question(double base, double ceiling);
  // One question answered, or given up on, after `seconds`: one given up on as the budget ran out
  // cut the run.
  void heard(double seconds, bool answered);

  // The budget as it now stands, in seconds.
  double seconds() const;
  // Whether the run asked for time past the budget.
  bool cut() const { return cut_; }
  // Questions heard.
  int asked() const { return asked_; }
  const AnswerPace& pace() const { return pace_; }

 private:
  AnswerPace pace_;
  double base_;
  double ceiling_;
  std::uint64_t began_;
  bool cut_ = false;
  int asked_ = 0;
  // The last question's limit was what was left of the budget, short of its own.
  bool lastHeldToRest_ = false;
};

}  // namespace orvak
