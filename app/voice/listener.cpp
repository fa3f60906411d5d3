/*
 * Turns microphone chunks into voice-activity events and utterance audio. The input's callback
 * copies each chunk and hops to the listener queue, where `receive` runs the echo canceller when
 * its rate matches the format. `ingest` then mixes in any injected file and either hands the chunk
 * to `onAudio` or keeps it as pre-roll. It also cuts the hard-suppressed signal into 10 ms frames
 * whose level and voicing go to `step`, which tracks the noise floor and decides onset and end.
 * Nothing is framed until `start` has set `format_`, and the render tap installed there feeds the
 * same `playback_` that each frame consults.
 */
#include "app/voice/listener.h"

#include <algorithm>
#include <cmath>

#include "app/audio/audio_graph.h"
#include "app/audio/audio_route.h"
#include "app/audio/resampler.h"
#include "core/base/log.h"
#include "platform/audio_file.h"

namespace orvak {

namespace {
// The length of one history entry in `recent_`, used by `step` to back-date an onset.
constexpr std::uint64_t kFrameNs = 10'000'000;
// Frames of voiced history, and how many of the latest must be voiced to start speech: more while
// the program's own speech is heard.
constexpr std::size_t kWindow = 4;
constexpr std::size_t kVoicedToStart = 3;
// `recent_` is capped at this, so it always holds enough entries for the larger window.
constexpr std::size_t kWindowOverPlayback = 8;
constexpr std::size_t kVoicedToStartOverPlayback = 6;

// Milliseconds from `earlier` to `later`, clamped to 0 when they are out of order instead of
// wrapping the unsigned difference.
double ms(std::uint64_t later, std::uint64_t earlier) {
  return later >= earlier ? static_cast<double>(later - earlier) / 1e6 : 0.0;
}
}  // namespace

std::shared_ptr<Listener> Listener::make(Wiring wiring) { return make(std::move(wiring), Config{}); }

std::shared_ptr<Listener> Listener::make(Wiring wiring, Config config) {
  // Plain `new` because the constructor is private; the shared owner is what `weak_from_this` in
  // start and the queued calls rely on.
  return std::shared_ptr<Listener>(new Listener(std::move(wiring), config));
}

Listener::Listener(Wiring wiring, Config config)
    : config_(config),
      input_(std::move(wiring.input)),
      graph_(std::move(wiring.graph)),
      makeCanceller_(std::move(wiring.makeCanceller)),
      log_(std::move(wiring.log)),
      queue_(dispatch::makeQueue("orvak.listener")) {
  // A null log falls back to the text log, so `log_` is called below without a check.
  if (!log_) log_ = [](const std::string& line) { Log::write(line); };
}

Listener::~Listener() {
  // The input's thread must stop calling back before anything it reaches goes away.
  if (input_) input_->close();
  // Clears the tap only if `start` installed one; the tap holds `playback_`, the canceller and the
  // resampler by shared pointer.
  if (tapped_) graph_->engine().setRenderTap({});
}

std::optional<audio::AudioFormat> Listener::format() const {
  std::lock_guard lock(mutex_);
  // `format_` is written on the caller's thread and read on the queue, hence the lock.
  return format_;
}

std::optional<std::string> Listener::start() {
  // A second `start` while running leaves the open input and tap as they are and reports success.
  if (running_.load()) return std::nullopt;
  if (!input_) return std::string("microphone: no input");
  std::weak_ptr<Listener> weak = weak_from_this();
  platform::AudioFormat hardware;
  try {
    // The input's thread only copies and hops, and never holds the listener: holding its last
    // reference, it would end the listener there, and closing the input from the input's own
    // thread cannot join that thread.
    hardware = input_->open([weak, queue = queue_](std::span<const float> samples, std::uint64_t hostNs) {
      // The span is only valid during the callback, so the samples are copied into the closure
      // before the hop.
      queue->async([weak, chunk = std::vector<float>(samples.begin(), samples.end()), hostNs]() mutable {
        if (auto self = weak.lock()) self->receive(std::move(chunk), hostNs);
      });
    });
  } catch (const platform::AudioInputError& e) {
    // The input did not open: `running_` stays false and no tap or canceller is set up, so a later
    // `start` tries again.
    return std::string("microphone: ") + e.what();
  }

  // Three ways to go on without cancellation, each with one log line: a graph but no factory, a
  // factory that throws, or no graph.
  std::shared_ptr<platform::EchoCanceller> canceller;
  if (graph_ && !makeCanceller_) {
    log_("listener: no echo cancellation, listening without it: no canceller");
  } else if (graph_) {
    try {
      canceller = makeCanceller_(hardware.sampleRate);
    } catch (const platform::EchoCancellerError& e) {
      log_(std::string("listener: no echo cancellation, listening without it: ") + e.what());
    }
  } else {
    log_("listener: no echo cancellation, listening without it: no output to cancel");
  }
  if (graph_) {
    // The far end arrives at the engine's rate on its render thread; the resampler lives there.
    auto resampler = canceller ? std::make_shared<audio::Resampler>(audio::AudioEngine::kOutputFormat.sampleRate,
                                                                    hardware.sampleRate)
                               : nullptr;
    // The tap feeds every rendered block to `playback_` whether or not there is a canceller, so
    // the over-playback test in `ingest` works without cancellation too. The canceller gets the
    // block converted from the engine's output rate to the microphone's rate, and the resampler
    // exists only when the canceller does.
    graph_->engine().setRenderTap([canceller, resampler, playback = playback_](std::span<const float> mono,
                                                                             std::uint64_t heardNs) {
      playback->played(mono, heardNs);
      if (canceller) canceller->render(resampler->process(mono), heardNs);
    });
    // Tells the destructor to clear the tap.
    tapped_ = true;
  }
  voiceProcessing_.store(canceller != nullptr);
  log_(std::string("listener: vp=") + (canceller ? "true" : "false") + " input format " + hardware.describe());
  {
    std::lock_guard lock(mutex_);
    // Until this is set, `ingest` returns early, so chunks that arrive between opening the input
    // and here are dropped.
    format_ = audio::AudioFormat::mono(hardware.sampleRate);
    canceller_ = std::move(canceller);
  }
  running_.store(true);
  if (graph_) graph_->setMicAttached(true);
  return std::nullopt;
}

void Listener::stop() {
  if (input_) input_->close();
  running_.store(false);
  // An empty synchronous block waits for every chunk already queued. It is skipped on the queue
  // itself, where waiting on its own work could not return.
  if (!queue_->isCurrent()) queue_->sync([] {});
}

void Listener::reconnect() {
  if (!running_.load() || !input_) return;
  const auto hardware = input_->reopen();
  // Nothing back, zero channels or a rate that is not positive (the negated comparison also
  // catches NaN) leaves `format_` and the detection state as they were.
  if (!hardware || hardware->channels == 0 || !(hardware->sampleRate > 0)) {
    log_("listener: no mic input after the device change");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    format_ = audio::AudioFormat::mono(hardware->sampleRate);
  }
  std::weak_ptr<Listener> weak = weak_from_this();
  // Detection state lives on the queue, so the reset hops there; chunks queued before it are still
  // processed first.
  queue_->async([weak] {
    if (auto self = weak.lock()) self->resetVAD();
  });
  log_("listener: reconnected, input " + hardware->describe());
}

void Listener::heardPlayback(std::span<const float> mono, std::uint64_t heardNs) { playback_->played(mono, heardNs); }

// Forgets the partial frame, the pre-roll, the voicing history and `recent_`, so old-device
// samples are never framed with new ones. An utterance in progress is dropped without an end
// event, and `floorDb_` is kept.
void Listener::resetVAD() {
  inSpeech_ = false;
  recent_.clear();
  if (voicing_) voicing_->reset();
  preRoll_.clear();
  preRollFrames_ = 0;
  frameRemainder_.clear();
}

// Push-to-talk hands over the pre-roll at once, so speech just before the press is kept. `ptt_`
// then sends every later chunk to `onAudio` and makes `step` return before detecting. A detected
// utterance in progress is abandoned without an end event.
void Listener::beginPTT() {
  std::weak_ptr<Listener> weak = weak_from_this();
  queue_->async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->inSpeech_ = false;
    self->recent_.clear();
    self->ptt_ = true;
    auto held = std::move(self->preRoll_);
    // Puts the moved-from deque into a known empty state before it is reused.
    self->preRoll_.clear();
    self->preRollFrames_ = 0;
    for (const auto& buffer : held) {
      if (self->onAudio) self->onAudio(buffer);
    }
  });
}

