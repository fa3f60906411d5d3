// WebRTC's audio processor, one 10 ms mono frame at a time, behind the echo canceller. Debian 12
// ships its 0.3 API (webrtc_apm_legacy.cpp), Debian 13 its 1.x API with AEC3 (webrtc_apm_aec3.cpp);
// CMake compiles the one whose library pkg-config finds.
#pragma once

#include <memory>
#include <utility>

namespace orvak::platform {

class WebrtcFrameProcessor {
 public:
  virtual ~WebrtcFrameProcessor() = default;
  // A frame the speakers played.
  virtual void played(const float* frame) = 0;
  // A frame from the microphone whose echo left the far end `delayMs` ago (counted from when the
  // far frame was handed to `played`); the echo is taken out in place.
  virtual void heard(float* frame, int delayMs) = 0;
};

// The frames' way through either API, which name the same calls: `Apm` is the API's pointer to
// its processor and `Stream` its StreamConfig.
template <class Apm, class Stream>
class WebrtcFrames : public WebrtcFrameProcessor {
 public:
  void played(const float* frame) override {
    const float* in[] = {frame};
    float* out[] = {scratch_};
    apm_->ProcessReverseStream(in, stream_, stream_, out);
  }

  void heard(float* frame, int delayMs) override {
    float* near[] = {frame};
    apm_->set_stream_delay_ms(delayMs);
    apm_->ProcessStream(near, stream_, stream_, near);
  }

 protected:
  WebrtcFrames(int hz, Apm apm) : stream_(hz, 1), apm_(std::move(apm)) {}

  Stream stream_;
  Apm apm_;

 private:
  float scratch_[480] = {};  // 10 ms at 48 kHz, the highest rate
};

// How hard what is left of the echo after the filter is suppressed: gently keeps a voice talking
// over the speakers whole; hard takes away almost all that is left of the echo and much of such a
// voice with it.
enum class Suppression { gentle, hard };

// Echo cancellation on, the given delays refined from the signals, gain control off. `hz` is 8,
// 16, 32 or 48 kHz (the caller checks). Throws EchoCancellerError when the library refuses.
std::unique_ptr<WebrtcFrameProcessor> makeWebrtcFrameProcessor(int hz, Suppression suppression);

}  // namespace orvak::platform
