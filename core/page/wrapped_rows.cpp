#include "core/page/wrapped_rows.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <unicode/uchar.h>

#include "core/text/text.h"

namespace orvak::WrappedRows {

namespace {

// Groff breaks words with U+2010 in a UTF-8 locale and with "-" otherwise.
constexpr char16_t kHyphen = u'\u2010';
constexpr char16_t kInvisible = u'\u200B';
// Narrower than this, rows are a poem's or a list's, not a text filled to a width.
constexpr int32_t kMinFillWidth = 40;
// Wider than this, rows are paragraphs a program wraps itself (or ones joined already), not a
// text filled to a width.
constexpr int32_t kMaxFillWidth = 120;
// How far short of the fill width a filled row may stop: the next word did not fit.
constexpr int32_t kFillSlack = 15;

struct Row {
  int32_t start = 0;  // UTF-16 offset of its first unit
  int32_t end = 0;    // of its line break, or of the text's end
  int32_t indent = 0;
  int32_t width = 0;  // without trailing blanks
  bool blank() const { return indent == width; }
};

bool isBullet(char16_t c) { return c == u'\u2022' || c == u'\u00B7' || c == u'*' || c == u'-' || c == u'+'; }

// The rows of a text, each up to its line break.
std::vector<Row> rowsOf(const icu::UnicodeString& s) {
  std::vector<Row> rows;
  for (int32_t at = 0; at <= s.length();) {
    Row r;
    r.start = at;
    int32_t end = s.indexOf(u'\n', at);
    if (end < 0) end = s.length();
    r.end = end;
    while (r.start + r.indent < end && s.charAt(r.start + r.indent) == u' ') ++r.indent;
    int32_t last = end;
    while (last > r.start + r.indent && u_isWhitespace(s.charAt(last - 1))) --last;
    r.width = last - r.start;
    rows.push_back(r);
    at = end + 1;
  }
  return rows;
}

bool startsWithBullet(const icu::UnicodeString& s, const Row& r) {
  const int32_t at = r.start + r.indent;
  return isBullet(s.charAt(at)) && at + 1 < r.end && s.charAt(at + 1) == u' ';
}

// Row `b` goes on with row `a`'s paragraph: what lies between their texts (trailing blanks, the
// break, the indentation) becomes spaces, or, after a word broken with a hyphen, invisible.
void joinRows(icu::UnicodeString& s, const Row& a, const Row& b) {
  const char16_t first = s.charAt(b.start + b.indent);
  const int32_t lastAt = a.start + a.width - 1;
  const char16_t last = s.charAt(lastAt);
  const bool broken =
      (last == kHyphen || last == u'-') && lastAt > a.start && u_isalpha(s.charAt(lastAt - 1)) && u_islower(first);
  const int32_t from = broken ? lastAt : a.start + a.width;
  for (int32_t k = from; k < b.start + b.indent; ++k) s.setCharAt(k, broken ? kInvisible : u' ');
}

// Characters of the first word of row `r`.
int32_t firstWordWidth(const icu::UnicodeString& s, const Row& r) {
  int32_t at = r.start + r.indent;
  while (at < r.end && !u_isWhitespace(s.charAt(at))) ++at;
  return at - (r.start + r.indent);
}

// The width a text was filled to: the widest of the rows that a row of their paragraph follows
// such that half of those rows reach within a word or two of it (an address or a table row may
// overrun the width the rest was filled to). None when they reach no common width of a filled
// text (a poem, an address, code).
std::optional<int32_t> fillWidth(const std::vector<Row>& rows) {
  std::vector<int32_t> widths;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    if (!rows[i].blank() && !rows[i + 1].blank()) widths.push_back(rows[i].width);
  }
  if (widths.size() < 2) return std::nullopt;
  std::sort(widths.begin(), widths.end());
  for (auto w = widths.rbegin(); w != widths.rend() && *w >= kMinFillWidth; ++w) {
    const auto near = std::upper_bound(widths.begin(), widths.end(), *w) -
                      std::lower_bound(widths.begin(), widths.end(), *w - kFillSlack);
    if (2 * std::size_t(near) >= widths.size()) return *w <= kMaxFillWidth ? std::optional(*w) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string join(std::string_view screen) {
  icu::UnicodeString s = text::toUtf16(screen);
  const std::vector<Row> rows = rowsOf(s);
  int32_t widest = 0;
  for (const Row& r : rows) widest = std::max(widest, r.width);
  if (widest == 0) return std::string(screen);

  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const Row& a = rows[i];
    const Row& b = rows[i + 1];
    if (a.blank() || b.blank() || a.indent != b.indent || 5 * a.width < 4 * widest) continue;
    if (startsWithBullet(s, b)) continue;
    joinRows(s, a, b);
  }
  return text::toUtf8(s);
}

std::string joinProse(std::string_view text) {
  icu::UnicodeString s = text::toUtf16(text);
  const std::vector<Row> rows = rowsOf(s);
  const auto width = fillWidth(rows);
  if (!width) return std::string(text);
  bool opens = true;  // row i opens its paragraph
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const Row& a = rows[i];
    const Row& b = rows[i + 1];
    // A paragraph's first row may be indented further than the rest; a row indented further than
    // the one before, or a bullet, starts a paragraph of its own.
    const bool indentGoesOn = b.indent == a.indent || (opens && b.indent < a.indent);
    // The row ended because the next row's first word would not fit on it.
    const bool full = a.width + 1 + firstWordWidth(s, b) > *width;
    const bool joins = !a.blank() && !b.blank() && indentGoesOn && full && !startsWithBullet(s, b);
    if (joins) joinRows(s, a, b);
    opens = !joins;
  }
  return text::toUtf8(s);
}

}  // namespace orvak::WrappedRows
