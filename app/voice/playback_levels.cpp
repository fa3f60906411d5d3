/*
 * Keeps one timed dB level per rendered piece behind a mutex, so the render thread writes while
 * the listener queue reads. `played` reduces a piece to its mean-square level and trims pieces
 * heard more than three seconds before the newest. `louderThan` scans what is left.
 */
#include "app/voice/playback_levels.h"

#include <algorithm>
#include <cmath>

namespace orvak {

namespace {
// Older pieces are let go: the microphone is never that far behind.
constexpr std::uint64_t kKeptNs = 3'000'000'000;
}  // namespace

void PlaybackLevels::played(std::span<const float> mono, std::uint64_t heardNs) {
  if (mono.empty()) return;
  double sum = 0;
  for (const float v : mono) sum += static_cast<double>(v) * v;
  const auto db = static_cast<float>(10 * std::log10(std::max(sum / static_cast<double>(mono.size()), 1e-12)));
  std::lock_guard lock(mutex_);
  pieces_.push_back({heardNs, db});
  while (!pieces_.empty() && pieces_.front().heardNs + kKeptNs < heardNs) pieces_.pop_front();
}

bool PlaybackLevels::louderThan(float db, std::uint64_t fromNs, std::uint64_t toNs) const {
  std::lock_guard lock(mutex_);
  // Only a piece's first-sample time is compared, so a piece that began before `fromNs` does not
  // count even if it is still sounding.
  return std::any_of(pieces_.begin(), pieces_.end(),
                     [&](const Piece& p) { return p.heardNs >= fromNs && p.heardNs <= toNs && p.db > db; });
}

}  // namespace orvak
