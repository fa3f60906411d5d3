// The on-device voice's pronunciation of a word in the recogniser's phones. The recogniser's
// dictionary lacks many words a page holds (names, rare and new words: "fresnel", "skerry"), and a
// word it cannot say it can never hear; espeak-ng, which reads the page aloud, says every word.
#pragma once

#include <string>
#include <string_view>

namespace orvak::platform {

// espeak-ng's phoneme mnemonics for an English word (`espeak-ng -v en-us -q -x`: "h'A@b3") in the
// ARPAbet phones of pocketsphinx's en-us model ("HH AA R B ER"), space-separated; stress and
// syllable marks dropped. Empty when nothing in it is a phone, or when a sound in it is one this
// mapping does not know (the word said without it would be another word).
std::string arpabetFromEspeak(std::string_view mnemonics);

}  // namespace orvak::platform
