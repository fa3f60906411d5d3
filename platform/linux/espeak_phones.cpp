#include "platform/linux/espeak_phones.h"

#include <utility>

namespace orvak::platform {

namespace {

// espeak-ng's English phonemes and the nearest of the model's, longest mnemonics first so that
// "aI@" is read before "aI" and "a". American English: espeak's "0" (lot) and "A:" (palm) are
// both AA, its "a" and "aa" (trap, bath) both AE; an r-coloured vowel is the vowel and R, or ER.
constexpr std::pair<std::string_view, std::string_view> kPhones[] = {
    {"aI@", "AY ER"}, {"aI3", "AY ER"}, {"aU@", "AW ER"}, {"aU3", "AW ER"}, {"i@3", "IH R"},
    {"i@", "IH R"},   {"e@", "EH R"},   {"A@", "AA R"},   {"O@", "AO R"},   {"o@", "AO R"},
    {"U@", "UH R"},   {"3:", "ER"},     {"@L", "AH L"},   {"@2", "AH"},     {"@5", "AH"},
    {"a#", "AH"},     {"aa", "AE"},     {"A:", "AA"},     {"aI", "AY"},     {"aU", "AW"},
    {"eI", "EY"},     {"i:", "IY"},     {"I#", "IH"},     {"I2", "IH"},     {"O:", "AO"},
    {"oU", "OW"},     {"OI", "OY"},     {"u:", "UW"},     {"tS", "CH"},     {"dZ", "JH"},
    {"t#", "T"},      {"n-", "AH N"},   {"l-", "AH L"},   {"m-", "AH M"},   {"r-", "R"},
    {"3", "ER"},      {"@", "AH"},      {"a", "AE"},      {"A", "AA"},      {"e", "EH"},
    {"E", "EH"},      {"i", "IY"},      {"I", "IH"},      {"0", "AA"},      {"O", "AO"},
    {"U", "UH"},      {"V", "AH"},      {"T", "TH"},      {"D", "DH"},      {"S", "SH"},
    {"Z", "ZH"},      {"N", "NG"},      {"h", "HH"},      {"j", "Y"},       {"x", "K"},
    {"?", "T"},       {"p", "P"},       {"b", "B"},       {"t", "T"},
};
// The consonants written as the model writes them, lower case.
constexpr std::string_view kPlain = "dkgfvszmnlrw";
// Stress, syllables, length, pauses and word breaks: no sound of their own.
constexpr std::string_view kMarks = "',%=_:;|! ";

}  // namespace

std::string arpabetFromEspeak(std::string_view mnemonics) {
  std::string out;
  const auto add = [&](std::string_view phones) {
    if (!out.empty()) out += ' ';
    out += phones;
  };
  for (std::size_t i = 0; i < mnemonics.size();) {
    bool matched = false;
    for (const auto& [mnemonic, phones] : kPhones) {
      if (mnemonics.substr(i, mnemonic.size()) == mnemonic) {
        add(phones);
        i += mnemonic.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const char c = mnemonics[i++];
    if (kPlain.find(c) != std::string_view::npos) {
      add(std::string(1, static_cast<char>(c - 'a' + 'A')));
    } else if (kMarks.find(c) == std::string_view::npos) {
      // A sound this table does not know: the word said without it would be another word.
      return "";
    }
  }
  return out;
}

}  // namespace orvak::platform