void Listener::endPTT() {
  std::weak_ptr<Listener> weak = weak_from_this();
  queue_->async([weak] {
    if (auto self = weak.lock()) {
      self->ptt_ = false;
      // Detection starts again from empty history after release.
      self->recent_.clear();
    }
  });
}

void Listener::setVadEnabled(bool enabled) {
  std::weak_ptr<Listener> weak = weak_from_this();
  // Queued rather than set directly, so chunks already received are judged under the old setting.
  queue_->async([weak, enabled] {
    if (auto self = weak.lock()) self->vadEnabled_ = enabled;
  });
}

void Listener::receive(std::vector<float> samples, std::uint64_t hostNs) {
  std::shared_ptr<platform::EchoCanceller> canceller;
  std::optional<audio::AudioFormat> format;
  {
    // Both are copied under the lock, so a `start` or `reconnect` on another thread cannot change
    // them in the middle of a chunk.
    std::lock_guard lock(mutex_);
    canceller = canceller_;
    format = format_;
  }
  std::vector<float> suppressed;
  // Cancellation runs only while the canceller's rate still equals the format's, which `reconnect`
  // can change without a new canceller. Otherwise `suppressed` stays empty and `ingest` judges the
  // raw chunk.
  if (canceller && format && canceller->sampleRate() == format->sampleRate && !samples.empty()) {
    suppressed.resize(samples.size());
    canceller->captureAndSuppress(samples, suppressed, hostNs);
    // Updated only when the canceller ran; it starts true, so without cancellation nothing over
    // playback is held back.
    echoKnown_ = canceller->adapted();
  }
  ingest(std::move(samples), hostNs, std::move(suppressed));
}

