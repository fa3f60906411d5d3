// The far end is kept in a small FIFO of whole frames, each with the time it is heard, fed to the
// processor on the capture side, so both directions reach it from one thread under one lock, in
// the order they happened. The delay the processor is told comes from those times: the last far
// frame it was given is heard that much after the microphone frame now processed, which is the
// output's latency plus the microphone's, as the sound server measures them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "core/voice/double_talk.h"
#include "core/voice/echo_return_loss.h"
#include "platform/linux/linear_echo_filter.h"
#include "platform/linux/webrtc_echo_canceller.h"
#include "platform/linux/webrtc_frame_processor.h"

namespace orvak::platform {

namespace {

// About a second of far end; older frames than that are dropped if the capture side stalls, and a
// longer silence of the output is filled with no more than that at a time.
constexpr std::size_t kMaxPendingFrames = 100;
// How much earlier than the sample clock a piece of far end may say it is heard and still be the
// run's next: the output's buffer (about 50 ms) refilled in one burst, and some.
constexpr double kRefillNs = 80e6;
// The processors take no longer delay than this (linear_echo_filter.cpp keeps as much far end).
constexpr int kMaxDelayMs = 500;
// Frames of far end with sound in them it takes the filter to know the echo's path: the first
// read's echo came through for about a third of a second before it had, so a second is kept.
constexpr int kAdaptingFrames = 100;
// A far-end frame quieter than this (mean square, full scale) teaches the filter nothing.
constexpr float kAudibleMeanSquare = 1e-6f;

struct FarFrame {
  std::vector<float> samples;
  std::uint64_t heardNs = 0;
};

class WebrtcEchoCanceller final : public EchoCanceller {
 public:
  explicit WebrtcEchoCanceller(double sampleRate) : rate_(sampleRate) {
    const int hz = static_cast<int>(std::lround(sampleRate));
    if (hz != 8000 && hz != 16000 && hz != 32000 && hz != 48000) {
      throw EchoCancellerError("echo cancellation: unsupported rate " + std::to_string(hz) + " Hz");
    }
    gentle_ = makeWebrtcFrameProcessor(hz, Suppression::gentle);
    hard_ = makeWebrtcFrameProcessor(hz, Suppression::hard);
    doubleTalk_.emplace(sampleRate);
    linear_.emplace(hz);
    frame_ = static_cast<std::size_t>(hz / 100);
    silence_.assign(frame_, 0.0f);
    hardFrame_.assign(frame_, 0.0f);
    gentleFrame_.assign(frame_, 0.0f);
  }

  void render(std::span<const float> samples, std::uint64_t heardNs) override {
    std::lock_guard lock(mutex_);
    // The sample clock carries on through the sound server's small wobbles of latency; a start
    // later by more than half a frame (the output rested, or ran dry while the engine was held up)
    // begins a new run of frames at its own time, the gap left for the capture side to fill. A
    // start that says earlier is no sound heard sooner, as the server plays what it is handed in
    // order: after a stall the engine refills the server's buffer in a burst, each piece said to
    // be heard when the first was, and taking those times lost the echo's path for a while each
    // time. Only a start earlier than a refill explains is a new run (the output was reopened).
    const double off = farNextNs_ ? static_cast<double>(heardNs) - static_cast<double>(*farNextNs_) : 0.0;
    if (!farNextNs_ || off > kFrameNs / 2 || off < -kRefillNs) {
      if (!farTail_.empty()) {
        farTail_.resize(frame_, 0.0f);
        queue(farTail_, farTailStartNs_);
        farTail_.clear();
      }
      farTailStartNs_ = heardNs;
    }
    farTail_.insert(farTail_.end(), samples.begin(), samples.end());
    farNextNs_ = farTailStartNs_ + nanos(farTail_.size());
    std::size_t at = 0;
    for (; farTail_.size() - at >= frame_; at += frame_) {
      queue(std::span<const float>(farTail_).subspan(at, frame_), farTailStartNs_ + nanos(at));
    }
    farTail_.erase(farTail_.begin(), farTail_.begin() + static_cast<std::ptrdiff_t>(at));
    farTailStartNs_ += nanos(at);
  }

  void capture(std::span<float> samples, std::uint64_t heardNs) override { captureAndSuppress(samples, {}, heardNs); }

