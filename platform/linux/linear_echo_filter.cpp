#include "platform/linux/linear_echo_filter.h"

#include <speex/speex_echo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
// the canceller is told 50 at most), and some.
constexpr std::size_t kKeptFrames = 70;

short toPcm(float v) { return static_cast<short>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }

}  // namespace

void LinearEchoFilter::Free::operator()(SpeexEchoState_* state) const { speex_echo_state_destroy(state); }

LinearEchoFilter::LinearEchoFilter(int hz) : frame_(static_cast<std::size_t>(hz / 100)) {
  state_.reset(speex_echo_state_init(static_cast<int>(frame_), hz * kSpanMs / 1000));
  if (!state_) throw EchoCancellerError("echo cancellation: the linear filter could not be made");
  int rate = hz;
  speex_echo_ctl(state_.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  near_.resize(frame_);
  out_.resize(frame_);
  silence_.assign(frame_, 0);
  far_.assign(kKeptFrames * frame_, 0);
}

std::span<const short> LinearEchoFilter::playedFrame(std::uint64_t index) const {
  return std::span<const short>(far_).subspan((index % kKeptFrames) * frame_, frame_);
}

void LinearEchoFilter::played(std::span<const float> frame) {
  const auto slot = std::span<short>(far_).subspan((played_ % kKeptFrames) * frame_, frame_);
  const std::size_t given = std::min(frame.size(), frame_);
  std::transform(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(given), slot.begin(), toPcm);
  std::fill(slot.begin() + static_cast<std::ptrdiff_t>(given), slot.end(), short{0});
  ++played_;
}

void LinearEchoFilter::heard(std::span<float> frame, int delayFrames) {
  if (frame.size() < frame_) return;
  // The far end is handed over frame after frame, each the one after the last, as the speakers
  // play it: a frame skipped or repeated is an echo path that jumped, which the filter has to
  // learn again. The delay wobbles by a frame or so, so the frame it names is taken only when the
  // run has drifted from it by the lead or more (the output reopened with another latency, or
  // stalled and was refilled). A delay of none says nothing: the output ran dry for a moment.
  const auto named = static_cast<std::int64_t>(played_) - 1 - std::max(delayFrames - kLeadFrames, 0);
  const std::int64_t next = fed_ ? *fed_ + 1 : named;
  fed_ = !fed_ || (delayFrames > 0 && std::abs(next - named) >= kLeadFrames) ? named : next;
  const std::int64_t lag = static_cast<std::int64_t>(played_) - 1 - *fed_;
  const auto kept = static_cast<std::int64_t>(std::min<std::uint64_t>(played_, kKeptFrames));
  const std::span<const short> far = lag >= 0 && lag < kept ? playedFrame(static_cast<std::uint64_t>(*fed_)) : silence_;
  std::transform(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame_), near_.begin(), toPcm);
  speex_echo_cancellation(state_.get(), near_.data(), far.data(), out_.data());
  std::transform(out_.begin(), out_.end(), frame.begin(), [](short v) { return static_cast<float>(v) / 32767.0f; });
}

}  // namespace orvak::platform
