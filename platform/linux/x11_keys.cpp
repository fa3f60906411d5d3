#include "platform/linux/x11_keys.h"

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/keys.h"

namespace orvak::x11 {

namespace {

// Stamps on one clock lie no further apart than a loaded machine delays a key.
constexpr std::int32_t kOneMinuteMs = 60'000;

// The symbol each key a chord may name types on the US layout. A chord is posted as the key that
// types the same symbol on the user's layout, because applications match shortcuts by symbol: on
// Dvorak the H of a shortcut is another physical key.
constexpr std::array<std::pair<std::uint16_t, unsigned long>, 2> kChordKeys{{
    {platform::kH, XK_h},
    {platform::kPageDown, XK_Next},
}};

}  // namespace

std::optional<unsigned long> keySymOfChordKey(int keyCode) {
  for (const auto& [code, sym] : kChordKeys) {
    if (code == keyCode) return sym;
  }
  return std::nullopt;
}

double ServerClock::toMonotonic(std::uint32_t serverMs, std::uint64_t nowNanos) {
  const bool first = !started_;
  if (first) {
    started_ = true;
    lastMs_ = serverMs;
  } else {
    // The signed distance from the last stamp: a wrap past 2^32 reads as a small step forward,
    // an event stamped a little before the last one as a small step back.
    lastMs_ += static_cast<std::int32_t>(serverMs - lastRaw_);
  }
  lastRaw_ = serverMs;
  const auto now = static_cast<std::int64_t>(nowNanos);
  const std::int64_t gap = now - lastMs_ * 1'000'000;
  if (first || gap < offsetNs_) offsetNs_ = gap;
  const std::int64_t at = std::min(now, lastMs_ * 1'000'000 + offsetNs_);
  return static_cast<double>(at) / 1e9;
}

std::optional<double> ServerClock::peek(std::uint32_t serverMs, std::uint64_t nowNanos) const {
  if (!started_) return std::nullopt;
  const auto step = static_cast<std::int32_t>(serverMs - lastRaw_);
  if (step > kOneMinuteMs || step < -kOneMinuteMs) return std::nullopt;
  const std::int64_t at = std::min(static_cast<std::int64_t>(nowNanos), (lastMs_ + step) * 1'000'000 + offsetNs_);
  return static_cast<double>(at) / 1e9;
}

}  // namespace orvak::x11
