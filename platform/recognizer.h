// On-device speech recognition: one loaded model, any number of utterances after each other.
// An utterance is a `RecognitionSession`: fed 16 kHz mono audio as it is heard, it gives back
// partial results (the words so far, each replacing the last) and, at the end, the final text.
//
// The phrases a recogniser is made with are the ones it should prefer: the voice commands. How
// far it can prefer them depends on the engine (pocketsphinx: a grammar search of the phrases runs
// beside general dictation; platform/linux/pocketsphinx_recognizer.h). The page being read is its
// context: a word to define, a note or a question is most often made of the page's own words.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio_device.h"

namespace orvak::platform {

struct RecognizerError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct RecognitionResult {
  std::string text;
  bool isFinal = false;
  // The speech fitted none of the phrases the recogniser was made with: the text is dictation.
  bool outsideGrammar = false;
  // The probability that acting on the text does what the speaker asked (final results): for a
  // command phrase, that this phrase was said; for a command's lead and its words, that the lead
  // was said and its words are right (a word to define exactly, a note's within a quarter of them,
  // a topic or question by its kind); for dictation, that the words are taken as what was said
  // closely enough. A recogniser measures this on what it hears (for pocketsphinx, on the spoken
  // corpus of tests/fixtures/voice), so one threshold means the same for every recogniser: of
  // results at 0.8, about four in five are right.
  double confidence = 1;
  bool operator==(const RecognitionResult&) const = default;
};

// One utterance. Used from one thread at a time.
class RecognitionSession {
 public:
  virtual ~RecognitionSession() = default;
  // Adds samples in the recogniser's format; returns the results that became available.
  virtual std::vector<RecognitionResult> feed(std::span<const float> samples) = 0;
  // Ends the input; returns the remaining results, the final ones last. Feeding afterwards does
  // nothing.
  virtual std::vector<RecognitionResult> finish() = 0;
};

// The text being read, given to the recogniser as it changes. `near` is the part being heard now
// (a few paragraphs around it), taken first; `page` the whole of it.
struct RecognitionContext {
  std::string near;
  std::string page;
  bool operator==(const RecognitionContext&) const = default;
};

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // The audio it wants: mono at its rate.
  virtual AudioFormat format() const = 0;
  // Starts an utterance; throws RecognizerError when it cannot.
  virtual std::unique_ptr<RecognitionSession> begin() = 0;
  // What is being read now. Any thread; returns at once: the context is made ready off the
  // caller's thread and used by the utterances that begin once it is. The same page given again
  // is kept as it was made, wherever in it the read has moved. A recogniser without use for it
  // ignores it.
  virtual void setContext(RecognitionContext context) { (void)context; }
};

}  // namespace orvak::platform
