#include "core/page/pdf_text.h"

#include <optional>
#include <set>

#include "core/text/text.h"

namespace orvak::Cleaner {

namespace {

struct CodePoint {
  char32_t c;
  int offset;
};

std::string_view ligatureLetters(char32_t c) {
  switch (c) {
    case 0xFB00: case 0x1B: return "ff";
    case 0xFB01: case 0x1C: return "fi";
    case 0xFB02: case 0x1D: return "fl";
    case 0xFB03: case 0x1E: return "ffi";
    case 0xFB04: case 0x1F: return "ffl";
    case 0xFB05: return "\u017Ft";  // long s t
    case 0xFB06: return "st";
    default: return {};
  }
}

bool isBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }
bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0; }
// What a viewer gives where a printed line ends in a hyphen: the hyphen, a soft hyphen, or
// Chromium's U+0002.
bool isHyphen(char32_t c) { return c == '-' || c == 0x2010 || c == 0x00AD || c == 0x02; }
bool isDash(char32_t c) { return c == '-' || c == 0x2010 || c == 0x2013 || c == 0x2014; }
// Letters, with the ligatures that stand for letters.
bool isWordChar(char32_t c) { return text::isLetter(c) || !ligatureLetters(c).empty(); }

std::string lettersOf(const std::vector<CodePoint>& cps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (const auto l = ligatureLetters(cps[i].c); !l.empty()) {
      out += l;
    } else {
      text::appendUtf8(out, cps[i].c);
    }
  }
  return text::lowercase(out);
}

struct Line {
  std::size_t begin = 0, end = 0;  // code points of its content
  std::size_t next = 0;            // where the next line begins (past the line break)
};

std::vector<Line> linesOf(const std::vector<CodePoint>& cps) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    if (!isBreak(cps[i].c)) continue;
    const std::size_t next = (cps[i].c == '\r' && i + 1 < cps.size() && cps[i + 1].c == '\n') ? i + 2 : i + 1;
    lines.push_back({begin, i, next});
    begin = next;
    i = next - 1;
  }
  lines.push_back({begin, cps.size(), cps.size()});
  return lines;
}

// A line that holds a page number and nothing else: "14", "-2-", "— 3 —".
bool isPageNumber(const std::vector<CodePoint>& cps, const Line& line) {
  std::size_t i = line.begin, end = line.end;
  while (i < end && isBlank(cps[i].c)) ++i;
  while (end > i && isBlank(cps[end - 1].c)) --end;
  if (i < end && isDash(cps[i].c)) ++i;
  if (end > i && isDash(cps[end - 1].c)) --end;
  while (i < end && isBlank(cps[i].c)) ++i;
  while (end > i && isBlank(cps[end - 1].c)) --end;
  if (i == end || end - i > 4) return false;
  for (std::size_t k = i; k < end; ++k) {
    if (cps[k].c < '0' || cps[k].c > '9') return false;
  }
  return true;
}

// The words of the text (letters only, lower case) and its compounds written whole on a line
// ("well-known"): what tells a hyphen at a line's end that belongs to the word.
struct Evidence {
  std::set<std::string> words;
  std::set<std::string> compounds;

  explicit Evidence(const std::vector<CodePoint>& cps) {
    std::size_t i = 0;
    while (i < cps.size()) {
      if (!isWordChar(cps[i].c)) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < cps.size() && isWordChar(cps[j].c)) ++j;
      words.insert(lettersOf(cps, i, j));
      // A compound: word, hyphen, word, all on one line.
      if (j + 1 < cps.size() && (cps[j].c == '-' || cps[j].c == 0x2010) && isWordChar(cps[j + 1].c)) {
        std::size_t k = j + 1;
        while (k < cps.size() && isWordChar(cps[k].c)) ++k;
        compounds.insert(lettersOf(cps, i, j) + "-" + lettersOf(cps, j + 1, k));
      }
      i = j;
    }
  }
};

// Whether the hyphen between the letters [beforeBegin, hyphen) and [afterBegin, afterEnd) belongs
// to the word (see pdf_text.h).
bool keepsHyphen(const std::vector<CodePoint>& cps, const Evidence& evidence, std::size_t beforeBegin,
                 std::size_t hyphen, std::size_t afterBegin, std::size_t afterEnd) {
  if (cps[hyphen].c == 0x00AD) return false;
  if (text::isUppercase(cps[afterBegin].c)) return true;
  const std::string before = lettersOf(cps, beforeBegin, hyphen);
  const std::string after = lettersOf(cps, afterBegin, afterEnd);
  if (evidence.compounds.contains(before + "-" + after)) return true;
  return false;
}

std::size_t wordStart(const std::vector<CodePoint>& cps, std::size_t end, std::size_t limit) {
  std::size_t i = end;
  while (i > limit && isWordChar(cps[i - 1].c)) --i;
  return i;
}

std::size_t wordEnd(const std::vector<CodePoint>& cps, std::size_t begin, std::size_t limit) {
  std::size_t i = begin;
  while (i < limit && isWordChar(cps[i].c)) ++i;
  return i;
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }

class Repair {
 public:
  explicit Repair(const icu::UnicodeString& s) {
    for (int32_t i = 0; i < s.length();) {
      const UChar32 c = s.char32At(i);
      cps_.push_back({char32_t(c), i});
      i += U16_LENGTH(c);
    }
  }

