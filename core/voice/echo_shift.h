// Where in what was played the microphone's echo lies, to the sample: the shift at which the
// microphone rises and falls most closely with the far end. A linear echo filter learns the
// echo's path against one alignment of the far end; a far end that slips by a few milliseconds
// (the output ran dry and the time it reported back was a little off) is a new path it has to
// learn again, unless the slip is found and undone.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace orvak::voice {

// `far` holds `near.size() + 2 * maxShift` samples; near[i]'s echo is taken to come from
// far[maxShift + shift + i]. Returns the shift in [-maxShift, maxShift] that fits best, when its
// normalised correlation reaches `minFit` (a voice over the echo, or no echo, fits less); none
// while the echo still fits that well where it was taken to be, at shift 0. The search runs on
// averages of `coarse` samples, then to the sample around the best of those.
std::optional<std::ptrdiff_t> echoShift(std::span<const float> near, std::span<const float> far, std::size_t maxShift,
                                        std::size_t coarse, double minFit);

}  // namespace orvak::voice
