#include "core/page/running_lines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <optional>
#include <string>

#include "core/text/text.h"

namespace orvak::Cleaner {

namespace {

// How many lines at either end of a page a running line may stand among: a head or a foot given
// in two parts ("Trust papers", "Page 7") beside a footnote's last line.
constexpr std::size_t kEdgeLines = 2;
// Longer than this a line is text, however often its shape comes back.
constexpr int kMaxRunningChars = 100;
// Pages on which the same text must stand at an edge to be a running line.
constexpr std::size_t kSameTextPages = 3;
// Points between the tops of two texts printed on one line.
constexpr double kSameLine = 2;
// Longer than this, a page's last line is text rather than its foot.
constexpr int kMaxFootChars = 40;
// Roman page numbers number a book's front matter: a few dozen pages.
constexpr int kMaxRoman = 400;

// The value of a roman numeral written in one case ("xii", "XIV"), or none.
std::optional<int> romanValue(std::string_view word) {
  if (word.empty() || word.size() > 12) return std::nullopt;
  const bool lower = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const bool upper = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  // "I" alone is the pronoun far more often than a page.
  if ((!lower && !upper) || word == "I") return std::nullopt;
  const auto digit = [](char c) {
    switch (c | 0x20) {
      case 'i': return 1;
      case 'v': return 5;
      case 'x': return 10;
      case 'l': return 50;
      case 'c': return 100;
      case 'd': return 500;
      case 'm': return 1000;
      default: return 0;
    }
  };
  int value = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const int d = digit(word[i]);
    if (d == 0) return std::nullopt;
    const int next = i + 1 < word.size() ? digit(word[i + 1]) : 0;
    value += d < next ? -d : d;
  }
  // A page's numeral is small ("mix" would be 1009), spelled as the numeral spells its value ("dim",
  // "iiii" are not).
  if (value <= 0 || value >= kMaxRoman) return std::nullopt;
  static constexpr std::pair<int, std::string_view> kParts[] = {{100, "c"}, {90, "xc"}, {50, "l"}, {40, "xl"},
                                                                {10, "x"},  {9, "ix"},   {5, "v"},  {4, "iv"},
                                                                {1, "i"}};
  std::string spelled;
  for (int rest = value; const auto& [v, s] : kParts) {
    while (rest >= v) {
      spelled += s;
      rest -= v;
    }
  }
  return spelled == text::lowercase(word) ? std::optional(value) : std::nullopt;
}

// Whether a line may be a page's foot: it neither goes on with a sentence (its first letter small)
// nor ends one.
bool mayBeFoot(std::string_view line) {
  line = text::trim(line);
  if (line.empty()) return false;
  const auto first = text::firstScalar(line);
  if (first && text::isLetter(*first) && !text::isUppercase(*first)) return false;
  const char last = line.back();
  return last != '.' && last != '!' && last != '?' && last != ',' && last != ';' && last != ':';
}

// Whether `line` says "Page" (in any case) and then `number`, as a page's foot names its page.
bool namesPage(std::string_view line, int number) {
  const std::string lower = text::lowercase(line);
  const std::string named = "page " + std::to_string(number);
  for (std::size_t at = lower.find(named); at != std::string::npos; at = lower.find(named, at + 1)) {
    const std::size_t after = at + named.size();
    const bool wordBefore = at > 0 && std::isalpha(static_cast<unsigned char>(lower[at - 1]));
    const bool digitAfter = after < lower.size() && std::isdigit(static_cast<unsigned char>(lower[after]));
    if (!wordBefore && !digitAfter) return true;
  }
  return false;
}

// A line's shape (its words in lower case, each number as "#", a printed "#" as "\\#") and its
// numbers in order.
struct Shape {
  std::string key;
  std::vector<int> numbers;
};

Shape shapeOf(std::string_view line) {
  Shape shape;
  // Its words, numbers as "#", in the order of the alphabet: a head or foot whose parts change
  // sides between left-hand and right-hand pages ("Page 8   Trust papers", "Trust papers   Page 9")
  // has one shape.
  std::vector<std::string> words(1);
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t at = i;
    const char32_t c = text::nextScalar(line, at);
    if (text::isWhitespace(c)) {
      if (!words.back().empty()) words.emplace_back();
      i = at;
      continue;
    }
    if (c >= '0' && c <= '9') {
      int value = 0;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9') value = std::min(value * 10 + (line[i++] - '0'), 1'000'000);
      words.back() += '#';
      shape.numbers.push_back(value);
      continue;
    }
    if (text::isLetter(c)) {
      std::size_t end = i;
      while (end < line.size()) {
        std::size_t next = end;
        if (!text::isLetter(text::nextScalar(line, next))) break;
        end = next;
      }
      const std::string_view word = line.substr(i, end - i);
      if (const auto roman = romanValue(word)) {
        words.back() += '#';
        shape.numbers.push_back(*roman);
      } else {
        words.back() += text::lowercase(word);
      }
      i = end;
      continue;
    }
    // A mark printed as "#" (or the escape itself) is kept apart from a number's "#": "Issue #"
    // and "Issue 4" are two shapes, and lines of one shape hold the same count of numbers.
    if (c == '#' || c == '\\') words.back() += '\\';
    words.back() += line.substr(i, at - i);
    i = at;
  }
  if (words.back().empty()) words.pop_back();
  std::sort(words.begin(), words.end());
  for (const auto& w : words) shape.key += (shape.key.empty() ? "" : " ") + w;
  return shape;
}

