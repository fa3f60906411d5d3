// Finding where the echo lies in what was played, to the sample.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "core/voice/echo_shift.h"

namespace orvak::voice {
namespace {

// Far is kNear + 2 * kMax samples long, so near[i] lines up with far[kMax + i] at shift 0 and any
// shift from -kMax to kMax stays inside it.
constexpr std::size_t kNear = 2400, kMax = 200, kCoarse = 6;

// A seeded generator gives the same samples on every run, so each case sees the same signals.
std::vector<float> noise(std::size_t n, unsigned seed, float level) {
  std::mt19937 random(seed);
  std::normal_distribution<float> gauss(0, level);
  std::vector<float> out(n);
  for (auto& v : out) v = gauss(random);
  return out;
}

struct Case {
  const char* what;
  std::ptrdiff_t shift;  // where the echo truly lies
  float gain;            // of the echo
  float voice;           // level of a voice of its own over it
  // Empty where no echo should be reported.
  std::optional<std::ptrdiff_t> found;
};

TEST(EchoShift, FindsTheEchoToTheSampleAndNothingWhereThereIsNone) {
  const std::vector<Case> cases = {
      {"in place", 0, 0.5f, 0, 0},
      {"late by 7 samples, not a multiple of the coarse step", 7, 0.5f, 0, 7},
      {"early by 131", -131, 0.5f, 0, -131},
      {"at the edge of the search", static_cast<std::ptrdiff_t>(kMax), 0.3f, 0, static_cast<std::ptrdiff_t>(kMax)},
      {"upside down is no echo", 40, -0.5f, 0, std::nullopt},
      {"a quiet echo under a little noise", -55, 0.1f, 0.02f, -55},
      {"a voice louder than the echo", 20, 0.1f, 0.3f, std::nullopt},
  };
  // The far end is shared by all cases; the near noise uses another seed, so it does not correlate
  // with it.
  const std::vector<float> far = noise(kNear + 2 * kMax, 1, 0.2f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> near = noise(kNear, 2, c.voice);
    for (std::size_t i = 0; i < kNear; ++i) {
      // With shift -131, near[0] takes far[69]; with shift kMax, near[2399] takes far[2799], the
      // last sample.
      near[i] += c.gain * far[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(kMax + i) + c.shift)];
    }
    EXPECT_EQ(echoShift(near, far, kMax, kCoarse, 0.7), c.found);
  }
}

TEST(EchoShift, AVoicedEchoThatStillFitsWhereItWasStaysThere) {
  // A buzz with a 100-sample period under a little noise: a period away fits nearly as well.
  std::vector<float> far = noise(kNear + 2 * kMax, 3, 0.1f);
  // Eight raised samples in every hundred make the 100-sample period.
  for (std::size_t i = 0; i < far.size(); ++i) far[i] += (i % 100 < 8) ? 0.3f : 0.0f;
  // An exact copy of the far end from kMax, so its echo lies at 0.
  std::vector<float> near(far.begin() + kMax, far.begin() + static_cast<std::ptrdiff_t>(kMax + kNear));
  EXPECT_EQ(echoShift(near, far, kMax, kCoarse, 0.7), 0);
  // Starting 37 samples further on moves the echo to 37; it ends at sample 2637 of 2800.
  std::vector<float> slipped(far.begin() + kMax + 37, far.begin() + static_cast<std::ptrdiff_t>(kMax + 37 + kNear));
  EXPECT_EQ(echoShift(slipped, far, kMax, kCoarse, 0.7), 37);
}

TEST(EchoShift, SilenceAndShortFarEndsFindNothing) {
  const std::vector<float> far = noise(kNear + 2 * kMax, 1, 0.2f);
  EXPECT_EQ(echoShift(std::vector<float>(kNear, 0.0f), far, kMax, kCoarse, 0.7), std::nullopt);
  EXPECT_EQ(echoShift(std::vector<float>(kNear, 0.1f), std::vector<float>(kNear + 2 * kMax, 0.0f), kMax, kCoarse, 0.7),
            std::nullopt);
  const std::vector<float> near(far.begin() + kMax, far.begin() + static_cast<std::ptrdiff_t>(kMax + kNear));
  // Cut to kNear + kMax samples, the far end is shorter than the whole search needs, even though
  // shift 0 alone would fit.
  EXPECT_EQ(echoShift(near, std::span<const float>(far).first(kNear + kMax), kMax, kCoarse, 0.7), std::nullopt);
}

}  // namespace
}  // namespace orvak::voice
