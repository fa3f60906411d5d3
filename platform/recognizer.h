// On-device speech recognition: one loaded model, any number of utterances after each other.
// An utterance is a `RecognitionSession`: fed 16 kHz mono audio as it is heard, it gives back
// partial results (the words so far, each replacing the last) and, at the end, the final text.
//
// The phrases a recogniser is made with are the ones it should prefer: the voice commands. How
// far it can prefer them depends on the engine (pocketsphinx: a grammar search of the phrases runs
// beside general dictation; platform/linux/pocketsphinx_recognizer.h).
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
  // How sure the engine is that the text is what was said, from 0 to 1 (final results).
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

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  // The audio it wants: mono at its rate.
  virtual AudioFormat format() const = 0;
  // Starts an utterance; throws RecognizerError when it cannot.
  virtual std::unique_ptr<RecognitionSession> begin() = 0;
};

}  // namespace orvak::platform
