#include "platform/linux/pronunciation_variants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvak::platform {
namespace {

// Command words as the dictionary gives them, and what else the grammar should accept for them.
TEST(PronunciationVariants, DropTheRAfterAVowelAndRoundTheOpenO) {
  struct Case {
    const char* word;
    const char* phones;
    std::vector<std::string> variants;
  };
  const Case cases[] = {
      // A final "er" becomes a schwa; the "r" stays before a vowel.
      {"faster", "F AE S T ER", {"F AE S T AH"}},
      {"summarize", "S AH M ER AY Z", {"S AH M AH R AY Z"}},
      // An "r" after a vowel goes before a consonant and at the end; "here" glides to a schwa.
      {"start", "S T AA R T", {"S T AA T"}},
      {"here", "HH IY R", {"HH IY AH"}},
      // ... but not before a vowel, nor after a consonant.
      {"previous", "P R IY V IY AH S", {}},
      {"paragraph", "P AE R AH G R AE F", {}},
      // The open "o" rounded, alone and with the "r" dropped; not the "a" before an "r".
      {"stop", "S T AA P", {"S T AO P"}},
      {"document", "D AA K Y AH M EH N T", {"D AO K Y AH M EH N T"}},
      {"object", "AA B JH EH K T ER", {"AA B JH EH K T AH", "AO B JH EH K T ER", "AO B JH EH K T AH"}},
      // Our own table: the "y" of a British "resume".
      {"resume", "R IH Z UW M", {"R IH Z Y UW M"}},
      // Nothing to change.
      {"pause", "P AO Z", {}},
      {"back", "B AE K", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pronunciationVariants(c.word, c.phones), c.variants) << c.word << " " << c.phones;
  }
}

// Extra spaces in the dictionary's entry change nothing, and the entry itself is never a variant.
TEST(PronunciationVariants, IgnoreSpacingAndNeverRepeatTheEntry) {
  EXPECT_EQ(pronunciationVariants("stop", "  S T  AA P "), std::vector<std::string>{"S T AO P"});
  EXPECT_EQ(pronunciationVariants("resume", "R IH Z Y UW M"), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvak::platform
