#include "app/capture/page_columns.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uchar.h>

#include "core/base/log.h"
#include "core/base/timing.h"
#include "core/page/column_order.h"
#include "core/text/text.h"

namespace orvak::PageColumns {

namespace {

// Fewer lines than this, a text is a paragraph or a line (Chromium's and pdf.js's), not a page.
constexpr std::size_t kMinPageLines = 10;
// A page's middle line narrower than this share of the page may be a column's.
constexpr double kColumnShare = 0.55;

// One line of a page's text: UTF-16 units from `at`, as the element counts them.
struct Line {
  std::string text;
  std::int64_t at = 0;
  std::int64_t length = 0;
};

// The questions of one page's places, within the capture's limits. A round of them goes out at
// once: a page's lines cost a round trip, not one each.
class Asking {
 public:
  Asking(const ax::Element& page, std::uint64_t deadlineNs, std::size_t& asked)
      : page_(page), deadline_(deadlineNs), asked_(asked) {}

  // Whether `count` more questions stay within the limits.
  bool mayAsk(std::size_t count = 1) {
    refused_ = refused_ || asked_ + count > kMaxAskedLines || Clock::now() >= deadline_;
    return !refused_;
  }
  // Whether a question was not asked for the limits.
  bool refused() const { return refused_; }

  // Where each range (UTF-16 units from `at`, `length` long) stands; none where the viewer does
  // not place it.
  std::vector<std::optional<Frame>> placesOf(const std::vector<ax::Range>& ranges) {
    asked_ += ranges.size();
    std::vector<ax::Value> parameters(ranges.begin(), ranges.end());
    std::vector<std::optional<Frame>> out;
    out.reserve(ranges.size());
    for (const auto& r : page_.parameterizedAttributes(ax::query::boundsForRange, parameters)) {
      const auto* rect = r ? r.value.as<ax::Rect>() : nullptr;
      if (!rect || !(rect->width > 0) || !(rect->height > 0)) {
        out.emplace_back();
      } else {
        out.push_back(Frame{rect->x, rect->y, rect->width, rect->height});
      }
    }
    return out;
  }

 private:
  const ax::Element& page_;
  std::uint64_t deadline_;
  std::size_t& asked_;
  bool refused_ = false;
};

std::int64_t utf16Length(std::string_view s) { return text::toUtf16(s).length(); }

std::vector<Line> linesOf(std::string_view s) {
  std::vector<Line> out;
  std::int64_t at = 0;
  for (std::size_t start = 0; start <= s.size();) {
    const std::size_t end = std::min(s.find('\n', start), s.size());
    const std::string_view line = s.substr(start, end - start);
    out.push_back({std::string(line), at, utf16Length(line)});
    at += out.back().length + 1;
    start = end + 1;
  }
  return out;
}

// Whether two characters the text holds side by side stand apart on the page: on two rows, or
// a gutter's width apart.
bool standApart(const Frame& a, const Frame& b) {
  const double height = std::min(a[3], b[3]);
  return std::abs(a[1] - b[1]) > height / 2 || b[0] < a[0] || b[0] - (a[0] + a[2]) > 1.5 * height;
}

// Whether the viewer may have glued two lines between these characters: a sentence's end with a
// letter straight after it ("Tuesday.Sack", "44.fenced"), a small letter with a capital straight
// after it ("onSack").
bool mayBeGlued(char32_t c, char32_t next) {
  if (!text::isLetter(next)) return false;
  return c == '.' || c == '!' || c == '?' || (u_islower(UChar32(c)) && u_isupper(UChar32(next)));
}

// A place where the viewer may have glued two lines into one: the character at UTF-16 unit `mark`
// (`left` units) and the one after it (`right` units), which begins at byte `next` of the line.
struct Seam {
  std::size_t next = 0;
  std::int64_t mark = 0;
  std::int64_t left = 0;
  std::int64_t right = 0;
};

std::vector<Seam> seamsOf(const Line& line) {
  std::vector<Seam> out;
  const std::string_view s = line.text;
  std::int64_t units = 0;  // UTF-16 units of `s` before `i`
  for (std::size_t i = 0; i < s.size();) {
    std::size_t next = i;
    const char32_t c = text::nextScalar(s, next);
    if (next >= s.size()) break;
    std::size_t after = next;
    const char32_t following = text::nextScalar(s, after);
    if (mayBeGlued(c, following)) {
      out.push_back({next, line.at + units, text::utf16Length(c), text::utf16Length(following)});
    }
    units += text::utf16Length(c);
    i = next;
  }
  return out;
}

// The line cut at each seam whose two sides stand apart on the page (`apart`, by seam).
std::vector<Line> cutAt(const Line& line, const std::vector<Seam>& seams, const std::vector<bool>& apart) {
  std::vector<Line> out{line};
  const std::string_view s = line.text;
  std::size_t from = 0;  // bytes of `s` given to the lines before the last
  for (std::size_t k = 0; k < seams.size(); ++k) {
    if (!apart[k]) continue;
    const Seam& seam = seams[k];
    Line& last = out.back();
    last.text = std::string(s.substr(from, seam.next - from));
    last.length = seam.mark + seam.left - last.at;
    out.push_back({std::string(s.substr(seam.next)), last.at + last.length, line.at + line.length - (last.at + last.length)});
    from = seam.next;
  }
  return out;
}

// Whether a page may be set in columns, by one question: its middle line (by length) is narrower
// than kColumnShare of the page. A page in one column is spared a question for each line.
bool mayHoldColumns(const std::string& page, const std::optional<Frame>& pageFrame, Asking& asking) {
  if (!pageFrame || !((*pageFrame)[2] > 0)) return true;
  std::vector<Line> lines;
  for (Line& line : linesOf(page)) {
    if (!text::trim(line.text).empty()) lines.push_back(std::move(line));
  }
  if (lines.empty()) return false;
  const auto middle = lines.begin() + std::ptrdiff_t(lines.size() / 2);
  std::nth_element(lines.begin(), middle, lines.end(), [](const Line& a, const Line& b) { return a.length < b.length; });
  const auto frame = asking.placesOf({{middle->at, middle->length}}).front();
  return !frame || (*frame)[2] < kColumnShare * (*pageFrame)[2];
}

// The page's text in reading order, or none where its order stands (or its lines' places are not
// all told). Two rounds of questions: the seams where lines may be glued, then every line's place.
std::optional<std::string> ordered(const std::string& page, Asking& asking) {
  std::vector<Line> given;
  std::vector<std::vector<Seam>> seams;
  std::vector<ax::Range> sides;
  for (Line& line : linesOf(page)) {
    if (text::trim(line.text).empty()) continue;
    seams.push_back(seamsOf(line));
    for (const Seam& seam : seams.back()) {
      sides.push_back({seam.mark, seam.left});
      sides.push_back({seam.mark + seam.left, seam.right});
    }
    given.push_back(std::move(line));
  }
  if (!sides.empty() && !asking.mayAsk(sides.size())) return std::nullopt;
  const auto sidePlaces = sides.empty() ? std::vector<std::optional<Frame>>{} : asking.placesOf(sides);
  std::vector<Line> lines;
  bool moved = false;  // whether a line was cut in two, or one comes before a line it followed
  std::size_t side = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::vector<bool> apart;
    for (std::size_t k = 0; k < seams[i].size(); ++k, side += 2) {
      const auto& left = sidePlaces[side];
      const auto& right = sidePlaces[side + 1];
      apart.push_back(left && right && standApart(*left, *right));
    }
    auto parts = cutAt(given[i], seams[i], apart);
    moved = moved || parts.size() > 1;
    for (Line& part : parts) lines.push_back(std::move(part));
  }
  if (!asking.mayAsk(lines.size())) return std::nullopt;
  std::vector<ax::Range> ranges;
  ranges.reserve(lines.size());
  for (const Line& line : lines) ranges.push_back({line.at, line.length});
  const auto places = asking.placesOf(ranges);
  std::vector<Cleaner::PlacedLine> placed;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!places[k]) return std::nullopt;
    placed.push_back({lines[k].text, *places[k]});
  }
  const auto order = Cleaner::columnOrder(placed);
  std::string out;
  for (std::size_t k = 0; k < order.size(); ++k) {
    moved = moved || order[k] != k;
    if (k > 0) out += '\n';
    out += lines[order[k]].text;
  }
  return moved ? std::optional(std::move(out)) : std::nullopt;
}

}  // namespace

