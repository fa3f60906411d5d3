#include "platform/linux/linear_echo_filter.h"

#include <speex/speex_echo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/voice/echo_shift.h"
#include "platform/echo_canceller.h"

namespace orvak::platform {

namespace {

// The filter is handed the far end this many frames sooner than the delay given says its echo
// comes back: a delay a frame or two short is then still within the filter's span, not behind it
// (where nothing can be taken out).
constexpr int kLeadFrames = 3;
// How much echo the filter spans beyond that lead: the room's reverberation and what the delay
// given misses. Longer spans learn more slowly.
constexpr int kSpanMs = 150;
// Frames of far end kept: the longest delay given (the double-talk detector searches 64 frames,
// the canceller is told 50 at most), the lead, and the stretch the alignment looks over.
constexpr std::size_t kKeptFrames = 128;
// The alignment by the signals: over the last 300 ms of microphone, every 200 ms, the echo is
// looked for up to 25 ms either side of where the far end is handed (a sound server's reported
// times missed an output's stall by up to 10 ms, and frames are counted whole), first on means of
// 6 samples (8 kHz at 48), then to the sample. A fit below 0.7 is a voice over the echo, or no
// echo, and moves nothing.
constexpr std::size_t kWindowFrames = 20;
constexpr std::size_t kCheckFrames = 5;
constexpr int kSearchMs = 25;
constexpr double kMinFit = 0.7;
constexpr float kAudibleMeanSquare = 1e-6f;

short toPcm(float v) { return static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

std::size_t ringAt(std::int64_t index, std::size_t size) {
  return static_cast<std::size_t>(index % static_cast<std::int64_t>(size));
}

float meanSquare(std::span<const float> x) {
  double sum = 0;
  for (const float v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0.0f : static_cast<float>(sum / static_cast<double>(x.size()));
}

}  // namespace

void LinearEchoFilter::Free::operator()(SpeexEchoState_* state) const { speex_echo_state_destroy(state); }

LinearEchoFilter::LinearEchoFilter(int hz) : frame_(static_cast<std::size_t>(hz / 100)) {
  state_.reset(speex_echo_state_init(static_cast<int>(frame_), hz * kSpanMs / 1000));
  if (!state_) throw EchoCancellerError("echo cancellation: the linear filter could not be made");
  int rate = hz;
  speex_echo_ctl(state_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  far_.assign(kKeptFrames * frame_, 0.0f);
  nearKept_.assign(kWindowFrames * frame_, 0.0f);
  nearWindow_.resize(nearKept_.size());
  farWindow_.resize(nearKept_.size() + 2 * static_cast<std::size_t>(hz * kSearchMs / 1000));
  farFrame_.resize(frame_);
  near_.resize(frame_);
  out_.resize(frame_);
}

float LinearEchoFilter::farAt(std::int64_t index) const {
  if (index < 0 || index >= played_ || played_ - index > static_cast<std::int64_t>(far_.size())) return 0.0f;
  return far_[ringAt(index, far_.size())];
}

void LinearEchoFilter::played(std::span<const float> frame) {
  for (std::size_t i = 0; i < frame_; ++i) {
    far_[ringAt(played_, far_.size())] = i < frame.size() ? frame[i] : 0.0f;
    ++played_;
  }
}

void LinearEchoFilter::heard(std::span<float> frame, int delayFrames) {
  if (frame.size() < frame_) return;
  const auto frameLength = static_cast<std::int64_t>(frame_);
  // The far end is handed over sample after sample, each frame the one after the last, as the
  // speakers play it: a frame skipped or repeated is an echo path that jumped, which the filter
  // has to learn again. The delay wobbles by a frame or so, so the frame it names is taken only
  // when the run has drifted from it by the lead or more (the output reopened with another
  // latency, or stalled and was refilled). A delay of none says nothing: the output ran dry for a
  // moment.
  const std::int64_t named = played_ - frameLength * (1 + std::max(delayFrames - kLeadFrames, 0));
  const std::int64_t next = fed_ ? *fed_ + frameLength : named;
  if (!fed_ || (delayFrames > 0 && std::abs(next - named) >= kLeadFrames * frameLength)) {
    if (fed_) ++realignments_;
    fed_ = named;
    steadySince_ = heard_;
  } else {
    fed_ = next;
  }
  for (std::size_t i = 0; i < frame_; ++i) {
    nearKept_[ringAt(heard_ + static_cast<std::int64_t>(i), nearKept_.size())] = frame[i];
  }
  heard_ += frameLength;
  if (heard_ % (static_cast<std::int64_t>(kCheckFrames) * frameLength) == 0) realignBySignals();

  for (std::size_t i = 0; i < frame_; ++i) farFrame_[i] = toPcm(farAt(*fed_ + static_cast<std::int64_t>(i)));
  std::transform(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame_), near_.begin(), toPcm);
  speex_echo_cancellation(state_.get(), near_.data(), farFrame_.data(), out_.data());
  std::transform(out_.begin(), out_.end(), frame.begin(), [](short v) { return static_cast<float>(v) / 32767.0f; });
}

// The frames handed run on one after the other, so the far end slips against the microphone
// wherever the output ran dry for longer or shorter than the times the caller went by: the
// shift the signals show over the last stretch is undone, to the sample, and the filter keeps
// the path it has learnt.
void LinearEchoFilter::realignBySignals() {
  const auto window = static_cast<std::int64_t>(nearWindow_.size());
  if (heard_ - steadySince_ < window) return;
  const auto maxShift = (farWindow_.size() - nearWindow_.size()) / 2;
  // Where the microphone's first sample in the window has its echo from, as the far end is handed
  // now (the frame handed leads the echo by kLeadFrames).
  const std::int64_t nearFrom = heard_ - window;
  const auto frameLength = static_cast<std::int64_t>(frame_);
  const std::int64_t echoFrom = nearFrom + (*fed_ - (heard_ - frameLength)) - kLeadFrames * frameLength;
  for (std::int64_t i = 0; i < window; ++i) nearWindow_[static_cast<std::size_t>(i)] = nearKept_[ringAt(nearFrom + i, nearKept_.size())];
  const auto farFrom = echoFrom - static_cast<std::int64_t>(maxShift);
  for (std::size_t i = 0; i < farWindow_.size(); ++i) farWindow_[i] = farAt(farFrom + static_cast<std::int64_t>(i));
  if (meanSquare(nearWindow_) < kAudibleMeanSquare || meanSquare(farWindow_) < kAudibleMeanSquare) return;
  const std::size_t coarse = frame_ / 80;
  const auto shift = voice::echoShift(nearWindow_, farWindow_, maxShift, coarse, kMinFit);
  if (!shift || static_cast<std::size_t>(std::abs(*shift)) <= coarse) return;
  *fed_ += *shift;
  ++realignments_;
  steadySince_ = heard_;
}

}  // namespace orvak::platform
