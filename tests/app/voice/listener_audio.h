// The microphone the listener tests feed: its rate, the chunk it hands over, and a millisecond in
// the stamps' nanoseconds.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvak::listener_audio {

inline constexpr double kRate = 48000;
inline constexpr std::size_t kChunk = 480;
inline constexpr std::uint64_t kMs = 1'000'000;

}  // namespace orvak::listener_audio