std::vector<std::size_t> byNearnessToView(const std::vector<AXNode>& nodes, const std::optional<Frame>& view) {
  std::vector<std::size_t> pages;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& text = nodes[i].text;
    if (text && std::size_t(std::count(text->begin(), text->end(), '\n')) + 1 >= kMinPageLines) pages.push_back(i);
  }
  if (!view) return pages;
  // A page whose foot is below the view's top is in view or still to come; one above is read
  // already, or scrolled past: the nearest of those after every page to come.
  const double top = (*view)[1];
  const auto ahead = [&](std::size_t i) {
    const auto& frame = nodes[i].frame;
    return !frame || (*frame)[1] + (*frame)[3] > top;
  };
  std::stable_partition(pages.begin(), pages.end(), ahead);
  const auto past = std::find_if_not(pages.begin(), pages.end(), ahead);
  std::reverse(past, pages.end());
  return pages;
}

std::optional<std::vector<AXNode>> inReadingOrder(const WalkResult& walk, std::uint64_t deadlineNs) {
  std::optional<std::vector<AXNode>> nodes;
  const std::uint64_t start = Clock::now();
  std::size_t asked = 0, pages = 0, reordered = 0;
  bool cut = false;
  for (const std::size_t i : byNearnessToView(walk.nodes, walk.windowFrame)) {
    if (i >= walk.elements.size()) continue;
    const auto& text = walk.nodes[i].text;
    Asking asking(walk.elements[i], deadlineNs, asked);
    if (!asking.mayAsk()) {
      cut = true;
      break;
    }
    ++pages;
    if (!mayHoldColumns(*text, walk.nodes[i].frame, asking)) continue;
    if (auto inOrder = ordered(*text, asking)) {
      if (!nodes) nodes = walk.nodes;
      (*nodes)[i].text = std::move(inOrder);
      ++reordered;
    }
    if (asking.refused()) {
      cut = true;
      break;
    }
  }
  if (pages > 0) {
    Log::write("columns: " + std::to_string(reordered) + " of " + std::to_string(pages) +
               " pages put in column order, " + std::to_string(asked) + " places asked in " +
               Log::whole(Clock::ms(start)) + " ms" + (cut ? "; the rest left as given at the questions' limit" : ""));
  }
  return nodes;
}

}  // namespace orvak::PageColumns