void Listener::ingest(std::vector<float> samples, std::uint64_t hostNs, std::vector<float> suppressed) {
  // Any length mismatch, including the empty default, makes the detector use the raw chunk.
  if (suppressed.size() != samples.size()) suppressed = samples;
  const auto format = this->format();
  if (!format) return;
  const double rate = format->sampleRate;

  if (!inject_.empty()) {
    // Fires for the chunk holding the injected file's first loud sample, timed from the chunk's
    // host time plus that sample's offset. For example, lead 4,800 with `injectPos_` 4,410 at 48
    // kHz gives hostNs plus 390/48,000 s, about 8.1 ms.
    if (injectLead_ >= injectPos_ && injectLead_ < injectPos_ + samples.size() && onInjectStart) {
      onInjectStart(hostNs + static_cast<std::uint64_t>(static_cast<double>(injectLead_ - injectPos_) / rate * 1e9));
    }
    // Only the first n samples get the file mixed in. Both the raw and the suppressed signal carry
    // it, so the file is detected and also handed on.
    const std::size_t n = std::min(samples.size(), inject_.size() - injectPos_);
    for (std::size_t i = 0; i < n; ++i) {
      samples[i] += inject_[injectPos_ + i];
      suppressed[i] += inject_[injectPos_ + i];
    }
    injectPos_ += n;
    if (injectPos_ >= inject_.size()) {
      inject_.clear();
      injectPos_ = 0;
    }
  }

  // 480 samples at 48 kHz, 441 at 44.1 kHz. A rate below 100 Hz gives 0, and the chunk goes no
  // further than injection.
  const auto frameLength = static_cast<std::size_t>(rate / 100);
  if (frameLength == 0) return;
  // Re-anchored to the chunk's time only when no partial frame is carried over; otherwise it keeps
  // advancing by `frameNs`, so frame times stay continuous across chunks.
  if (frameRemainder_.empty()) frameStartNs_ = hostNs;
  frameRemainder_.insert(frameRemainder_.end(), suppressed.begin(), suppressed.end());

  // The raw chunk, not the hard-suppressed copy, is what `onAudio` and the pre-roll receive.
  audio::PcmBuffer buffer{*format, std::move(samples)};
  if (inSpeech_ || ptt_) {
    if (onAudio) onAudio(buffer);
  } else {
    preRollFrames_ += buffer.frameLength();
    preRoll_.push_back(std::move(buffer));
    // The limit is in sample frames: 350 ms at 48 kHz is 16,800. The oldest buffers go while over
    // it, but the newest is always kept, even when it alone exceeds the limit.
    const auto limit = static_cast<std::size_t>(rate * config_.preRollMs / 1000);
    while (preRollFrames_ > limit && preRoll_.size() >= 2) {
      preRollFrames_ -= preRoll_.front().frameLength();
      preRoll_.pop_front();
    }
  }

  std::size_t at = 0;
  // For example, 441 samples at 44.1 kHz give 10,000,000 ns.
  const auto frameNs = static_cast<std::uint64_t>(static_cast<double>(frameLength) * 1e9 / rate);
  // Built lazily at the first chunk's rate of at least 8 kHz; without it every frame has voicing
  // 1.
  if (!voicing_ && rate >= 8000) voicing_.emplace(rate);
  const auto tailNs = static_cast<std::uint64_t>(config_.playbackTailMs * 1e6);
  while (frameRemainder_.size() - at >= frameLength) {
    const std::uint64_t t = frameStartNs_;
    double sum = 0;
    for (std::size_t i = 0; i < frameLength; ++i) {
      const double v = frameRemainder_[at + i];
      sum += v * v;
    }
    const std::span<const float> frame(frameRemainder_.data() + at, frameLength);
    const float voicing = voicing_ ? voicing_->next(frame) : 1.0f;
    at += frameLength;
    frameStartNs_ += frameNs;
    // Mean square in dB full scale, floored at 1e-12 (-120 dB), so silence never reaches log of
    // zero.
    const auto level = static_cast<float>(10 * std::log10(std::max(sum / static_cast<double>(frameLength), 1e-12)));
    lastDb_.store(level);
    framesSeen_.fetch_add(1);
    // Over playback when any rendered piece louder than `playingDb` began between `tailNs` before
    // this frame and its end; with the defaults, a frame at t checks t-300 ms to t+10 ms. The
    // lower bound clamps at 0 for small host times.
    const bool overPlayback = playback_->louderThan(config_.playingDb, t > tailNs ? t - tailNs : 0, t + frameNs);
    // Before the canceller knows the echo, a voice over the program's speech cannot be told from it.
    step(level, t, overPlayback && !echoKnown_ ? 0.0f : voicing, overPlayback);
  }
  // Only whole frames are consumed; the leftover partial frame waits for the next chunk.
  frameRemainder_.erase(frameRemainder_.begin(), frameRemainder_.begin() + static_cast<std::ptrdiff_t>(at));
}