  void captureAndSuppress(std::span<float> samples, std::span<float> suppressed, std::uint64_t heardNs) override {
    std::lock_guard lock(mutex_);
    for (std::size_t at = 0; at + frame_ <= samples.size(); at += frame_) {
      const std::uint64_t nearNs = heardNs + nanos(at);
      feedFarEnd(nearNs);
      int delayMs = 0;
      if (lastFedNs_ && *lastFedNs_ > nearNs) {
        delayMs = static_cast<int>(std::min<std::uint64_t>((*lastFedNs_ - nearNs) / 1'000'000, kMaxDelayMs));
      }
      delayMs_.store(delayMs);
      // The hard one hears every frame, asked or not, to stay in step with its far end.
      const auto from = samples.begin() + static_cast<std::ptrdiff_t>(at);
      std::copy_n(from, frame_, hardFrame_.begin());
      const bool talking = doubleTalk_->heard(hardFrame_, delayMs / 10);
      hard_->heard(hardFrame_.data(), delayMs);
      const auto here = samples.subspan(at, frame_);
      std::copy(here.begin(), here.end(), gentleFrame_.begin());
      gentle_->heard(gentleFrame_.data(), delayMs);
      // The linear filter is aligned by the echo's delay as the signals show it, which holds
      // latency the sound server does not know of (on a sound server the times alone left it
      // taking out 2 to 5 dB); until that is found, by the delay told.
      const auto echoDelay = doubleTalk_->echoDelayFrames().value_or(static_cast<std::size_t>(delayMs / 10));
      const double before = meanSquare(here);
      linear_->heard(here, static_cast<int>(echoDelay));
      // Until the filter has the echo's path (the read just began, or its far end slipped) the
      // gentle suppression is heard instead; a voice starting keeps the choice made before it.
      returnLoss_.frame(before, meanSquare(here), talking);
      if (!returnLoss_.cancelling()) std::copy(gentleFrame_.begin(), gentleFrame_.end(), here.begin());
      // A voice of its own over the speakers loses its start to the hard suppression: there the
      // frame to recognise stands in.
      if (at + frame_ <= suppressed.size()) {
        const auto& chosen = talking ? std::span<const float>(here) : std::span<const float>(hardFrame_);
        std::copy_n(chosen.begin(), frame_, suppressed.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    // A tail shorter than a frame passes unchanged in both.
    const std::size_t whole = samples.size() - samples.size() % frame_;
    for (std::size_t i = whole; i < std::min(samples.size(), suppressed.size()); ++i) suppressed[i] = samples[i];
  }

  bool adapted() const override { return audibleFrames_.load() >= kAdaptingFrames; }
  double sampleRate() const override { return rate_; }
  int streamDelayMs() const override { return delayMs_.load(); }

 private:
  static constexpr double kFrameNs = 10e6;

  void queue(std::span<const float> frame, std::uint64_t heardNs) {
    pending_.push_back({std::vector<float>(frame.begin(), frame.end()), heardNs});
    if (pending_.size() > kMaxPendingFrames) pending_.pop_front();
  }

  // Gives the processor the far end handed over up to now, before the microphone frame heard at
  // `nearNs`. The processor counts time in frames, not nanoseconds: where the output was silent
  // (a gap between runs, or no run at all while the output rests) it is given silent frames, so
  // that its far end stays in step with the microphone and the delay told keeps its meaning.
  void feedFarEnd(std::uint64_t nearNs) {
    const auto frameNs = static_cast<std::uint64_t>(kFrameNs);
    std::size_t silent = 0;
    const auto playSilence = [&] {
      played(silence_.data());
      *lastFedNs_ += frameNs;
      ++silent;
    };
    while (!pending_.empty()) {
      const FarFrame& next = pending_.front();
      if (lastFedNs_ && next.heardNs > *lastFedNs_ + frameNs + frameNs / 2 && silent < kMaxPendingFrames) {
        playSilence();
        continue;
      }
      played(next.samples.data());
      if (audibleFrames_.load() < kAdaptingFrames && meanSquare(next.samples) > kAudibleMeanSquare) audibleFrames_.fetch_add(1);
      lastFedNs_ = next.heardNs;
      pending_.pop_front();
      if (*lastFedNs_ > nearNs) restLeadNs_ = *lastFedNs_ - nearNs;
      resting_ = false;
    }
    // Nothing handed over reaches this far: the output rests. From then on, until it plays again,
    // the silence runs as far ahead of the microphone as the far end ran before.
    if (lastFedNs_ && *lastFedNs_ + frameNs <= nearNs) resting_ = true;
    if (resting_) {
      while (*lastFedNs_ + frameNs <= nearNs + restLeadNs_ && silent < kMaxPendingFrames) playSilence();
    }
  }

  // All hear the same far end, in the same order: each stays adapted while it is not listened to.
  void played(const float* frame) {
    gentle_->played(frame);
    hard_->played(frame);
    doubleTalk_->played({frame, frame_});
    linear_->played({frame, frame_});
  }

  static float meanSquare(std::span<const float> frame) {
    double sum = 0;
    for (const float v : frame) sum += static_cast<double>(v) * v;
    return frame.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(frame.size()));
  }

  std::uint64_t nanos(std::size_t samples) const {
    return static_cast<std::uint64_t>(static_cast<double>(samples) * 1e9 / rate_);
  }

  double rate_;
  std::size_t frame_ = 0;
  std::unique_ptr<WebrtcFrameProcessor> gentle_;  // suppresses gently: recognised while the linear filter is not trusted
  std::unique_ptr<WebrtcFrameProcessor> hard_;    // suppresses hard: what voice activity is decided on
  std::atomic<int> delayMs_{0};
  std::atomic<int> audibleFrames_{0};  // far-end frames with sound given so far, up to kAdaptingFrames
  std::mutex mutex_;
  std::vector<float> farTail_;
  std::uint64_t farTailStartNs_ = 0;       // when farTail_'s first sample is heard
  std::optional<std::uint64_t> farNextNs_;  // when the sample after the last rendered one is heard
  std::deque<FarFrame> pending_;
  std::optional<std::uint64_t> lastFedNs_;  // when the last frame given to the processor is heard
  std::uint64_t restLeadNs_ = 0;             // how far the far end last ran ahead of the microphone
  bool resting_ = false;                     // the output has handed over nothing for that long
  std::vector<float> silence_;
  std::vector<float> hardFrame_;
  std::vector<float> gentleFrame_;
  std::optional<LinearEchoFilter> linear_;  // what is recognised: the echo filtered out, nothing suppressed
  voice::EchoReturnLoss returnLoss_;
  std::optional<voice::DoubleTalkDetector> doubleTalk_;  // set once the rate is known to be one
};

}  // namespace

std::unique_ptr<EchoCanceller> makeWebrtcEchoCanceller(double sampleRate) {
  return std::make_unique<WebrtcEchoCanceller>(sampleRate);
}

}  // namespace orvak::platform
