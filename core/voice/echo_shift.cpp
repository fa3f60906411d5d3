#include "core/voice/echo_shift.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvak::voice {

namespace {

struct Fit {
  std::ptrdiff_t shift = 0;
  double fit = -1;
};

// The best normalised correlation of `near` against `far` from `far[offset]` over shifts
// [from, to], every `step`, each sample taken as the mean of `group` from `near` and `far`.
Fit bestFit(std::span<const float> near, std::span<const float> far, std::ptrdiff_t offset, std::ptrdiff_t from,
            std::ptrdiff_t to, std::size_t group) {
  const std::size_t n = near.size() / group;
  const auto mean = [group](std::span<const float> x, std::size_t at) {
    float sum = 0;
    for (std::size_t k = 0; k < group; ++k) sum += x[at + k];
    return sum;
  };
  double nearEnergy = 0;
  std::vector<float> nearMeans(n);
  for (std::size_t i = 0; i < n; ++i) {
    nearMeans[i] = mean(near, i * group);
    nearEnergy += static_cast<double>(nearMeans[i]) * nearMeans[i];
  }
  Fit best;
  if (nearEnergy <= 0) return best;
  for (std::ptrdiff_t shift = from; shift <= to; shift += static_cast<std::ptrdiff_t>(group)) {
    const auto start = static_cast<std::size_t>(offset + shift);
    if (offset + shift < 0 || start + n * group > far.size()) continue;
    double cross = 0, farEnergy = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const float f = mean(far, start + i * group);
      cross += static_cast<double>(nearMeans[i]) * f;
      farEnergy += static_cast<double>(f) * f;
    }
    if (farEnergy <= 0) continue;
    const double fit = cross / std::sqrt(nearEnergy * farEnergy);
    if (fit > best.fit) best = {shift, fit};
  }
  return best;
}

}  // namespace

std::optional<std::ptrdiff_t> echoShift(std::span<const float> near, std::span<const float> far, std::size_t maxShift,
                                        std::size_t coarse, double minFit) {
  if (near.empty() || coarse == 0 || far.size() < near.size() + 2 * maxShift) return std::nullopt;
  const auto max = static_cast<std::ptrdiff_t>(maxShift);
  const auto step = static_cast<std::ptrdiff_t>(coarse);
  const Fit rough = bestFit(near, far, max, -max, max, coarse);
  if (rough.fit < 0) return std::nullopt;
  const Fit fine = bestFit(near, far, max, std::max(rough.shift - step, -max), std::min(rough.shift + step, max), 1);
  if (fine.fit < minFit) return std::nullopt;
  return fine.shift;
}

}  // namespace orvak::voice
