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
  // the last one played; the echo is taken out in place. The delay may wobble by a frame or two,
  // and be a few ms off after the output ran dry: the far end is then aligned by the signals.
  void heard(std::span<float> frame, int delayFrames);
  // How often the far end was moved against the microphone since the first frame heard.
  std::size_t realignments() const { return realignments_; }

 private:
  struct Free {
    void operator()(SpeexEchoState_* state) const;
  };
  // The far-end sample played at `index` (a count from 0); silence before the first and past the kept.
  float farAt(std::int64_t index) const;
  void realignBySignals();

  std::size_t frame_;
  std::unique_ptr<SpeexEchoState_, Free> state_;
  std::int64_t played_ = 0;          // far-end samples played so far
  std::optional<std::int64_t> fed_;  // the first of those the filter was last handed
  std::int64_t heard_ = 0;           // microphone samples heard so far
  std::int64_t steadySince_ = 0;     // the microphone sample from which the far end ran on unmoved
  std::size_t realignments_ = 0;
  std::vector<float> far_;           // the far end, a ring indexed by sample
  std::vector<float> nearKept_;      // the microphone before the filter, a ring indexed by sample
  std::vector<float> nearWindow_, farWindow_;  // scratch for the alignment
  std::vector<short> farFrame_, near_, out_;
};

}  // namespace orvak::platform
