#include "platform/linux/lead_words_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvak::platform {
namespace {

// Only single plain words can be spelled back, and of words that sound alike only the most common
// is listened for, wherever it stands in the list; the list's order is kept.
TEST(LeadWordsDecoder, ListensForOneSpellingOfEachPlainWord) {
  const std::vector<SpelledWord> words{
      {"harbour", "HH AA R B ER", -5.0},
      {"ephemeral", "IH F EH M ER AH L", -6.0},
      {"harbor", "HH AA R B ER", -4.0},
      {"ice cream", "AY S K R IY M", -3.0},   // several words
      {"don't", "D OW N T", -2.0},           // not letters only
      {"Paris", "P AE R IH S", -3.0},        // not lower-case
      {"quay", "K IY", -7.0},
      {"key", "K IY", -3.0},
      {"ephemeral", "IH F EH M ER AH L", -6.0},  // twice in the dictionaries
      {"silent", "", -3.0},                  // no pronunciation
  };
  EXPECT_EQ(wordsToListenFor(words), (std::vector<std::string>{"ephemeral", "harbor", "key"}));
  EXPECT_TRUE(wordsToListenFor({}).empty());
}

}  // namespace
}  // namespace orvak::platform
