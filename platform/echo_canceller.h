// Echo cancellation: removes from the microphone what the speakers played. The far end (what the
// program hands the sound server) and the near end (the microphone) come in at the same rate, in
// any lengths, each with the monotonic time (core/dispatch, nanoseconds) at which its first sample
// is heard; both are processed in 10 ms frames. The two times give the canceller the delay between
// a far-end frame reaching it and its echo coming back from the microphone, measured afresh for
// every frame, so a sound server that lengthens or shortens its buffer is followed. Automatic gain
// control is off: the voice-activity detector judges levels and must see them as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

namespace orvak::platform {

struct EchoCancellerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class EchoCanceller {
 public:
  virtual ~EchoCanceller() = default;
  // What the speakers play (mono, at the canceller's rate), as handed to the sound server; its
  // first sample is heard at `heardNs`. A later start than the samples so far reach is a silence
  // in between (the output rested). Any thread.
  virtual void render(std::span<const float> samples, std::uint64_t heardNs) = 0;
  // Removes the echo from microphone samples in place (mono, at the canceller's rate) whose first
  // sample reached the microphone at `heardNs`. Whole 10 ms frames are processed; a shorter tail
  // passes unchanged. Any thread.
  virtual void capture(std::span<float> samples, std::uint64_t heardNs) = 0;
  // The same, and into `suppressed` (as long as `samples`) the frames once more with whatever is
  // left of the echo suppressed hard, a voice talking over the speakers losing much of itself too:
  // what tells someone speaking from the program's own voice, where `samples` is what to
  // recognise. A canceller without a harder suppression gives the same samples twice.
  virtual void captureAndSuppress(std::span<float> samples, std::span<float> suppressed, std::uint64_t heardNs) {
    capture(samples, heardNs);
    std::copy_n(samples.begin(), std::min(samples.size(), suppressed.size()), suppressed.begin());
  }
  // Whether it has had enough of the far end with sound in it to know the echo's path: until then
  // what it gives still holds most of the echo, suppressed hard or not.
  virtual bool adapted() const { return true; }
  virtual double sampleRate() const = 0;
  // The delay from far end in to echo out that the last capture was processed with, in ms.
  virtual int streamDelayMs() const = 0;
};

}  // namespace orvak::platform
