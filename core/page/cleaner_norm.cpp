// Normalising piece texts and mapping normalised text back to the input (through the PDF text
// repair of core/page/pdf_text.h where the text is a PDF's).
#include <algorithm>
#include <unicode/uchar.h>

#include "core/page/cleaner.h"
#include "core/page/pdf_text.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace orvak::Cleaner {

namespace {

using text::Regex;

// Zero width space to zero width joiner (as a range), word joiner, zero width no-break space,
// combining grapheme joiner, soft hyphen.
const Regex& invisibles() {
  static const Regex re("[\u200B-\u200D\u2060\uFEFF\u034F\u00AD]");
  return re;
}

const Regex& blankRuns() {
  static const Regex re(R"([ \t]+)");
  return re;
}

bool isInvisible(char32_t c) {
  return (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF || c == 0x034F || c == 0x00AD;
}

// True when none of the first three steps of `norm` could change the text: no tab, no run of
// spaces, no no-break space and no invisible character (each has exactly one UTF-8 spelling).
bool onlyNeedsTrim(std::string_view s) {
  if (s.find('\t') != s.npos || s.find("  ") != s.npos) return false;
  for (std::string_view seq : {"\xC2\xA0", "\xC2\xAD", "\xCD\x8F", "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D",
                               "\xE2\x81\xA0", "\xEF\xBB\xBF"}) {
    if (s.find(seq) != s.npos) return false;
  }
  return true;
}

bool isTrimmable(char32_t c) {
  return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE) ||
         text::inTrimSet(c, text::TrimSet::whitespacesAndNewlines);
}

struct Unit {
  char32_t c;
  int offset;  // UTF-16 offset in the input
};

}  // namespace

std::string norm(std::string_view input) {
  if (onlyNeedsTrim(input)) return std::string(text::trim(input));
  std::string s;
  s.reserve(input.size());
  for (std::size_t at = 0;;) {
    const auto nbsp = input.find("\xC2\xA0", at);
    s += input.substr(at, nbsp == std::string_view::npos ? std::string_view::npos : nbsp - at);
    if (nbsp == std::string_view::npos) break;
    s += ' ';
    at = nbsp + 2;
  }
  s = invisibles().replaceAll(s, "");
  s = blankRuns().replaceAll(s, " ");
  return std::string(text::trim(s));
}

NormMapping normMap(std::string_view input, bool pdf) {
  const text::U16Text in(input);
  const icu::UnicodeString& s = in.str();

  // Taken one code point at a time: a node may hold megabytes, and each list of its code points
  // costs eight bytes a character.
  std::vector<Unit> kept;
  kept.reserve(std::size_t(s.length()));
  bool lastWasBlank = false;
  const auto take = [&](Unit u) {
    if (u.c == 0x00A0) u.c = U' ';
    if (isInvisible(u.c)) return;
    if (u.c == U' ' || u.c == U'\t') {
      if (lastWasBlank) return;
      kept.push_back({U' ', u.offset});
      lastWasBlank = true;
    } else {
      kept.push_back(u);
      lastWasBlank = false;
    }
  };
  if (!pdf) {
    for (int32_t i = 0; i < s.length();) {
      const UChar32 c = s.char32At(i);
      take({char32_t(c), i});
      i += U16_LENGTH(c);
    }
  } else {
    for (const PdfUnit& u : pdfUnits(s)) take({u.c, u.offset});
  }

  std::size_t first = 0, last = kept.size();
  while (first < last && isTrimmable(kept[first].c)) ++first;
  while (last > first && isTrimmable(kept[last - 1].c)) --last;
  const int sentinel = last < kept.size() ? kept[last].offset : s.length();

  // Each output UTF-16 unit remembers the input offset of the code point it belongs to.
  icu::UnicodeString outText;
  std::vector<int> offsetOfUnit;
  offsetOfUnit.reserve(last - first);
  for (std::size_t k = first; k < last; ++k) {
    outText.append(UChar32(kept[k].c));
    offsetOfUnit.resize(std::size_t(outText.length()), kept[k].offset);
  }
  std::vector<Unit>().swap(kept);
  const text::GraphemeMap outMap(outText);
  NormMapping result;
  result.text = text::toUtf8(outText);
  result.utf16.reserve(std::size_t(outMap.count()) + 1);
  for (int32_t g = 0; g < outMap.count(); ++g) result.utf16.push_back(offsetOfUnit[std::size_t(outMap.utf16Offset(g))]);
  result.utf16.push_back(sentinel);
  return result;
}

}  // namespace orvak::Cleaner
