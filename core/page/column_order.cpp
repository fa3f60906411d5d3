#include "core/page/column_order.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include <unicode/uchar.h>

#include "core/text/text.h"

namespace orvak::Cleaner {

namespace {

// Lines on each side of a gutter, standing beside the other side's, that make columns.
constexpr std::size_t kMinColumnLines = 3;
// At most this share of the page's text width, a line may be a column's.
constexpr double kColumnShare = 0.6;
// A gutter is at least this share of a line's height wide (wider than a space between words).
constexpr double kMinGutter = 0.5;
// Fewer words than this on a column's lines, on average, are a table's cells rather than prose.
constexpr double kMinProseWords = 3;
// The least share of a line's height two lines beside each other have in common.
constexpr double kMinRowOverlap = 0.2;
// Points a line may stand past its column's edge (a glyph's overhang, a hyphen).
constexpr double kEdgeSlack = 1;

double left(const Frame& f) { return f[0]; }
double right(const Frame& f) { return f[0] + f[2]; }
double top(const Frame& f) { return f[1]; }
double bottom(const Frame& f) { return f[1] + f[3]; }

// Whether two lines stand beside each other: their rows meet, neither reaching over the other.
// Columns need not share their rows: a paragraph's space above it moves the rest of its column
// down by part of a line.
bool beside(const Frame& a, const Frame& b) {
  const double overlap = std::min(bottom(a), bottom(b)) - std::max(top(a), top(b));
  return overlap > kMinRowOverlap * std::min(a[3], b[3]) && (right(a) <= left(b) || right(b) <= left(a));
}

int wordCount(std::string_view s) {
  int words = 0;
  bool inWord = false;
  for (const char c : s) {
    const bool space = c == ' ' || c == '\t';
    if (!space && !inWord) ++words;
    inWord = !space;
  }
  return words;
}

// Whether most lines that tell a direction begin in a right-to-left script.
bool runsRightToLeft(const std::vector<PlacedLine>& lines) {
  int rtl = 0, ltr = 0;
  for (const auto& line : lines) {
    for (std::size_t at = 0; at < line.text.size();) {
      const auto dir = u_charDirection(UChar32(text::nextScalar(line.text, at)));
      if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) {
        ++rtl;
        break;
      }
      if (dir == U_LEFT_TO_RIGHT) {
        ++ltr;
        break;
      }
    }
  }
  return rtl > ltr;
}

struct Gutter {
  double from = 0;
  double to = 0;
};

// The gutters between the lines that stand beside others: strips none of them reaches into.
std::vector<Gutter> guttersOf(const std::vector<PlacedLine>& lines, double lineHeight) {
  double l = left(lines.front().frame), r = right(lines.front().frame);
  for (const auto& line : lines) {
    l = std::min(l, left(line.frame));
    r = std::max(r, right(line.frame));
  }
  std::vector<std::pair<double, double>> spans;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Frame& f = lines[i].frame;
    if (f[2] > kColumnShare * (r - l)) continue;
    const bool paired = std::any_of(lines.begin(), lines.end(), [&](const PlacedLine& other) {
      return &other != &lines[i] && other.frame[2] <= kColumnShare * (r - l) && beside(f, other.frame);
    });
    if (paired) spans.emplace_back(left(f), right(f));
  }
  std::sort(spans.begin(), spans.end());
  std::vector<Gutter> gutters;
  for (std::size_t i = 0; i < spans.size();) {
    double reach = spans[i].second;
    std::size_t j = i + 1;
    while (j < spans.size() && spans[j].first < reach) reach = std::max(reach, spans[j++].second);
    if (j < spans.size() && spans[j].first - reach >= kMinGutter * lineHeight) gutters.push_back({reach, spans[j].first});
    i = j;
  }
  return gutters;
}

}  // namespace

std::vector<std::size_t> columnOrder(const std::vector<PlacedLine>& lines) {
  std::vector<std::size_t> given(lines.size());
  std::iota(given.begin(), given.end(), std::size_t{0});
  if (lines.size() < 2 * kMinColumnLines) return given;
  if (std::any_of(lines.begin(), lines.end(), [](const auto& l) { return !(l.frame[2] > 0) || !(l.frame[3] > 0); })) {
    return given;
  }
  if (runsRightToLeft(lines)) return given;
  std::vector<double> heights;
  for (const auto& line : lines) heights.push_back(line.frame[3]);
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const std::vector<Gutter> gutters = guttersOf(lines, heights[heights.size() / 2]);
  if (gutters.empty()) return given;

  // Each line's column, or none for a line that reaches into a gutter.
  const auto columnOf = [&](const Frame& f) -> std::optional<std::size_t> {
    for (std::size_t c = 0; c <= gutters.size(); ++c) {
      const bool afterPrevious = c == 0 || left(f) >= gutters[c - 1].to - kEdgeSlack;
      const bool beforeNext = c == gutters.size() || right(f) <= gutters[c].from + kEdgeSlack;
      if (afterPrevious && beforeNext) return c;
    }
    return std::nullopt;
  };
  std::vector<std::optional<std::size_t>> columns;
  std::vector<int> words(gutters.size() + 1, 0), counted(gutters.size() + 1, 0);
  std::vector<std::size_t> lineCount(gutters.size() + 1, 0);
  for (const auto& line : lines) {
    columns.push_back(columnOf(line.frame));
    if (!columns.back()) continue;
    words[*columns.back()] += wordCount(line.text);
    ++counted[*columns.back()];
    ++lineCount[*columns.back()];
  }
  for (std::size_t c = 0; c <= gutters.size(); ++c) {
    if (lineCount[c] < kMinColumnLines || words[c] < kMinProseWords * counted[c]) return given;
  }

  // Down the page: a line across a gutter closes the columns above it, each read whole in turn.
  std::vector<std::size_t> byTop = given;
  std::stable_sort(byTop.begin(), byTop.end(),
                   [&](std::size_t a, std::size_t b) { return top(lines[a].frame) < top(lines[b].frame); });
  std::vector<std::size_t> order;
  std::vector<std::vector<std::size_t>> open(gutters.size() + 1);
  const auto close = [&] {
    for (auto& column : open) {
      order.insert(order.end(), column.begin(), column.end());
      column.clear();
    }
  };
  for (const std::size_t k : byTop) {
    if (columns[k]) {
      open[*columns[k]].push_back(k);
    } else {
      close();
      order.push_back(k);
    }
  }
  close();
  return order;
}

}  // namespace orvak::Cleaner
