#include "app/capture/answer_pace.h"

#include <algorithm>
#include <cmath>

namespace orvak {

void AnswerPace::heard(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return;
  answers_[next_] = seconds;
  next_ = (next_ + 1) % kKept;
  count_ = std::min(count_ + 1, kKept);
}

std::optional<double> AnswerPace::slowest() const {
  if (count_ == 0) return std::nullopt;
  return *std::max_element(answers_.begin(), answers_.begin() + static_cast<std::ptrdiff_t>(count_));
}

double AnswerPace::stretch(double base, double ceiling) const {
  const double slower = slowest().value_or(0) / kBriskAnswer;
  return std::clamp(base * std::max(1.0, slower), base, std::max(base, ceiling));
}

}  // namespace orvak