void Listener::step(float db, std::uint64_t frameNs, float voicing, bool overPlayback) {
  if (ptt_) return;
  if (!inSpeech_) {
    // Updated only outside an utterance. The floor falls fast toward quieter frames (20% per
    // frame) and rises slowly (0.33% of the gap), never above -20 dB. For example, floor -60 and a
    // frame at -40 give -59.934.
    if (db < floorDb_) {
      floorDb_ = 0.2f * db + 0.8f * floorDb_;
    } else {
      floorDb_ = std::min(floorDb_ + (db - floorDb_) * 0.0033f, -20.0f);
    }
    // With the defaults and floor -60: max(-52, -46) = -46 dB, or -36 dB over playback.
    const float bar = voicedThreshold(config_, floorDb_) + (overPlayback ? config_.overPlaybackDb : 0.0f);
    // History is recorded before the armed check, so an onset just after arming already has
    // context.
    recent_.push_back(db >= bar && voicing >= config_.minVoicing);
    if (recent_.size() > kWindowOverPlayback) recent_.pop_front();
    if (!(armed_.load() && vadEnabled_)) return;
    // The window shrinks to the history there is, so after a clear the first three frames must all
    // be voiced.
    const std::size_t window = std::min(recent_.size(), overPlayback ? kWindowOverPlayback : kWindow);
    const auto from = recent_.end() - static_cast<std::ptrdiff_t>(window);
    const auto needed = overPlayback ? kVoicedToStartOverPlayback : kVoicedToStart;
    if (static_cast<std::size_t>(std::count(from, recent_.end(), true)) < needed) return;
    const auto first = static_cast<std::size_t>(std::find(from, recent_.end(), true) - recent_.begin());
    // Back-dated to the first voiced frame in the window: when that is the oldest of four, `back`
    // is 30 ms and `start` is frameNs minus 30 ms, clamped at 0.
    const std::uint64_t back = (recent_.size() - 1 - first) * kFrameNs;
    const std::uint64_t start = frameNs > back ? frameNs - back : 0;
    inSpeech_ = true;
    speechStartNs_ = start;
    lastVoicedNs_ = frameNs;
    deliver(Event::onset(start, db, floorDb_));
    // The pre-roll goes out after the onset event, so the owner sees the onset before the audio
    // that led up to it.
    auto held = std::move(preRoll_);
    preRoll_.clear();
    preRollFrames_ = 0;
    for (const auto& buffer : held) {
      if (onAudio) onAudio(buffer);
    }
    return;
  }
  // Keep-alive needs level only, not voicing, and a lower bar: with floor -60, max(-52, -56) = -52
  // dB.
  if (db >= keepAliveThreshold(config_, floorDb_)) lastVoicedNs_ = frameNs;
  const double silence = ms(frameNs, lastVoicedNs_);
  const double length = ms(frameNs, speechStartNs_);
  // Ends after `hangMs` without a keep-alive frame, or at `maxUtteranceMs` from the back-dated
  // start. The length runs only to the last voiced frame, so the trailing hang cannot lift a blip
  // above `minSpeechMs`.
  if (silence >= config_.hangMs || length >= config_.maxUtteranceMs) {
    inSpeech_ = false;
    recent_.clear();
    const double speechMs = ms(lastVoicedNs_, speechStartNs_);
    deliver(speechMs < config_.minSpeechMs ? Event::tooShort(frameNs, speechMs) : Event::end(frameNs, speechMs));
  }
}

