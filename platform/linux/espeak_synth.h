// The system synthesizer of Linux desktops, espeak-ng, in synchronous mode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/synth.h"

namespace orvak::platform {

// espeak-ng keeps its state in the library, so every synthesizer this returns shares it: one
// utterance at a time in the whole process.
std::shared_ptr<Synth> makeEspeakSynth();

// How the voice says each of `words` in American English: espeak-ng's phoneme mnemonics
// ("h'A@b3"), "" where it gives none. Takes the engine a few words at a time, so a read under way
// is held up by no more than a moment.
std::vector<std::string> espeakPhonemes(const std::vector<std::string>& words);

}  // namespace orvak::platform
