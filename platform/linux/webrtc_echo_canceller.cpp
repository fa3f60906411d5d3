// The far end is kept in a small FIFO of whole frames, fed to the processor on the capture side,
// so both directions reach it from one thread under one lock, in the order they happened.
#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/linux/webrtc_echo_canceller.h"
#include "platform/linux/webrtc_frame_processor.h"

namespace orvak::platform {

namespace {

// About a second of far end; older frames than that are dropped if the capture side stalls.
constexpr std::size_t kMaxPendingFrames = 100;

class WebrtcEchoCanceller final : public EchoCanceller {
 public:
  explicit WebrtcEchoCanceller(double sampleRate) : rate_(sampleRate) {
    const int hz = static_cast<int>(std::lround(sampleRate));
    if (hz != 8000 && hz != 16000 && hz != 32000 && hz != 48000) {
      throw EchoCancellerError("echo cancellation: unsupported rate " + std::to_string(hz) + " Hz");
    }
    processor_ = makeWebrtcFrameProcessor(hz);
    frame_ = static_cast<std::size_t>(hz / 100);
  }

  void render(std::span<const float> samples) override {
    std::lock_guard lock(mutex_);
    farTail_.insert(farTail_.end(), samples.begin(), samples.end());
    std::size_t at = 0;
    while (farTail_.size() - at >= frame_) {
      pending_.emplace_back(farTail_.begin() + static_cast<std::ptrdiff_t>(at),
                            farTail_.begin() + static_cast<std::ptrdiff_t>(at + frame_));
      at += frame_;
      if (pending_.size() > kMaxPendingFrames) pending_.pop_front();
    }
    farTail_.erase(farTail_.begin(), farTail_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  void capture(std::span<float> samples) override {
    std::lock_guard lock(mutex_);
    for (std::size_t at = 0; at + frame_ <= samples.size(); at += frame_) {
      // The far end that was played up to now goes in first.
      while (!pending_.empty()) {
        processor_->played(pending_.front().data());
        pending_.pop_front();
      }
      processor_->heard(samples.data() + at);
    }
  }

  double sampleRate() const override { return rate_; }

 private:
  double rate_;
  std::size_t frame_ = 0;
  std::unique_ptr<WebrtcFrameProcessor> processor_;
  std::mutex mutex_;
  std::vector<float> farTail_;
  std::deque<std::vector<float>> pending_;
};

}  // namespace

std::unique_ptr<EchoCanceller> makeWebrtcEchoCanceller(double sampleRate) {
  return std::make_unique<WebrtcEchoCanceller>(sampleRate);
}

}  // namespace orvak::platform
