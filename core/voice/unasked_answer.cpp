/*
 * Trims and lower-cases the transcript, then strips trailing full stops, commas and exclamation
 * marks, and compares what is left with yes and no.
 */
#include "core/voice/unasked_answer.h"

#include <string>

#include "core/text/text.h"

namespace orvak::voice {

bool isBareAnswer(std::string_view transcript) {
  std::string word = text::lowercase(text::trim(transcript));
  while (!word.empty() && (word.back() == '.' || word.back() == '!' || word.back() == ',')) word.pop_back();
  return word == "yes" || word == "no";
}

}  // namespace orvak::voice
