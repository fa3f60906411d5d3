// The 1.x API (webrtc-audio-processing-1.pc, Debian 13): AEC3, which estimates the delay between
// the speakers and the microphone itself, starting from the one it is told. Its suppressor has no
// levels to choose from in this API: both suppressions are its own.
#include <modules/audio_processing/include/audio_processing.h>

#include "platform/echo_canceller.h"
#include "platform/linux/webrtc_frame_processor.h"

namespace orvak::platform {

namespace {

class Aec3Processor final
    : public WebrtcFrames<rtc::scoped_refptr<webrtc::AudioProcessing>, webrtc::StreamConfig> {
 public:
  explicit Aec3Processor(int hz) : WebrtcFrames(hz, webrtc::AudioProcessingBuilder().Create()) {
    if (!apm_) throw EchoCancellerError("echo cancellation: processor could not be made");
    webrtc::AudioProcessing::Config config;
    config.echo_canceller.enabled = true;
    config.echo_canceller.mobile_mode = false;
    config.gain_controller1.enabled = false;
    config.gain_controller2.enabled = false;
    apm_->ApplyConfig(config);
    if (!apm_->GetConfig().echo_canceller.enabled) {
      throw EchoCancellerError("echo cancellation: could not be switched on");
    }
  }
};

}  // namespace

std::unique_ptr<WebrtcFrameProcessor> makeWebrtcFrameProcessor(int hz, Suppression) {
  return std::make_unique<Aec3Processor>(hz);
}

}  // namespace orvak::platform
