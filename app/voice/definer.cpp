/*
 * Speaks a text through a SpeechEngine and plays the sound on the audio graph. A run is begin, add
 * per sentence, then end with any tail, or say for a whole text at once. gen_ tags the run's sink,
 * and engine reports and clip callbacks come back on the main queue checked against it, so after
 * cancel or a new begin the old run's reports are dropped. Sound for one sentence gathers until
 * the sentence changes or the engine finishes, then is resampled to kClipRate and queued as one
 * clip. done runs once the run has ended, the engine is finished and every queued clip has played.
 */
#include "app/voice/definer.h"

#include <cmath>

#include "app/audio/audio_graph.h"
#include "core/base/dispatch.h"
#include "core/speech/sentence_splitter.h"
#include "core/speech/speech_text.h"
#include "core/text/text.h"

namespace orvak {

// The engine's sink for one run. It only copies what the engine reports and hands it to the
// main queue tagged with its run; the definer drops whatever belongs to a run that is over.
class Definer::RunSink final : public SpeechSink {
 public:
  RunSink(std::weak_ptr<Definer> owner, std::uint64_t run) : owner_(std::move(owner)), run_(run) {}

  void ttsConnected(bool) override {}
  void ttsRequestSent(int) override {}
  void ttsWords(std::vector<WordTiming>, std::optional<int>) override {}
  // The samples are moved into the closure; if the Definer no longer exists when the main queue
  // runs it, the lock fails and they are dropped.
  void ttsAudio(std::vector<float> samples, double sampleRate, std::optional<int> sentence) override {
    dispatch::main().async([owner = owner_, run = run_, samples = std::move(samples), sampleRate, sentence]() mutable {
      if (auto d = owner.lock()) d->audio(run, std::move(samples), sampleRate, sentence);
    });
  }
  // Finishing and an error both close the run the same way.
  void ttsFinished() override { ended(); }
  void ttsError(const std::string&) override { ended(); }

 private:
  void ended() {
    dispatch::main().async([owner = owner_, run = run_] {
      if (auto d = owner.lock()) d->engineDone(run);
    });
  }

