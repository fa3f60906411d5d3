// Turns one spoken utterance into text on this computer: prepared once (the recognition model
// loaded), then one `Session` per utterance, fed the microphone buffers the listener hands over,
// and finished (for the text) or cancelled (a blip, a cancelled hold). A session holds the live
// text, finals so far then the latest partial, so that the reply window can watch words arrive.
//
// Recognition runs on the transcriber's serial queue "orvak.transcriber"; `feed` only converts to
// the recogniser's format (on the caller's thread: the listener queue) and queues the audio. On a
// busy machine recognition can run slower than the speech it hears: once more than kMostBehindSec
// of audio waits for it, the session being fed drops the rest of its audio (and what of it still
// waits) rather than queue it, and says so (`fellBehind`): words recognised a minute after they
// were said are no command anyone still means.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/audio/pcm_buffer.h"
#include "app/audio/resampler.h"
#include "core/base/dispatch.h"
#include "platform/recognizer.h"

namespace orvak {

class Transcriber : public std::enable_shared_from_this<Transcriber> {
 public:
  // Seconds of audio that may wait for recognition before a session drops its audio.
  static constexpr double kMostBehindSec = 2;

  // Makes the recogniser, preferring `phrases`; throws (RecognizerError) when it cannot.
  using RecognizerFactory = std::function<std::shared_ptr<platform::Recognizer>(const std::vector<std::string>& phrases)>;

  // The phrases every session is biased towards, in order.
  static const std::vector<std::string>& contextualPhrases();
  // What the recogniser is made with: the contextual phrases, the plain command phrases, then the
  // leads of the commands that carry free text, each followed by " …".
  static std::vector<std::string> preferredPhrases();
  // Output frames a converter may produce from `frames` at `fromRate` into `toRate`: the integer
  // part of toRate × frames / fromRate, plus 32.
  static std::size_t converterCapacity(double fromRate, std::size_t frames, double toRate);

  // Without `makeRecognizer` the transcriber never becomes ready ("speech assets: no recogniser").
  static std::shared_ptr<Transcriber> make(RecognizerFactory makeRecognizer = {});

  class Session : public std::enable_shared_from_this<Session> {
   public:
    // One recognition result: a final one is appended to the finals and clears the partial; a
    // partial replaces the partial. Any thread.
    void update(const std::string& text, bool isFinal);
    // Finals so far followed by the latest partial.
    std::string liveText() const;
    std::string finalText() const;
    std::string volatileText() const;
    // Monotonic time of the first result that was not blank.
    std::optional<std::uint64_t> firstWordsAt() const;
    // The last final result fitted none of the recogniser's phrases: its words are dictation's.
    bool outsideGrammar() const;
    void setOutsideGrammar(bool outside);
    // How sure the recogniser was of the last final result's words, from 0 to 1.
    double confidence() const;
    void setConfidence(double confidence);
    // Recognition fell behind while it was fed: its audio was dropped, its words are none.
    bool fellBehind() const;

   private:
    friend class Transcriber;
    struct Work;
    std::shared_ptr<Work> work_;                  // what the recognition tasks hold
    std::unique_ptr<audio::Resampler> converter_;  // feeder's thread only
    mutable std::mutex lock_;
    std::string finalText_;
    std::string volatileText_;
    std::optional<std::uint64_t> firstWordsAt_;
    bool outsideGrammar_ = false;
    double confidence_ = 1;
  };

  const std::string locale = "en-US";

  // Loads the model and warms it on a moment of silence; nothing, or the error text ("speech
  // assets: …"). Without a usable audio format it fails too and stays not ready. Blocks: call it
  // off the main thread. Once ready, further calls do nothing.
  std::optional<std::string> prepare();
  bool ready() const;
  std::optional<audio::AudioFormat> analyzerFormat() const;
  std::optional<double> prepareMs() const;

  // A new session; none when not ready.
  std::shared_ptr<Session> begin();
  // Adds one microphone buffer (converted to the recogniser's format when it is in another).
  // Buffers after the session ended are ignored.
  void feed(Session& session, const audio::PcmBuffer& buffer);
  // Ends the input; `done` gets the utterance's text (the finals as delivered, trimmed) on the
  // main queue, after `outsideGrammar()` and `confidence()` have their answers. A session that was
  // already ended gives "".
  void finish(const std::shared_ptr<Session>& session, std::function<void(std::string)> done);
  // Ends the input and drops the utterance without waiting for it.
  void cancel(const std::shared_ptr<Session>& session);
  // Seconds of audio handed over and not yet recognised, over every session.
  double behindSec() const;
  // What is being read: `near` the part around what is heard now, `page` all of it. Recognition
  // expects their words (a word to define, a note, a question) from then on, once it has made
  // them ready off this thread. Any thread; kept until recognition is ready.
  void setContext(std::string near, std::string page);

 private:
  explicit Transcriber(RecognizerFactory makeRecognizer);
  void enqueue(Session& session, std::vector<float> samples);

  RecognizerFactory makeRecognizer_;
  std::shared_ptr<dispatch::Queue> queue_;
  // Samples handed to the queue and not yet recognised, for every session.
  std::shared_ptr<std::atomic<std::size_t>> waiting_ = std::make_shared<std::atomic<std::size_t>>(0);
  mutable std::mutex mutex_;
  std::shared_ptr<platform::Recognizer> recognizer_;
  std::optional<audio::AudioFormat> analyzerFormat_;
  bool ready_ = false;
  std::optional<double> prepareMs_;
  std::optional<platform::RecognitionContext> context_;
};

}  // namespace orvak
