#include "app/capture/answer_pace.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvak {
namespace {

// A slow answer on a loaded machine stretches the limits of the reads after it, not only of the
// read that heard it; forgotten in time, it stops stretching them. Between the two, the limit
// stays within its floor and ceiling.
TEST(AnswerPace, ASlowAnswerStretchesTheLimitsOfTheNextFewReadsAndIsThenForgotten) {
  AnswerPace pace;
  EXPECT_EQ(pace.stretch(0.25, 1), 0.25) << "a program not heard yet is taken to be brisk";
  pace.heard(0.1);  // five times as slow as a brisk answer
  EXPECT_DOUBLE_EQ(pace.stretch(0.25, 4), 1.25);
  EXPECT_DOUBLE_EQ(pace.stretch(0.25, 1), 1) << "never past the ceiling";
  // More brisk answers than one read asks.
  for (int i = 0; i < 45; ++i) pace.heard(0.001);
  EXPECT_DOUBLE_EQ(pace.stretch(0.25, 4), 1.25);
  for (std::size_t i = 45; i < AnswerPace::kKept; ++i) pace.heard(0.001);
  EXPECT_EQ(pace.stretch(0.25, 4), 0.25) << "never below the brisk limit";
  // Nonsense timings are not heard.
  pace.heard(-1);
  pace.heard(std::numeric_limits<double>::infinity());
  EXPECT_EQ(pace.stretch(0.25, 4), 0.25);
}

}  // namespace
}  // namespace orvak
