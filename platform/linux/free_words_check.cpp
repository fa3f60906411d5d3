#include "platform/linux/free_words_check.h"

#include <algorithm>
#include <vector>

#include "core/text/words.h"

namespace orvak::platform {

namespace {

// Measured on the spoken corpus's tuning speakers: of the notes and words to define that live
// dictation bore out less than this, 27 of 29 were wrong (a note with garbled words, another word
// looked up).
constexpr double kBorneOutShare = 0.8;

}  // namespace

double sharedWordShare(std::string_view freeWords, std::string_view dictation) {
  const std::vector<std::string_view> free = splitAtWhitespace(freeWords);
  if (free.empty()) return 1;
  std::vector<std::string_view> unused = splitAtWhitespace(dictation);
  std::size_t shared = 0;
  for (const auto word : free) {
    const auto found = std::find(unused.begin(), unused.end(), word);
    if (found == unused.end()) continue;
    unused.erase(found);
    ++shared;
  }
  return static_cast<double>(shared) / static_cast<double>(free.size());
}

bool dictationBearsOut(std::string_view freeWords, std::string_view dictation) {
  return sharedWordShare(freeWords, dictation) >= kBorneOutShare;
}

bool dictationEndsWithWordToDefine(std::string_view dictation, std::string_view word) {
  constexpr std::size_t kLongestLead = 3;
  constexpr std::size_t kShortestWord = 5;
  if (word.size() < kShortestWord) return false;
  const std::vector<std::string_view> words = splitAtWhitespace(dictation);
  return !words.empty() && words.size() <= kLongestLead + 1 && words.back() == word;
}

}  // namespace orvak::platform
