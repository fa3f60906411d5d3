// The system synthesizer of Linux desktops, espeak-ng, in synchronous mode.
#pragma once

#include <memory>

#include "platform/synth.h"

namespace orvak::platform {

// espeak-ng keeps its state in the library, so every synthesizer this returns shares it: one
// utterance at a time in the whole process.
std::shared_ptr<Synth> makeEspeakSynth();

}  // namespace orvak::platform
