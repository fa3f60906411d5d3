// The 0.3 API (webrtc-audio-processing.pc, Debian 12): the extended filter with delay-agnostic
// estimation, as its own echo canceller is the older AEC.
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "platform/echo_canceller.h"
#include "platform/linux/webrtc_frame_processor.h"

namespace orvak::platform {

namespace {

// Creates the older AudioProcessing object with the extended filter and delay-agnostic estimation,
// then turns echo cancellation on and gain control off. Any failure throws EchoCancellerError, so
// no half-set-up processor is handed out.
class LegacyProcessor final
    : public WebrtcFrames<std::unique_ptr<webrtc::AudioProcessing>, webrtc::StreamConfig> {
 public:
  // The base gets no processor here, because apm_ can only be created from the config built below.
  LegacyProcessor(int hz, Suppression suppression) : WebrtcFrames(hz, nullptr) {
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    if (!apm_) throw EchoCancellerError("echo cancellation: processor could not be made");
    if (apm_->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError ||
        apm_->gain_control()->Enable(false) != webrtc::AudioProcessing::kNoError) {
      throw EchoCancellerError("echo cancellation: could not be switched on");
    }
    // Suppression::hard picks high suppression, and every other value picks low.
    apm_->echo_cancellation()->set_suppression_level(suppression == Suppression::hard
                                                         ? webrtc::EchoCancellation::kHighSuppression
                                                         : webrtc::EchoCancellation::kLowSuppression);
  }
};

}  // namespace

// Here the caller's suppression sets the level, while hz goes on unchanged to the processor.
std::unique_ptr<WebrtcFrameProcessor> makeWebrtcFrameProcessor(int hz, Suppression suppression) {
  return std::make_unique<LegacyProcessor>(hz, suppression);
}

}  // namespace orvak::platform
