#include "core/page/wrapped_rows.h"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>

#include "core/text/text.h"

namespace orvak::WrappedRows {

namespace {

// Groff breaks words with U+2010 in a UTF-8 locale and with "-" otherwise.
constexpr char16_t kHyphen = u'\u2010';
constexpr char16_t kInvisible = u'\u200B';

struct Row {
  int32_t start = 0;  // UTF-16 offset of its first unit
  int32_t end = 0;    // of its line break, or of the text's end
  int32_t indent = 0;
  int32_t width = 0;  // without trailing blanks
  bool blank() const { return indent == width; }
};

bool isBullet(char16_t c) { return c == u'\u2022' || c == u'\u00B7' || c == u'*' || c == u'-' || c == u'+'; }

}  // namespace

std::string join(std::string_view screen) {
  icu::UnicodeString s = text::toUtf16(screen);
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
  int32_t widest = 0;
  for (const Row& r : rows) widest = std::max(widest, r.width);
  if (widest == 0) return std::string(screen);

  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    const Row& a = rows[i];
    const Row& b = rows[i + 1];
    if (a.blank() || b.blank() || a.indent != b.indent || 5 * a.width < 4 * widest) continue;
    const char16_t first = s.charAt(b.start + b.indent);
    const bool bullet = isBullet(first) && b.start + b.indent + 1 < b.end && s.charAt(b.start + b.indent + 1) == u' ';
    if (bullet) continue;
    const int32_t lastAt = a.start + a.width - 1;
    const char16_t last = s.charAt(lastAt);
    const bool broken = (last == kHyphen || last == u'-') && lastAt > a.start &&
                        u_isalpha(s.charAt(lastAt - 1)) && u_islower(first);
    // Whatever lies between the row's text and the next row's: trailing blanks, the break, the
    // indentation.
    const int32_t from = broken ? lastAt : a.start + a.width;
    for (int32_t k = from; k < b.start + b.indent; ++k) s.setCharAt(k, broken ? kInvisible : u' ');
  }
  return text::toUtf8(s);
}

}  // namespace orvak::WrappedRows
