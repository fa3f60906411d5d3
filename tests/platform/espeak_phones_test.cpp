// A word the recogniser's dictionary lacks is said in its phones as the on-device voice says it.
// A mnemonic left unmapped would drop a sound from the word (so it is not added at all), and one
// mapped to no phone of the model is refused by pocketsphinx: every word espeak-ng says in English
// must come out whole, in the model's phones.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/espeak_phones.h"
#include "platform/linux/espeak_synth.h"

namespace orvak::platform {
namespace {

TEST(EspeakPhones, MnemonicsBecomeTheModelsPhones) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"h'A@b3", "HH AA R B ER"},        // r-coloured vowels
      {"fr'Esn@L", "F R EH S N AH L"},   // a syllabic l
      {"tS'3:tS", "CH ER CH"},           // affricates before their first letter
      {"dZ'VdZ", "JH AH JH"},
      {"b'V?n-", "B AH T AH N"},         // a glottal stop and a syllabic n
      {"j'i@3", "Y IH R"},
      {"f'aI3", "F AY ER"},              // the longest mnemonic first, not "aI" then "3"
      {"T'IN", "TH IH NG"},
      {"m'EZ3", "M EH ZH ER"},
      {"l'It#@L", "L IH T AH L"},
      {"", ""},
      {"',_:%=", ""},                    // marks only
      {"h'A@bQ", ""},                    // a sound it does not know: not the word without it
  };
  for (const auto& [mnemonics, phones] : cases) EXPECT_EQ(arpabetFromEspeak(mnemonics), phones) << mnemonics;
}

TEST(EspeakPhones, EveryWordTheVoiceSaysComesOutInTheModelsPhones) {
  static const std::set<std::string> model{"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH", "EH", "ER", "EY",
                                           "F",  "G",  "HH", "IH", "IY", "JH", "K",  "L",  "M",  "N",  "NG", "OW", "OY",
                                           "P",  "R",  "S",  "SH", "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
  const std::vector<std::string> words{"fresnel", "refraction", "skerry", "okafor", "lenscollector", "geologist",
                                       "europe", "onion", "genre", "bourgeois", "usual", "vision", "beehive",
                                       "xylophone", "hour", "tour", "cure", "boy", "cow", "judge", "thither",
                                       "whale", "button", "little", "bottle", "year", "fire", "orchestra", "lighthouse"};
  const auto phonemes = espeakPhonemes(words);
  ASSERT_EQ(phonemes.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string phones = arpabetFromEspeak(phonemes[i]);
    EXPECT_FALSE(phones.empty()) << words[i];
    std::istringstream in(phones);
    for (std::string phone; in >> phone;) {
      EXPECT_TRUE(model.count(phone)) << words[i] << ": " << phonemes[i] << " → " << phones;
    }
  }
}

}  // namespace
}  // namespace orvak::platform
