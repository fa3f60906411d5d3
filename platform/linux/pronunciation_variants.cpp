#include "platform/linux/pronunciation_variants.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/text/words.h"

namespace orvak::platform {

namespace {

using Phones = std::vector<std::string_view>;

// Variants the rules below do not give, heard from the synthetic voices and common speech.
constexpr std::pair<std::string_view, std::string_view> kOwnVariants[] = {
    {"resume", "R IH Z Y UW M"},
};

constexpr std::string_view kVowels[] = {"AA", "AE", "AH", "AO", "AW", "AY", "EH", "ER",
                                        "EY", "IH", "IY", "OW", "OY", "UH", "UW"};

bool isVowel(std::string_view phone) { return std::ranges::find(kVowels, phone) != std::end(kVowels); }

bool vowelAt(const Phones& phones, std::size_t i) { return i < phones.size() && isVowel(phones[i]); }

// Without the "r" after a vowel, as most British speakers say it: kept only before a vowel
// ("summarize" S AH M AH R AY Z), and the vowels of "here" and "there" glide to a schwa instead.
Phones withoutR(const Phones& phones) {
  Phones out;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const std::string_view phone = phones[i];
    const bool beforeVowel = vowelAt(phones, i + 1);
    if (phone == "ER") {
      out.push_back("AH");
      if (beforeVowel) out.push_back("R");
    } else if (phone == "R" && i > 0 && isVowel(phones[i - 1]) && !beforeVowel) {
      const std::string_view vowel = phones[i - 1];
      if (vowel == "IH" || vowel == "IY" || vowel == "EH" || vowel == "UH") out.push_back("AH");
    } else {
      out.push_back(phone);
    }
  }
  return out;
}

// The open "o" of "stop" and "document" rounded, as British speakers say it.
Phones roundedO(const Phones& phones) {
  Phones out = phones;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == "AA" && (i + 1 == out.size() || out[i + 1] != "R")) out[i] = "AO";
  }
  return out;
}

std::string joined(const Phones& phones) {
  std::string out;
  for (const auto phone : phones) {
    if (!out.empty()) out += ' ';
    out += phone;
  }
  return out;
}

}  // namespace

std::vector<std::string> pronunciationVariants(std::string_view word, std::string_view phones) {
  const Phones given = splitAtWhitespace(phones);
  const std::string plain = joined(given);
  std::vector<std::string> out;
  const auto add = [&](std::string variant) {
    if (!variant.empty() && variant != plain && std::ranges::find(out, variant) == out.end()) {
      out.push_back(std::move(variant));
    }
  };
  add(joined(withoutR(given)));
  add(joined(roundedO(given)));
  add(joined(withoutR(roundedO(given))));
  for (const auto& [own, variant] : kOwnVariants) {
    if (own == word) add(std::string(variant));
  }
  return out;
}

}  // namespace orvak::platform