  std::vector<PdfUnit> run() {
    const Evidence evidence(cps_);
    std::vector<Line> lines = linesOf(cps_);
    // A page number stands between lines of text; a number after a line that ends in a hyphen is
    // the rest of a range ("1990-" + "2000").
    std::vector<Line> kept;
    for (const Line& l : lines) {
      if (lines.size() > 1 && isPageNumber(cps_, l) && !(kept.size() && endsInHyphen(kept.back()))) continue;
      kept.push_back(l);
    }
    lines = std::move(kept);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const Line& line = lines[n];
      const Line* next = n + 1 < lines.size() ? &lines[n + 1] : nullptr;
      std::size_t end = line.end;
      while (end > line.begin && isBlank(cps_[end - 1].c)) --end;
      const bool endsInHyphen = next && end > line.begin + 1 && isHyphen(cps_[end - 1].c);
      std::size_t emitEnd = endsInHyphen ? end - 1 : line.end;
      emitLine(line.begin, emitEnd, evidence);
      if (!next) break;
      std::size_t after = next->begin;
      while (after < next->end && isBlank(cps_[after].c)) ++after;
      const char32_t first = after < next->end ? cps_[after].c : U' ';
      if (endsInHyphen) {
        const std::size_t hyphen = end - 1;
        const char32_t last = cps_[hyphen - 1].c;
        if (isWordChar(last) && isWordChar(first)) {
          const std::size_t afterEnd = wordEnd(cps_, after, next->end);
          if (keepsHyphen(cps_, evidence, wordStart(cps_, hyphen, line.begin), hyphen, after, afterEnd)) {
            out_.push_back({U'-', cps_[hyphen].offset});
          }
          skipTo_ = after;
          continue;
        }
        if ((isDigit(last) || isWordChar(last)) && isDigit(first)) {
          out_.push_back({U'-', cps_[hyphen].offset});
          skipTo_ = after;
          continue;
        }
        // Not a word's hyphen ("and -" at a line's end): the hyphen stays, the line end is a space.
        out_.push_back({U'-', cps_[hyphen].offset});
      } else if (splitAtCapital(line.begin, end) && text::isLetter(first) && !text::isUppercase(first)) {
        skipTo_ = after;
        continue;
      }
      out_.push_back({U' ', cps_[line.end < cps_.size() ? line.end : line.end - 1].offset});
    }
    return std::move(out_);
  }

 private:
  bool endsInHyphen(const Line& line) const {
    std::size_t end = line.end;
    while (end > line.begin && isBlank(cps_[end - 1].c)) --end;
    return end > line.begin + 1 && isHyphen(cps_[end - 1].c);
  }

  // Whether the line [begin, end) ends in a capital standing alone that is no word of its own
  // ("T" + "able"): some viewers break a word after a kerned capital. "A" and "I" are words.
  bool splitAtCapital(std::size_t begin, std::size_t end) const {
    if (end == begin) return false;
    const char32_t c = cps_[end - 1].c;
    if (!text::isLetter(c) || !text::isUppercase(c) || c == 'A' || c == 'I') return false;
    return end - 1 == begin || isBlank(cps_[end - 2].c);
  }

  // Code points [from, to) of one line, with the joins and marks inside a line.
  void emitLine(std::size_t from, std::size_t to, const Evidence& evidence) {
    if (skipTo_ > from) from = std::min(skipTo_, to);
    skipTo_ = 0;
    for (std::size_t i = from; i < to; ++i) {
      const char32_t c = cps_[i].c;
      if (const auto letters = ligatureLetters(c); !letters.empty()) {
        std::size_t at = 0;
        while (at < letters.size()) out_.push_back({text::nextScalar(letters, at), cps_[i].offset});
        continue;
      }
      // Chromium's viewer joins a line ending in a hyphen to the next without a line break, the
      // hyphen given as U+0002.
      if (c == 0x02 || c == 0x00AD) {
        if (i > from && i + 1 < to && isWordChar(cps_[i - 1].c) && isWordChar(cps_[i + 1].c) && c == 0x02) {
          const std::size_t afterEnd = wordEnd(cps_, i + 1, to);
          if (keepsHyphen(cps_, evidence, wordStart(cps_, i, from), i, i + 1, afterEnd)) {
            out_.push_back({U'-', cps_[i].offset});
          }
        }
        continue;
      }
      if (c < 0x20 && c != '\t') continue;  // control characters are no text
      out_.push_back({c, cps_[i].offset});
      // A footnote mark after a word's punctuation: "season.1 She", "season.1" at the line's end.
      if (isFootnoteMarkAt(i, to)) i = markEnd(i + 1, to) - 1;
    }
  }

  bool isFootnoteMarkAt(std::size_t punct, std::size_t to) const {
    const char32_t p = cps_[punct].c;
    if (!(p == '.' || p == ',' || p == ';' || p == ':' || p == '!' || p == '?')) return false;
    if (punct == 0 || !isWordChar(cps_[punct - 1].c)) return false;
    if (punct + 1 >= to || !isDigit(cps_[punct + 1].c)) return false;
    const std::size_t end = markEnd(punct + 1, to);
    return end - (punct + 1) <= 2 && (end == to || isBlank(cps_[end].c));
  }

  std::size_t markEnd(std::size_t from, std::size_t to) const {
    while (from < to && isDigit(cps_[from].c)) ++from;
    return from;
  }

  std::vector<CodePoint> cps_;
  std::vector<PdfUnit> out_;
  std::size_t skipTo_ = 0;
};

}  // namespace

std::vector<PdfUnit> pdfUnits(const icu::UnicodeString& text) { return Repair(text).run(); }

std::string repairPdfText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const PdfUnit& u : pdfUnits(text::toUtf16(text))) text::appendUtf8(out, u.c);
  return out;
}

}  // namespace orvak::Cleaner
