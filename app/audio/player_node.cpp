/*
 * Plays queued mono buffers through a rate unit and tracks how far the user has actually heard
 * them. scheduleBuffer lays buffers end to end on a source-sample timeline. Under the node's
 * mutex, render pulls from that timeline at readPos_ through the TimePitch and records a Segment
 * mapping each block of output frames to the source span it covered. playerTime and advanceHeard
 * turn output frame counts back into source positions through those segments. advanceHeard also
 * hands back the completions of fully heard buffers for the caller to run. Nothing is accepted or
 * rendered until attach supplies a rate unit.
 */
#include "app/audio/player_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvak::audio {

namespace {
// Enough render cycles to span any device's buffer; older ones are never asked for.
constexpr std::size_t kMaxSegments = 512;
}  // namespace

// Rings are counted rather than flagged, so a waiter that read rings() before blocking still wakes
// if the ring came first.
void Doorbell::ring() const {
  {
    std::lock_guard lock(mutex_);
    ++rings_;
  }
  rung_.notify_all();
}

std::uint64_t Doorbell::rings() const {
  std::lock_guard lock(mutex_);
  return rings_;
}

void Doorbell::waitPast(std::uint64_t seen) const {
  std::unique_lock lock(mutex_);
  rung_.wait(lock, [&] { return rings_ != seen; });
}

void PlayerNode::scheduleBuffer(PcmBuffer buffer, Completion playedBack) {
  std::shared_ptr<const EngineClock> clock;
  bool fits = false;
  {
    std::lock_guard lock(mutex_);
    // A buffer is accepted only once the node is attached and only in the node's own mono format.
    // Otherwise its completion runs at once on the calling thread.
    fits = pitch_ != nullptr && buffer.format.channels == 1 && buffer.format.sampleRate == format_.sampleRate;
    if (fits) {
      Scheduled s;
      // When the queue has drained, starting at readPos_ keeps a new buffer from being placed
      // behind the read position, where pullLocked would skip it.
      s.start = std::max(scheduledEnd_, readPos_);
      s.samples = std::move(buffer.samples);
      s.done = std::move(playedBack);
      scheduledEnd_ = s.end();
      buffers_.push_back(std::move(s));
      clock = clock_;
    }
  }
  if (!fits) {
    if (playedBack) playedBack();
  } else if (clock) {
    clock->bell.ring();
  }
}

void PlayerNode::play() {
  std::shared_ptr<const EngineClock> clock;
  {
    std::lock_guard lock(mutex_);
    state_ = State::playing;
    clock = clock_;
  }
  if (clock) clock->bell.ring();
}

void PlayerNode::pause() {
  std::lock_guard lock(mutex_);
  if (state_ == State::playing) state_ = State::paused;
}

void PlayerNode::stop() {
  std::deque<Scheduled> dropped;
  {
    std::lock_guard lock(mutex_);
    // Completions of dropped buffers run after the lock is released, so they may call back into
    // the node. pitchStale_ makes the next render configure the rate unit afresh.
    dropped.swap(buffers_);
    state_ = State::stopped;
    scheduledEnd_ = 0;
    readPos_ = 0;
    outPos_ = 0;
    heardPos_ = 0;
    segments_.clear();
    pitchStale_ = true;
  }
  for (auto& s : dropped) {
    if (s.done) s.done();
  }
}

bool PlayerNode::isPlaying() const {
  std::lock_guard lock(mutex_);
  return state_ == State::playing;
}

bool PlayerNode::hasSound() const {
  std::lock_guard lock(mutex_);
  return state_ == State::playing && !buffers_.empty();
}

std::optional<AudioTime> PlayerNode::lastRenderTime() const {
  std::lock_guard lock(mutex_);
  if (clock_ == nullptr || pitch_ == nullptr || !clock_->running.load()) return std::nullopt;
  return AudioTime{static_cast<std::int64_t>(clock_->played.load()), outputRate_};
}

std::optional<AudioTime> PlayerNode::playerTime(const AudioTime& nodeTime) const {
  std::lock_guard lock(mutex_);
  if (state_ == State::stopped || pitch_ == nullptr || nodeTime.sampleTime < 0) return std::nullopt;
  const double pos = positionAtLocked(static_cast<std::uint64_t>(nodeTime.sampleTime));
  return AudioTime{static_cast<std::int64_t>(std::floor(pos)), format_.sampleRate};
}

