/*
 * Scores how periodic microphone audio is. The constructor derives the averaged rate, window and
 * lag range from the sample rate; next averages groups of samples, keeps their pre-emphasised
 * slope in a rolling buffer and returns the best normalised autocorrelation over pitch lags; reset
 * drops the buffer and any partial group.
 */
#include "app/voice/voicing_meter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvak {

VoicingMeter::VoicingMeter(double sampleRate) {
  if (!(sampleRate >= 8000) || !std::isfinite(sampleRate)) throw std::invalid_argument("voicing: rate below 8 kHz");
  // At 48 kHz: group_ 6, rate_ 8000, window_ 240, shortest_ 20, longest_ 134.
  group_ = static_cast<std::size_t>(std::max(1.0, std::floor(sampleRate / 8000)));
  rate_ = sampleRate / static_cast<double>(group_);
  window_ = static_cast<std::size_t>(rate_ * 0.03);
  shortest_ = static_cast<std::size_t>(rate_ / 400);
  longest_ = static_cast<std::size_t>(std::ceil(rate_ / 60));
}

void VoicingMeter::reset() {
  sum_ = 0;
  summed_ = 0;
  previous_ = 0;
  slope_.clear();
}

float VoicingMeter::next(std::span<const float> samples) {
  const std::size_t keep = window_ + longest_;
  for (const float v : samples) {
    sum_ += v;
    if (++summed_ < group_) continue;
    const auto mean = static_cast<float>(sum_ / static_cast<double>(group_));
    slope_.push_back(mean - 0.95f * previous_);
    previous_ = mean;
    sum_ = 0;
    summed_ = 0;
  }
  if (slope_.size() > keep) slope_.erase(slope_.begin(), slope_.end() - static_cast<std::ptrdiff_t>(keep));
  // Nothing is scored until window_ + longest_ slopes exist, 374 at 48 kHz, about 47 ms.
  if (slope_.size() < keep) return 0;
  // The last window against itself one period earlier, for every period.
  const float* now = slope_.data() + longest_;
  double energyNow = 0;
  for (std::size_t i = 0; i < window_; ++i) energyNow += static_cast<double>(now[i]) * now[i];
  if (energyNow <= 1e-12) return 0;
  double best = 0;
  for (std::size_t lag = shortest_; lag <= longest_; ++lag) {
    const float* then = now - lag;
    double cross = 0, energyThen = 0;
    for (std::size_t i = 0; i < window_; ++i) {
      cross += static_cast<double>(now[i]) * then[i];
      energyThen += static_cast<double>(then[i]) * then[i];
    }
    // A near-silent earlier window is skipped rather than divided by.
    if (energyThen > 1e-12) best = std::max(best, cross / std::sqrt(energyNow * energyThen));
  }
  return static_cast<float>(std::min(best, 1.0));
}

}  // namespace orvak