// What lines of a running shape hold: each number either the same on every page, or the page's
// index plus an offset.
struct Running {
  std::vector<int> numbers;                // as on its first page
  std::vector<std::optional<int>> offsets;  // for the numbers that change: number - page

  bool holds(int page, const Shape& shape) const {
    if (shape.numbers.size() != numbers.size()) return false;
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      if (offsets[n] ? shape.numbers[n] - page != *offsets[n] : shape.numbers[n] != numbers[n]) return false;
    }
    return true;
  }
  bool numbersPages() const {
    return std::any_of(offsets.begin(), offsets.end(), [](const auto& o) { return o.has_value(); });
  }

  static Running of(const RunningShape& shape) {
    Running r;
    for (std::size_t n = 0; n < shape.numbers.size(); ++n) {
      const bool follows = n < shape.followsPages.size() && shape.followsPages[n];
      r.numbers.push_back(follows ? 0 : shape.numbers[n]);
      r.offsets.push_back(follows ? std::optional(shape.numbers[n]) : std::nullopt);
    }
    return r;
  }
  RunningShape shape(const std::string& words) const {
    RunningShape s{words, {}, {}};
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      s.numbers.push_back(offsets[n].value_or(numbers[n]));
      s.followsPages.push_back(offsets[n].has_value());
    }
    return s;
  }
};

// A shape's lines, one a page in page order, as a running line: every number that changes grows
// by as many as the pages between; with none changing, standing on enough pages. None when
// they are not.
std::optional<Running> runningOf(const std::vector<std::pair<int, const Shape*>>& byPage, std::size_t sameTextPages) {
  const auto& first = *byPage.front().second;
  Running running{first.numbers, std::vector<std::optional<int>>(first.numbers.size())};
  bool changes = false;
  for (std::size_t n = 0; n < first.numbers.size(); ++n) {
    bool same = true;
    for (const auto& [page, shape] : byPage) same = same && shape->numbers[n] == first.numbers[n];
    if (same) continue;
    changes = true;
    running.offsets[n] = first.numbers[n] - byPage.front().first;
    for (const auto& [page, shape] : byPage) {
      if (shape->numbers[n] - page != *running.offsets[n]) return std::nullopt;
    }
  }
  if (!changes && byPage.size() < sameTextPages) return std::nullopt;
  return running;
}

}  // namespace

