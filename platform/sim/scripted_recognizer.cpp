/*
 * Hands each new recognition session the next queued script and a fresh slot in a shared log, and
 * lets the session release that script's results as its audio piles up. The recogniser and its
 * sessions share the log and its mutex through shared pointers, so a session keeps recording its
 * sample count and finished flag wherever it lives. The queue of scripts and the list of contexts
 * sit under the recogniser's own mutex instead. Each scripted result comes out once, in script
 * order, from `feed` or at `finish`.
 */
#include "platform/sim/scripted_recognizer.h"

#include <limits>

namespace orvak::platform {

namespace {

class ScriptedSession final : public RecognitionSession {
 public:
  ScriptedSession(RecognitionScript script, double rate, std::shared_ptr<std::mutex> mutex,
                  std::shared_ptr<std::vector<ScriptedUtterance>> log, std::size_t index)
      : script_(std::move(script)), rate_(rate), mutex_(std::move(mutex)), log_(std::move(log)), index_(index) {}

  std::vector<RecognitionResult> feed(std::span<const float> samples) override {
    if (finished_) return {};
    heard_ += samples.size();
    {
      std::lock_guard lock(*mutex_);
      (*log_)[index_].samples = heard_;
    }
    // Seconds heard are all samples so far over the rate: 24000 samples at 16000 Hz give 1.5,
    // which releases every result placed at or before 1.5 s.
    return due(static_cast<double>(heard_) / rate_);
  }

  std::vector<RecognitionResult> finish() override {
    if (finished_) return {};
    finished_ = true;
    {
      std::lock_guard lock(*mutex_);
      (*log_)[index_].finished = true;
    }
    // Infinity makes every result not yet released due, whatever its time.
    return due(std::numeric_limits<double>::infinity());
  }

 private:
  std::vector<RecognitionResult> due(double seconds) {
    std::vector<RecognitionResult> out;
    // Stops at the first entry later than `seconds`, so an entry listed after a later-timed one
    // waits for that one.
    while (next_ < script_.size() && script_[next_].atSeconds <= seconds) {
      out.push_back({script_[next_].text, script_[next_].isFinal, false, script_[next_].confidence});
      ++next_;
    }
    return out;
  }

  RecognitionScript script_;
  double rate_;
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<std::vector<ScriptedUtterance>> log_;
  std::size_t index_;
  std::size_t next_ = 0;
  std::size_t heard_ = 0;
  bool finished_ = false;
};

}  // namespace

ScriptedRecognizer::ScriptedRecognizer(std::vector<RecognitionScript> scripts, AudioFormat format)
    : format_(format), scripts_(scripts.begin(), scripts.end()) {}

std::unique_ptr<RecognitionSession> ScriptedRecognizer::begin() {
  std::lock_guard lock(mutex_);
  RecognitionScript script;
  // With no scripts left the session gets an empty script and yields nothing, but still logs what
  // it is fed.
  if (!scripts_.empty()) {
    script = std::move(scripts_.front());
    scripts_.pop_front();
  }
  std::size_t index = 0;
  {
    std::lock_guard logLock(*logMutex_);
    utterances_->push_back({});
    index = utterances_->size() - 1;
  }
  // A sample rate of zero or below falls back to 16000, so the division in `feed` always has a
  // positive divisor.
  return std::make_unique<ScriptedSession>(std::move(script), format_.sampleRate > 0 ? format_.sampleRate : 16000,
                                           logMutex_, utterances_, index);
}

std::vector<ScriptedUtterance> ScriptedRecognizer::utterances() const {
  std::lock_guard lock(*logMutex_);
  return *utterances_;
}

void ScriptedRecognizer::setContext(RecognitionContext context) {
  std::lock_guard lock(mutex_);
  contexts_.push_back(std::move(context));
}

std::vector<RecognitionContext> ScriptedRecognizer::contexts() const {
  std::lock_guard lock(mutex_);
  return contexts_;
}

}  // namespace orvak::platform
