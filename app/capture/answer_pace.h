// How fast a program has been answering single questions lately, and the limits that follow.
//
// A fixed limit is right for one machine only: a selection search that takes 0.1 s of a program
// on a quiet machine takes a second of the same program beside busy loops, and a quarter of a
// second a question then cuts it every time. The capture times the questions it asks one at a
// time (what the program is, what stands at a point, where the selection is) and keeps the last
// few answers of each program; a limit is then the limit of a brisk program stretched by how much
// slower this one's slowest recent answer was, never below it and never past a ceiling. The
// slowest, not the median: on a loaded machine most answers still come at once and a few take a
// hundred times as long, and it is those a limit cuts.
//
// A value type, touched only on the capturer's queue.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace orvak {

class AnswerPace {
 public:
  // One question answered (or given up on) after `seconds`.
  void heard(double seconds);
  // The slowest of the answers kept; none before the first.
  std::optional<double> slowest() const;
  // `base`, the limit for a program whose answers all come within `kBriskAnswer`, times how much
  // slower this one's slowest recent answer was; between `base` and `ceiling`.
  double stretch(double base, double ceiling) const;

  // A question a program on a quiet machine answers in well under this.
  static constexpr double kBriskAnswer = 0.02;
  // Answers kept: several reads' worth, so that a slow spell on a loaded machine still stretches
  // the next read's limits; a read's own questions alone would push it out, and that read's first
  // search would start out brisk and be cut again.
  static constexpr std::size_t kKept = 64;

  bool operator==(const AnswerPace&) const = default;

 private:
  std::array<double, kKept> answers_{};
  std::size_t count_ = 0;
  std::size_t next_ = 0;
};

}  // namespace orvak
