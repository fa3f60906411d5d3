// The echo taken out by an adaptive linear filter alone (speexdsp's multidelay filter), nothing
// suppressed after it: a voice talking over the speakers keeps its level and its colour from its
// first syllable, which every suppression of what the filter leaves takes from it. What the filter
// leaves of the echo stays; the recogniser hears that as a quiet voice under the speaker's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

struct SpeexEchoState_;

namespace orvak::platform {

class LinearEchoFilter {
 public:
  // 10 ms frames at `hz`. Throws EchoCancellerError when the library refuses.
  explicit LinearEchoFilter(int hz);

  // The next 10 ms the speakers play, in the order handed to the sound server.
  void played(std::span<const float> frame);
  // The next 10 ms of microphone, whose echo is of the frame played `delayFrames` frames before
  // the last one played; the echo is taken out in place. The delay may wobble by a frame or two.
  void heard(std::span<float> frame, int delayFrames);

 private:
  struct Free {
    void operator()(SpeexEchoState_* state) const;
  };
  std::span<const short> playedFrame(std::uint64_t index) const;

  std::size_t frame_;
  std::unique_ptr<SpeexEchoState_, Free> state_;
  std::uint64_t played_ = 0;         // far-end frames played so far
  std::optional<std::int64_t> fed_;  // which of them the filter was handed last (a count from 0)
  std::vector<short> far_;  // the frames played last, a ring: frame n at n % kKeptFrames
  std::vector<short> near_, out_, silence_;
};

}  // namespace orvak::platform
