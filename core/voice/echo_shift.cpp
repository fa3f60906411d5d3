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

// The normalised correlation of `near` against `far` from `far[offset]` at shifts [from, to],
// every `group`, each sample taken as the mean of `group` from `near` and `far`.
std::vector<Fit> fits(std::span<const float> near, std::span<const float> far, std::ptrdiff_t offset, std::ptrdiff_t from,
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
  std::vector<Fit> out;
  if (nearEnergy <= 0) return out;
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
    out.push_back({shift, fit});
  }
  return out;
}

Fit best(const std::vector<Fit>& all) {
  Fit top;
  for (const Fit& f : all) {
    if (f.fit > top.fit) top = f;
  }
  return top;
}

// Coarse means blur a shift between two of their steps, so that the echo of a voiced sound a
// pitch period away can come out first: the best few are each searched to the sample.
constexpr std::size_t kCandidates = 3;

}  // namespace

std::optional<std::ptrdiff_t> echoShift(std::span<const float> near, std::span<const float> far, std::size_t maxShift,
                                        std::size_t coarse, double minFit) {
  if (near.empty() || coarse == 0 || far.size() < near.size() + 2 * maxShift) return std::nullopt;
  const auto max = static_cast<std::ptrdiff_t>(maxShift);
  const auto step = static_cast<std::ptrdiff_t>(coarse);
  std::vector<Fit> rough = fits(near, far, max, -max, max, coarse);
  if (rough.empty()) return std::nullopt;
  const auto count = std::min(kCandidates, rough.size());
  std::partial_sort(rough.begin(), rough.begin() + static_cast<std::ptrdiff_t>(count), rough.end(),
                    [](const Fit& a, const Fit& b) { return a.fit > b.fit; });
  Fit fine;
  for (std::size_t c = 0; c < count; ++c) {
    const Fit here = best(fits(near, far, max, std::max(rough[c].shift - step, -max), std::min(rough[c].shift + step, max), 1));
    if (here.fit > fine.fit) fine = here;
  }
  if (fine.fit < minFit) return std::nullopt;
  // The echo of a voiced sound fits a pitch period away nearly as well as where it lies: where it
  // was taken to be still fits, nothing moved.
  if (fine.shift != 0 && best(fits(near, far, max, 0, 0, 1)).fit >= minFit) return 0;
  return fine.shift;
}

}  // namespace orvak::voice
