// Other ways of saying a word than the pronunciation dictionary's. The dictionary gives most words
// one American pronunciation; a speaker who drops the "r" after a vowel or says "stop" with a
// rounded vowel fits it poorly, and the command grammar then fits the speech to another phrase.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvak::platform {

// The pronunciations of `word`, besides `phones` (the dictionary's, CMU phones without stress,
// space-separated), that a British speaker or one of our own table of variants gives it: the "r"
// after a vowel dropped ("faster" F AE S T AH, "start" S T AA T), the vowel of "stop" rounded
// (S T AO P). Distinct, without `phones` itself; empty when nothing changes.
std::vector<std::string> pronunciationVariants(std::string_view word, std::string_view phones);

}  // namespace orvak::platform
