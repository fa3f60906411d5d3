// Whether words heard from the microphone while the program read aloud are the read itself, come
// back from the speakers. The recogniser is bound to the command grammar and turns any fragment
// of the read into the nearest phrase it knows ("stopped" into "stop", "pass" into "pause"), so
// the transcript is compared with the words being read by how they sound, not by how they are
// spelt.
//
// Pure functions: safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvak::voice {

// A rough English sound key of one word: lower case, a common ending dropped from a longer word,
// spellings of one sound made one, vowels after the first letter and doubled letters dropped.
// "no" and "know" give "n", "stop" and "stopped" give "stp", "pause" and "pass" give "ps".
std::string soundKey(std::string_view word);

// True when the transcript's words sound like words of `spoken` (the same key; a key of one or two
// letters with the same first vowel too, a key of four or more also one letter apart) (what the program was reading
// when they were heard): all of them for a transcript of up to three words, three in four for a
// longer one. An empty transcript echoes nothing.
bool echoesSpeech(std::string_view transcript, std::string_view spoken);

}  // namespace orvak::voice
