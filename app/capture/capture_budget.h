// One read's time, counted from the tap that asked for it.
//
// Every question a capture asks of the program before its text, and every walk it makes, however
// many a page takes, draw on this one budget: a program answering each question in two seconds
// once spent a walk's whole budget, then the next walk's, and was said to be slow half a minute
// after the tap. A program whose answers come slowly must also show some text within
// `kTextWithinSeconds` of the tap; past that point with none, it is said to be slow at once.
//
// A value type for one capture on the capturer's queue.
#pragma once

#include <cstdint>

#include "app/capture/ax_walker.h"

namespace orvak {

class CaptureBudget {
 public:
  // From `tapNs` (monotonic nanoseconds), `seconds` for the whole capture.
  CaptureBudget(std::uint64_t tapNs, double seconds);

  // A program slow to answer has shown no text this long after the tap: the read says it is slow,
  // with a second to spare for the telling before the user has waited eight.
  static constexpr double kTextWithinSeconds = 7;

  // Where the capture's questions and walks end.
  std::uint64_t endNs() const { return endNs_; }
  // Where a program answering slowly must have shown some text.
  std::uint64_t textByNs() const { return textByNs_; }
  // Where the questions before the walk end: a slow program's at the point it must show text by.
  std::uint64_t questionsEndNs() const;
  bool spent() const;
  // Whether the questions before the walk have reached their end.
  bool questionsCut() const;

  // A question of the program took `seconds`: one as slow as AXWalker::slowAnswerMs makes the
  // program slow for the rest of the capture.
  void heard(double seconds);
  // A walk's answers: its slow ones make the program slow too, and text in it is text shown in
  // time, so the walks after it have the whole budget.
  void heard(const WalkResult& walk);
  bool slow() const { return slow_; }
  // Whether a walk heard so far took some text.
  bool textShown() const { return textShown_; }

  // `own`, the walk's options as the program's pace gives them, within what is left of the budget.
  AXWalker::WalkOptions walk(AXWalker::WalkOptions own) const;

 private:
  std::uint64_t endNs_;
  std::uint64_t textByNs_;
  bool slow_ = false;
  bool textShown_ = false;
};

}  // namespace orvak
