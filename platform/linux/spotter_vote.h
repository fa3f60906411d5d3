// Whether a keyphrase spotter bears out the command phrase the grammar chose. The grammar puts
// every utterance on its nearest phrase, so a short command is often taken for another ("stop"
// heard as "pause") or a sentence for a command; the spotter weighs the same phrase against a free
// loop of phones instead, where a phrase the speech does not hold falls well behind.
#pragma once

#include <optional>

namespace orvak::platform {

// Where the spotter found a phrase standing out most: its margin over the phone loop in the
// same frames (pocketsphinx's acoustic score units) and how many frames that took.
struct PhraseSpot {
  int margin = 0;
  int frames = 0;
};

// Whether the grammar's phrase, fitting the speech at `fit` (see the recogniser's `Fit`), may be
// acted on given where the spotter found it (`spot`; nothing when the phrase was not spotted).
bool spotterBearsOut(const std::optional<PhraseSpot>& spot, double fit);

}  // namespace orvak::platform