void PlayerNode::attach(std::shared_ptr<const EngineClock> clock, std::shared_ptr<TimePitch> pitch,
                        const AudioFormat& format, double outputRate) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
  pitch_ = std::move(pitch);
  format_ = format;
  outputRate_ = outputRate;
  pitchStale_ = true;
}

void PlayerNode::render(float* out, std::size_t frames, std::uint64_t frameStart) {
  std::lock_guard lock(mutex_);
  const Segment idle{frameStart, frameStart + frames, outPos_, outPos_};
  if (state_ != State::playing || pitch_ == nullptr) {
    std::fill(out, out + frames, 0.0f);
    // While paused, a flat segment is recorded so that frames rendered now map to the unchanged
    // position. Stopped records none.
    if (state_ == State::paused) pushSegmentLocked(idle);
    return;
  }
  if (pitchStale_) {
    pitch_->configure(format_.sampleRate, outputRate_);
    pitchStale_ = false;
  } else if (pitch_->needsRestart()) {
    // Whatever the rate unit still holds was read but not heard: read it again at the new rate.
    readPos_ = static_cast<std::int64_t>(std::floor(outPos_));
    pitch_->restart();
  }
  const double advance = pitch_->process(out, frames, [this](float* dst, std::size_t n) { pullLocked(dst, n); });
  // The cap keeps the position from passing what has actually been read.
  outPos_ = std::min(outPos_ + advance, static_cast<double>(readPos_));
  // For example, a segment covering frames 1000 to 1512 and positions 200 to 456 later maps frame
  // 1256 to 328.
  pushSegmentLocked({frameStart, frameStart + frames, idle.posStart, outPos_});
}

std::vector<PlayerNode::Completion> PlayerNode::advanceHeard(std::uint64_t played) {
  std::vector<Completion> due;
  std::lock_guard lock(mutex_);
  if (state_ == State::stopped) return due;
  // heardPos_ only moves forward. A buffer is released once its end is at or before it, and its
  // completion goes back to run outside the lock.
  heardPos_ = std::max(heardPos_, positionAtLocked(played));
  while (!buffers_.empty() && static_cast<double>(buffers_.front().end()) <= heardPos_) {
    if (buffers_.front().done) due.push_back(std::move(buffers_.front().done));
    buffers_.pop_front();
  }
  // Keep the segment that holds `played`; earlier ones are history nobody asks for.
  while (segments_.size() > 1 && segments_[1].frameStart <= played) segments_.pop_front();
  return due;
}

void PlayerNode::pullLocked(float* out, std::size_t count) {
  std::size_t i = 0;
  auto it = buffers_.begin();
  while (i < count) {
    const std::int64_t pos = readPos_ + static_cast<std::int64_t>(i);
    while (it != buffers_.end() && it->end() <= pos) ++it;
    if (it == buffers_.end()) {
      std::fill(out + i, out + count, 0.0f);
      break;
    }
    const std::size_t left = count - i;
    if (pos < it->start) {
      const std::size_t gap = std::min<std::size_t>(left, static_cast<std::size_t>(it->start - pos));
      std::fill(out + i, out + i + gap, 0.0f);
      i += gap;
      continue;
    }
    const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(it->end() - pos));
    std::memcpy(out + i, it->samples.data() + (pos - it->start), n * sizeof(float));
    i += n;
  }
  readPos_ += static_cast<std::int64_t>(count);
}

double PlayerNode::positionAtLocked(std::uint64_t frame) const {
  // With no segments (after stop, or before a render), the position falls back to heardPos_. A
  // frame before the first kept segment gives that segment's start, and one past the last gives
  // its end.
  if (segments_.empty()) return heardPos_;
  if (frame <= segments_.front().frameStart) return segments_.front().posStart;
  for (const auto& s : segments_) {
    if (frame < s.frameEnd) {
      const double span = static_cast<double>(s.frameEnd - s.frameStart);
      const double into = static_cast<double>(frame - s.frameStart);
      return s.posStart + (s.posEnd - s.posStart) * into / span;
    }
  }
  return segments_.back().posEnd;
}

void PlayerNode::pushSegmentLocked(const Segment& segment) {
  segments_.push_back(segment);
  // History is bounded: once 512 segments are kept, the oldest is dropped first.
  if (segments_.size() > kMaxSegments) segments_.pop_front();
}

}  // namespace orvak::audio