  std::weak_ptr<Definer> owner_;
  std::uint64_t run_;
};

std::shared_ptr<Definer> Definer::make(std::shared_ptr<AudioGraph> graph) {
  return std::shared_ptr<Definer>(new Definer(std::move(graph)));
}

Definer::Definer(std::shared_ptr<AudioGraph> graph) : graph_(std::move(graph)) {}

Definer::~Definer() {
  if (engine_) engine_->detach(sink_.get());
}

// engine must be non-null, since it is used directly. Calling cancel first raises gen_, so the new
// sink carries a fresh run number.
void Definer::begin(std::shared_ptr<SpeechEngine> engine, std::vector<Pronunciation> pronunciations) {
  cancel();
  pronunciations_ = std::move(pronunciations);
  sent_ = 0;
  held_.reset();
  cur_.reset();
  curSamples_.clear();
  scheduled_ = played_ = 0;
  receiving_ = true;
  ended_ = false;
  done_ = nullptr;
  firstSoundAt_.reset();

  sink_ = std::make_shared<RunSink>(weak_from_this(), gen_);
  engine_ = std::move(engine);
  engine_->setSink(sink_);
  engine_->prepare();

  // The graph is started at its own rate, or at 24000 when it reports none; the mixer is set to
  // full volume only when the graph was not already running, so a running graph keeps its volume.
  const bool wasRunning = graph_->engine().isRunning();
  const double rate = graph_->sampleRate();
  graph_->ensure(rate > 0 ? rate : 24000);
  if (!wasRunning) graph_->engine().mainMixer().setOutputVolume(1.0f);
}

void Definer::add(const std::string& sentence) {
  if (!engine_) return;
  if (text::trim(sentence, text::TrimSet::whitespacesAndNewlines).empty()) return;
  // One sentence is always held back, so the last can later be sent with the last flag: add A then
  // add B sends A as 0 and holds B, and end("") then sends B as 1 with last set.
  if (held_) {
    engine_->send(SpeechText::spoken(*held_, pronunciations_), sent_, false);
    ++sent_;
  }
  held_ = sentence;
}

void Definer::push(const std::string& text, bool last) {
  if (engine_) engine_->send(SpeechText::spoken(text, pronunciations_), sent_, last);
  ++sent_;
}

void Definer::end(const std::string& tail, std::function<void()> done) {
  if (!engine_) {
    if (done) done();
    return;
  }
  done_ = std::move(done);
  ended_ = true;
  const auto parts = sentences(tail);
  if (held_) {
    push(*held_, parts.empty());
    held_.reset();
  }
  for (std::size_t i = 0; i < parts.size(); ++i) push(parts[i], i + 1 == parts.size());
  // With nothing sent the engine has nothing to finish, so the run is closed here and check can
  // call done at once.
  if (sent_ == 0) {
    receiving_ = false;
    engine_.reset();
    check();
  }
}

void Definer::say(const std::string& text, std::shared_ptr<SpeechEngine> engine,
                  std::vector<Pronunciation> pronunciations, std::function<void()> done) {
  begin(std::move(engine), std::move(pronunciations));
  for (const auto& s : sentences(text)) add(s);
  end("", std::move(done));
}

void Definer::cancel() {
  ++gen_;
  done_ = nullptr;
  if (engine_) {
    // Only while this run still owns the engine: an engine that has since gone to someone else
    // is theirs to keep.
    engine_->detach(sink_.get());
    engine_.reset();
  }
  receiving_ = false;
  if (graph_->engine().isRunning()) graph_->stopClips();
}

// A new sentence index, or samples carrying no index, flush what has gathered first; each clip so
// holds one sentence, and each unindexed chunk becomes a clip of its own.
void Definer::audio(std::uint64_t run, std::vector<float> samples, double rate, std::optional<int> sentence) {
  if (run != gen_ || !engine_) return;
  rate_ = rate;
  if (!curSamples_.empty() && (!sentence || sentence != cur_)) flush();
  cur_ = sentence;
  curSamples_.insert(curSamples_.end(), samples.begin(), samples.end());
}

void Definer::engineDone(std::uint64_t run) {
  if (run != gen_ || !engine_) return;
  flush();
  receiving_ = false;
  engine_.reset();
  check();
}

// scheduled_ counts queued clips, and a clip's played callback raises played_ only while gen_ is
// still the run that queued it.
void Definer::flush() {
  if (curSamples_.empty()) return;
  ++scheduled_;
  if (!firstSoundAt_) firstSoundAt_ = dispatch::monotonicNanos();
  auto clip = resample(curSamples_, rate_, kClipRate);
  curSamples_.clear();
  graph_->queueClip(std::move(clip), [weak = weak_from_this(), gen = gen_] {
    auto self = weak.lock();
    if (!self || self->gen_ != gen) return;
    ++self->played_;
    self->check();
  });
}

// done_ is moved out and cleared before it is called, so a later check, including one from inside
// done, finds nothing to call.
void Definer::check() {
  if (!ended_ || receiving_ || scheduled_ != played_ || !done_) return;
  auto done = std::move(done_);
  done_ = nullptr;
  graph_->releaseIfIdle(kIdleRelease, dispatch::main());
  done();
}

// Empty or blank text gives no sentences; pieces that are not speakable are dropped, and if none
// remain the whole trimmed text is kept as one sentence.
std::vector<std::string> Definer::sentences(std::string_view text) {
  const std::string_view trimmed = text::trim(text, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return {};
  std::vector<std::string> out;
  for (auto& piece : SentenceSplitter::split(trimmed, SentenceSplitter::kMaxSentenceChars)) {
    if (SpeechText::speakable(piece)) out.push_back(std::move(piece));
  }
  if (out.empty()) out.emplace_back(trimmed);
  return out;
}

// Linear interpolation: the output has floor(to·size/from) samples, and output i reads input
// position from·i/to. For 4 samples from 24000 to 48000 that is 8 outputs; i=3 reads position 1.5,
// halfway between samples 1 and 2, and i=7 reads 3.5, past the last pair, so it takes the last
// sample.
std::vector<float> Definer::resample(const std::vector<float>& samples, double from, double to) {
  if (!(from > 0) || !(to > 0) || from == to || samples.size() < 2) return samples;
  const double n = std::floor(to * static_cast<double>(samples.size()) / from);
  if (!(n >= 1) || n > 1e10) return {};
  const auto count = static_cast<std::size_t>(n);
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double p = from * static_cast<double>(i) / to;
    const auto k = static_cast<std::size_t>(p);
    const double f = p - static_cast<double>(k);
    if (k + 1 < samples.size()) {
      out[i] = static_cast<float>((1 - f) * samples[k] + f * samples[k + 1]);
    } else {
      out[i] = samples.back();
    }
  }
  return out;
}

}  // namespace orvak