float Listener::voicedThreshold(const Config& config, float floorDb) {
  return std::max(config.absFloorDb, floorDb + config.onsetDb);
}

float Listener::keepAliveThreshold(const Config& config, float floorDb) {
  return std::max(floorDb + config.releaseDb, config.absFloorDb - 4);
}

void Listener::deliver(const Event& event) {
  if (onEvent) onEvent(event);
}

bool Listener::injectFile(const std::filesystem::path& file, float peakDb) {
  const auto format = this->format();
  if (!format) return false;
  std::vector<float> samples;
  try {
    const auto clip = platform::readAudioFile(file);
    samples = audio::Resampler::convert(clip.samples, clip.sampleRate, format->sampleRate);
  } catch (const std::exception& e) {
    log_(std::string("inject failed: ") + e.what());
    return false;
  }
  // An empty file keeps peak 1; a silent one divides by 1e-6 instead of zero. For example, peakDb
  // -6 and a file peak of 0.25 give a gain of 0.501/0.25, about 2.0.
  float peak = 1;
  if (!samples.empty()) {
    peak = 0;
    for (float v : samples) peak = std::max(peak, std::abs(v));
  }
  const float gain = std::pow(10.0f, peakDb / 20) / (peak <= 1e-6f ? 1e-6f : peak);
  for (float& v : samples) v *= gain;
  // The lead is the first sample within 22 dB of the new peak, which is the start `onInjectStart`
  // reports; when none is found it is 0.
  const float loud = std::pow(10.0f, (peakDb - 22) / 20);
  const auto it = std::find_if(samples.begin(), samples.end(), [loud](float v) { return std::abs(v) >= loud; });
  const std::size_t lead = it == samples.end() ? 0 : static_cast<std::size_t>(it - samples.begin());
  std::weak_ptr<Listener> weak = weak_from_this();
  // A newer injection replaces one still being mixed in.
  queue_->async([weak, samples = std::move(samples), lead]() mutable {
    if (auto self = weak.lock()) {
      self->inject_ = std::move(samples);
      self->injectPos_ = 0;
      self->injectLead_ = lead;
    }
  });
  return true;
}

std::string Listener::outputDeviceName(platform::AudioHardware& hardware) {
  const auto output = AudioRoute::output(hardware);
  if (!output || output->name.empty()) return "?";
  return output->name;
}

}  // namespace orvak
