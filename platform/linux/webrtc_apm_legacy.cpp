// The 0.3 API (webrtc-audio-processing.pc, Debian 12): the extended filter with delay-agnostic
// estimation, as its own echo canceller is the older AEC.
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "platform/echo_canceller.h"
#include "platform/linux/webrtc_frame_processor.h"

namespace orvak::platform {

namespace {

class LegacyProcessor final : public WebrtcFrameProcessor {
 public:
  LegacyProcessor(int hz, Suppression suppression) : stream_(hz, 1) {
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    if (!apm_) throw EchoCancellerError("echo cancellation: processor could not be made");
    if (apm_->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        apm_->gain_control()->Enable(false) != webrtc::AudioProcessing::kNoError) {
      throw EchoCancellerError("echo cancellation: could not be switched on");
    }
    apm_->echo_cancellation()->set_suppression_level(suppression == Suppression::hard
                                                         ? webrtc::EchoCancellation::kHighSuppression
                                                         : webrtc::EchoCancellation::kLowSuppression);
  }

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

 private:
  webrtc::StreamConfig stream_;
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  float scratch_[480] = {};  // 10 ms at 48 kHz, the highest rate
};

}  // namespace

std::unique_ptr<WebrtcFrameProcessor> makeWebrtcFrameProcessor(int hz, Suppression suppression) {
  return std::make_unique<LegacyProcessor>(hz, suppression);
}

}  // namespace orvak::platform
