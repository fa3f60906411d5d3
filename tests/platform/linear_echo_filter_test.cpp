// The linear echo filter handed the far end frame after frame and told the echo's delay in whole
// frames: it takes the echo out wherever the delay lies within the far end it keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "platform/linux/linear_echo_filter.h"

namespace orvak::platform {
namespace {

constexpr int kRate = 16000;
constexpr std::size_t kFrame = 160;

// Noise in syllable-long bursts, as a read sounds.
std::vector<float> spokenNoise(std::size_t samples) {
  std::mt19937 random(5);
  std::normal_distribution<float> noise(0, 0.1f);
  std::vector<float> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    out[i] = static_cast<float>(std::max(0.0, std::sin(2 * std::numbers::pi * 3.3 * t)) + 0.15) * noise(random);
  }
  return out;
}

// How much quieter the filter leaves the echo over the second before each move, in dB, when the
// echo's delay starts at `delayMs` and moves by `movesMs` in turn (one a second, from the third)
// and the filter is told the delay rounded to whole frames.
std::vector<double> lossBeforeMoves(double delayMs, const std::vector<double>& movesMs) {
  const std::size_t seconds = 3 + movesMs.size();
  const std::vector<float> far = spokenNoise(seconds * kRate);
  LinearEchoFilter filter(kRate);
  std::vector<double> losses;
  double before = 0, after = 0;
  std::vector<float> frame(kFrame);
  for (std::size_t at = 0; at + kFrame <= far.size(); at += kFrame) {
    const std::size_t second = at / kRate;
    if (at % kRate == 0 && second >= 3) {
      losses.push_back(10 * std::log10(before / after));
      delayMs += movesMs[second - 3];
    }
    if (at % kRate == 0) before = after = 0;
    filter.played(std::span<const float>(far).subspan(at, kFrame));
    // The microphone hears the far end played `delayMs` before, at half its level.
    const auto lag = static_cast<std::ptrdiff_t>(std::lround(delayMs * kRate / 1000));
    for (std::size_t i = 0; i < kFrame; ++i) {
      const auto from = static_cast<std::ptrdiff_t>(at + i) - lag;
      frame[i] = from >= 0 ? 0.5f * far[static_cast<std::size_t>(from)] : 0.0f;
    }
    for (const float v : frame) before += static_cast<double>(v) * v;
    // Told in frames before the last one played, as the frame's end is.
    filter.heard(frame, static_cast<int>(std::lround(delayMs / 10)));
    for (const float v : frame) after += static_cast<double>(v) * v;
  }
  losses.push_back(10 * std::log10(before / after));
  return losses;
}

TEST(LinearEchoFilter, FollowsTheEchoWhenTheDelayToldJumpsWithIt) {
  // The output reopened with another latency: the delay told moves by 12 frames.
  const auto losses = lossBeforeMoves(40, {120, 0, -120, 0});
  EXPECT_GT(losses[0], 20) << "before the jump";
  EXPECT_GT(losses[2], 20) << "a second after it";
  EXPECT_GT(losses[4], 20) << "a second after the jump back";
}

TEST(LinearEchoFilter, TakesOutAnEchoAsLateAsTheLongestDelayTold) {
  // 620 ms: near the double-talk detector's longest, the far end kept wrapping round many times.
  const auto losses = lossBeforeMoves(620, {0, 0});
  EXPECT_GT(losses.back(), 20);
}

}  // namespace
}  // namespace orvak::platform
