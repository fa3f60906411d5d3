#include "platform/linux/free_words_check.h"

#include <gtest/gtest.h>

namespace orvak::platform {
namespace {

// Free words after a lead against live dictation of the same speech, as the corpus heard them.
TEST(FreeWordsCheck, NoteAndWordToDefineAreTakenOnlyWhenDictationHeardThemToo) {
  struct Case {
    const char* free;
    const char* dictation;
    double share;
    bool borneOut;
  };
  const Case cases[] = {
      // Heard alike by both: taken.
      {"harbor", "define harbor", 1.0, true},
      {"call the harbour master tomorrow", "slaven note call the harbour master tomorrow", 1.0, true},
      // One word in five may differ.
      {"buy milk on the way", "by milk on the way", 0.8, true},
      // The second pass's guess that dictation did not hear: refused.
      {"thimble", "define if envelope", 0.0, false},
      {"by milk on the way hound", "save the noontime melbourne the way hound", 0.5, false},
      // A word dictation heard once backs one free word only.
      {"the the", "define the", 0.5, false},
      // Nothing after the lead: nothing to doubt.
      {"", "define", 1.0, true},
      // No live dictation at all.
      {"harbor", "", 0.0, false},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(sharedWordShare(c.free, c.dictation), c.share) << c.free << " / " << c.dictation;
    EXPECT_EQ(dictationBearsOut(c.free, c.dictation), c.borneOut) << c.free << " / " << c.dictation;
  }
}

// A word to define after a "define" dictation heard as other words, as the corpus's voices said it.
TEST(FreeWordsCheck, AWordToDefineIsBorneOutWhenDictationEndsWithItAfterAShortLead) {
  struct Case {
    const char* dictation;
    const char* word;
    bool borneOut;
  };
  const Case cases[] = {
      {"the find fresnel", "fresnel", true},
      {"that on clockwork", "clockwork", true},
      {"fresnel", "fresnel", true},
      {"if i'd on the clockwork", "clockwork", false},   // more words than a lead is heard as
      {"the find fresnel lens", "fresnel", false},       // not the last word
      {"the find harbours", "harbor", false},            // another spelling is another word
      {"the body on", "on", false},                      // a short word is heard everywhere
      {"find on thin", "thin", false},
      {"the find lens", "lens", false},
      {"the find refract", "", false},                   // the search found no word
      {"", "fresnel", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dictationEndsWithWordToDefine(c.dictation, c.word), c.borneOut) << c.dictation << " / " << c.word;
  }
}

}  // namespace
}  // namespace orvak::platform