bool isPageNumberLine(std::string_view line) {
  std::string_view s = text::trim(line);
  for (std::string_view dash : {"-", "\u2013", "\u2014"}) {
    if (s.starts_with(dash)) s.remove_prefix(dash.size());
    if (s.ends_with(dash)) s.remove_suffix(dash.size());
  }
  s = text::trim(s);
  if (s.empty()) return false;
  if (s.size() <= 4 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  return romanValue(s).has_value() && s != "I";
}

std::vector<bool> runningLines(const std::vector<PageLine>& lines, const std::vector<RunningShape>& known,
                               std::vector<RunningShape>* found) {
  std::vector<bool> running(lines.size(), false);
  // The lines at either end of each page, by shape.
  std::vector<Shape> shapes(lines.size());
  std::map<std::string, std::vector<std::size_t>> atEdges;
  for (std::size_t first = 0; first < lines.size();) {
    std::size_t end = first;
    while (end < lines.size() && lines[end].page == lines[first].page) ++end;
    for (std::size_t k = first; k < end; ++k) {
      if (k - first >= kEdgeLines && end - k > kEdgeLines) continue;
      if (text::graphemeCount(lines[k].text) > kMaxRunningChars) continue;
      shapes[k] = shapeOf(lines[k].text);
      if (shapes[k].key.empty()) continue;
      atEdges[shapes[k].key].push_back(k);
    }
    // A page's foot that names its page's number ("Page 1", "Not for circulation 1"), on a page read
    // alone (a viewer that has drawn only the first); not the end of a sentence that runs on to it.
    // A longer one says "Page" before the number ("Northport Harbour Board — Page 1 — Internal
    // use only"), which a sentence's line cut at the page's end hardly does.
    if (const auto& foot = lines[end - 1]; end - first > 1 && mayBeFoot(foot.text)) {
      const int chars = text::graphemeCount(foot.text);
      const auto numbers = shapeOf(foot.text).numbers;
      const bool named = chars <= kMaxFootChars
                             ? std::find(numbers.begin(), numbers.end(), foot.page + 1) != numbers.end()
                             : chars <= kMaxRunningChars && namesPage(foot.text, foot.page + 1);
      running[end - 1] = named && !isPageNumberLine(lines[end - 2].text);
    }
    // A page's number alone on its first or last line, where a table's figure would have another
    // above or below it, or its row's other cells on its line.
    for (const std::size_t k : {first, end - 1}) {
      const bool besideFigure = (k > first && isPageNumberLine(lines[k - 1].text)) ||
                                (k + 1 < end && isPageNumberLine(lines[k + 1].text));
      bool inRow = false;
      for (std::size_t j = first; j < end && lines[k].top; ++j) {
        inRow = inRow || (j != k && lines[j].top && std::abs(*lines[j].top - *lines[k].top) < kSameLine);
      }
      if (end - first > 1 && isPageNumberLine(lines[k].text) && !besideFigure && !inRow) running[k] = true;
    }
    first = end;
  }
  // One line a page for the numbers, the first the page has of this shape.
  const auto byPageOf = [&](const std::vector<std::size_t>& members) {
    std::vector<std::pair<int, const Shape*>> byPage;
    for (const std::size_t k : members) {
      if (byPage.empty() || byPage.back().first != lines[k].page) byPage.emplace_back(lines[k].page, &shapes[k]);
    }
    std::sort(byPage.begin(), byPage.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return byPage;
  };
  // A text printed on one line with the body's text (a word pdf.js gives apart from the rest of its
  // line) is the body's, whatever its shape: a head or a foot shares its line only with its own
  // parts, each of a shape that comes back on other pages.
  std::set<std::string> mayRun;  // shapes that come back on two pages' edges as a running line's do
  for (const RunningShape& shape : known) mayRun.insert(shape.words);
  for (const auto& [key, members] : atEdges) {
    const auto byPage = byPageOf(members);
    if (byPage.size() >= 2 && runningOf(byPage, 2)) mayRun.insert(key);
  }
  const auto comesBack = [&](std::size_t j) { return !shapes[j].key.empty() && mayRun.contains(shapes[j].key); };
  std::vector<bool> withBody(lines.size(), false);
  for (std::size_t first = 0; first < lines.size();) {
    std::size_t end = first;
    while (end < lines.size() && lines[end].page == lines[first].page) ++end;
    for (std::size_t k = first; k < end; ++k) {
      for (std::size_t j = first; j < end && lines[k].top && !shapes[k].key.empty(); ++j) {
        const bool sameLine = j != k && lines[j].top && std::abs(*lines[j].top - *lines[k].top) < kSameLine;
        if (sameLine && !comesBack(j)) withBody[k] = true;
      }
    }
    first = end;
  }
  for (auto& [key, members] : atEdges) std::erase_if(members, [&](std::size_t k) { return withBody[k]; });
  std::map<std::string, Running> runningShapes;
  for (const auto& [key, members] : atEdges) {
    const auto byPage = byPageOf(members);
    if (byPage.size() < 2) continue;
    if (auto shape = runningOf(byPage, kSameTextPages)) runningShapes.emplace(key, std::move(*shape));
  }
  // What the parts before showed: a head that stands on one page of this part, or a foot whose
  // pages' numbers this part alone cannot show to follow, is theirs.
  for (const RunningShape& shape : known) runningShapes.emplace(shape.words, Running::of(shape));
  const bool numbered =
      std::any_of(runningShapes.begin(), runningShapes.end(), [](const auto& r) { return r.second.numbersPages(); });
  // Where the pages are numbered at their edges, a text at the edges of two of them as well is
  // their head (or foot): a viewer that draws only the pages near its view may give no third. A
  // head stands on every page from its first on, or on every other one (a left-hand page's); a
  // page given after the first without it makes the text a heading that happened to open two.
  if (numbered) {
    std::set<int> given;
    for (const auto& line : lines) given.insert(line.page);
    const auto onEveryPageFromItsFirst = [&](const std::vector<std::pair<int, const Shape*>>& byPage) {
      const int first = byPage.front().first;
      const int step = byPage[1].first - first;
      if (step < 1 || step > 2) return false;
      std::set<int> holding;
      for (const auto& [page, shape] : byPage) holding.insert(page);
      return std::all_of(given.lower_bound(first), given.end(),
                         [&](int page) { return (page - first) % step != 0 || holding.contains(page); });
    };
    for (const auto& [key, members] : atEdges) {
      const auto byPage = byPageOf(members);
      if (byPage.size() < 2 || runningShapes.contains(key) || !onEveryPageFromItsFirst(byPage)) continue;
      if (auto shape = runningOf(byPage, 2)) runningShapes.emplace(key, std::move(*shape));
    }
  }
  // A viewer that orders a page's text by its own reckoning (Evince, on a page in two columns)
  // may give the head or the foot between the columns: once known for running lines at the
  // pages' edges, such lines are running wherever they stand.
  for (std::size_t k = 0; k < lines.size() && !runningShapes.empty(); ++k) {
    if (running[k] || text::graphemeCount(lines[k].text) > kMaxRunningChars) continue;
    const Shape shape = shapes[k].key.empty() ? shapeOf(lines[k].text) : shapes[k];
    const auto found = runningShapes.find(shape.key);
    running[k] = found != runningShapes.end() && found->second.holds(lines[k].page, shape);
  }
  // The other parts of a head or foot, printed on its line, page by page.
  for (std::size_t first = 0; first < lines.size();) {
    std::size_t end = first;
    while (end < lines.size() && lines[end].page == lines[first].page) ++end;
    std::vector<double> tops;
    // A page's number alone tells no more of its line: it may be a table's last figure.
    for (std::size_t k = first; k < end; ++k) {
      if (running[k] && lines[k].top && !isPageNumberLine(lines[k].text)) tops.push_back(*lines[k].top);
    }
    for (std::size_t k = first; k < end && !tops.empty(); ++k) {
      if (running[k] || !lines[k].top || text::graphemeCount(lines[k].text) > kMaxRunningChars) continue;
      running[k] = std::any_of(tops.begin(), tops.end(), [&](double t) { return std::abs(t - *lines[k].top) < kSameLine; });
    }
    first = end;
  }
  if (found) {
    found->clear();
    for (const auto& [words, shape] : runningShapes) found->push_back(shape.shape(words));
  }
  return running;
}

}  // namespace orvak::Cleaner
