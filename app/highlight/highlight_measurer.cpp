/*
 * Turns a range of spoken text into screen rectangles for the highlight band by asking the
 * accessibility elements the text came from where their characters are drawn. Each `TextSpan` ties
 * a stretch of spoken characters to one node. `measure` normalises the node's raw text with the
 * cleaner, finds where the span sits in it, maps positions back to raw UTF-16 offsets, and
 * measures them one of four ways: PDF blocks, line tops, per-character probes or whole-range
 * bounds split into lines. Per-node results are cached for the measurer's life, and `requests_`
 * counts the bounds queries.
 */
#include "app/highlight/highlight_measurer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/log.h"
#include "core/page/cleaner.h"

namespace orvak {

namespace {

// Tab, line feed, carriage return and space, by code unit.
bool isBlank(char16_t u) { return u == 9 || u == 10 || u == 13 || u == 32; }
// Word separators of the several-line path: a carriage return is not one there.
bool separatesWords(char16_t u) { return u == 9 || u == 10 || u == 32; }

double centreY(const ax::Rect& r) { return r.y + r.height / 2; }

// The smallest rectangle covering both: {0,0,10,10} and {20,5,10,10} give {0,0,30,15}.
ax::Rect unite(const ax::Rect& a, const ax::Rect& b) {
  const double x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const double x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Only top and height are compared, each within half a point, so characters anywhere across a row
// share the anchor's box. For example, tops of 100.2 and 100.6 match.
bool sameBox(const ax::Rect& r, const ax::Rect& anchor) {
  return std::abs(r.y - anchor.y) < 0.5 && std::abs(r.height - anchor.height) < 0.5;
}

// Offsets into these units are what the bounds queries and the cleaner's utf16 map use.
std::u16string toUnits(const std::string& utf8) {
  const icu::UnicodeString s = text::toUtf16(utf8);
  return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

}  // namespace

// pdfText_ is true whenever pdf is, so a PDF always gets PDF-text normalisation.
HighlightMeasurer::HighlightMeasurer(std::vector<ax::Element> elements,
                                     std::vector<std::optional<std::string>> nodeTexts, std::vector<TextSpan> spans,
                                     bool pdf, bool pdfText)
    : elements_(std::move(elements)),
      nodeTexts_(std::move(nodeTexts)),
      spans_(std::move(spans)),
      pdf_(pdf),
      pdfText_(pdf || pdfText) {}

// Each call counts as one request. No answer, or an answer that is not a rectangle, gives none.
std::optional<ax::Rect> HighlightMeasurer::bounds(const ax::Element& element, int location, int length) {
  ++requests_;
  const auto answer = element.parameterizedAttribute(ax::query::boundsForRange, ax::Value(ax::Range{location, length}));
  if (!answer) return std::nullopt;
  if (const auto* rect = answer.value.as<ax::Rect>()) return *rect;
  return std::nullopt;
}

const HighlightMeasurer::NormEntry& HighlightMeasurer::normFor(int index, const std::string& raw) {
  // The map is cached by node index alone, so the raw text for an index is taken to stay the same
  // for the measurer's life.
  if (const auto found = maps_.find(index); found != maps_.end()) return found->second;
  Cleaner::NormMapping mapping = Cleaner::normMap(raw, pdfText_);
  NormEntry entry;
  entry.chars = text::GraphemeText(std::move(mapping.text));
  entry.utf16 = std::move(mapping.utf16);
  return maps_.emplace(index, std::move(entry)).first->second;
}

std::vector<ax::Rect> HighlightMeasurer::measure(text::GraphemeRange range) {
  std::vector<ax::Rect> rects;
  for (const TextSpan& span : spans_) {
    // Spans that overlap the half-open range are kept: range [10,20) overlaps span [15,30) but not
    // span [20,25).
    if (!(span.start < range.end && span.end > range.start)) continue;
    if (span.node < 0 || static_cast<std::size_t>(span.node) >= elements_.size()) continue;
    if (static_cast<std::size_t>(span.node) >= nodeTexts_.size() || !nodeTexts_[span.node]) continue;
    const std::string& raw = *nodeTexts_[span.node];
    const NormEntry& entry = normFor(span.node, raw);
    // The overlap is made relative to the span's start. Range [10,20) with span [15,30) gives lo 0
    // and hi 5.
    const int lo = std::max(range.start, span.start) - span.start;
    const int hi = std::min(range.end, span.end) - span.start;
    const auto d = locate(span, entry.chars);
    if (!d) continue;
    const int from = *d + lo, to = *d + hi;
    // Both from and to index entry.utf16, so to must be inside it too. Empty or out-of-range
    // pieces are skipped.
    if (!(from < to) || from < 0 || static_cast<std::size_t>(to) >= entry.utf16.size()) continue;
    const int a = entry.utf16[from], b = entry.utf16[to];
    // rawText_ is set for each span to that node's text, which the measuring functions below read.
    rawText_ = toUnits(raw);
    const ax::Element& element = elements_[span.node];
    // pdf_ takes precedence over characterTops_, which takes precedence over characters_. With
    // none of them set, the whole-range bounds are split into lines.
    auto piece = pdf_             ? pdfRects(element, span.node, a, b)
                 : characterTops_ ? topRects(element, span.node, a, b)
                 : characters_    ? charRects(element, span.node, a, b)
                                  : lineRects(element, a, b);
    rects.insert(rects.end(), piece.begin(), piece.end());
  }
  // Boxes with a width or height of at most 1 are dropped. The negated comparisons drop NaN sizes
  // too.
  std::erase_if(rects, [](const ax::Rect& r) { return !(r.width > 1) || !(r.height > 1); });
  return mergeLines(rects);
}

// The first span containing the spoken offset gives its node and raw UTF-16 offset.
std::optional<std::pair<int, int>> HighlightMeasurer::sourceOf(int offset) {
  for (const TextSpan& span : spans_) {
    if (!(span.start <= offset && offset < span.end)) continue;
    if (span.node < 0 || static_cast<std::size_t>(span.node) >= elements_.size()) continue;
    if (static_cast<std::size_t>(span.node) >= nodeTexts_.size() || !nodeTexts_[span.node]) continue;
    const NormEntry& entry = normFor(span.node, *nodeTexts_[span.node]);
    const auto d = locate(span, entry.chars);
    if (!d) continue;
    const int at = *d + offset - span.start;
    if (at < 0 || static_cast<std::size_t>(at) >= entry.utf16.size()) continue;
    return std::pair{span.node, entry.utf16[static_cast<std::size_t>(at)]};
  }
  return std::nullopt;
}

std::optional<int> HighlightMeasurer::locate(const TextSpan& span, const text::GraphemeText& normalised) {
  // The key is node and span start, such as "3:120".
  const std::string key = std::to_string(span.node) + ":" + std::to_string(span.start);
  if (const auto cached = spanOffsets_.find(key); cached != spanOffsets_.end()) return cached->second;
  // Without spoken text, the span is taken to start at normalised position 0, and nothing is
  // cached.
  if (!spokenText_) return 0;
  const auto& spoken = *spokenText_;
  const auto count = static_cast<int>(spoken.size());
  const int from = std::clamp(span.start, 0, count);
  // The needle is at most the span's first 32 spoken characters. Span [100,150) of a 400-character
  // text gives from 100 and to 132. The first match in the normalised text wins.
  const int to = std::clamp(std::min({span.start + 32, span.end, count}), from, count);
  if (from == to) return 0;
  const int needle = to - from;
  const auto matchesAt = [&](int at) {
    for (int k = 0; k < needle; ++k) {
      if (spoken[from + k] != normalised[at + k]) return false;
    }
    return true;
  };
  // A span that is not found gives none and is not cached, so it is searched again on the next
  // call.
  for (int at = 0; at + needle <= normalised.size(); ++at) {
    if (matchesAt(at)) {
      spanOffsets_[key] = at;
      return at;
    }
  }
  return std::nullopt;
}

std::vector<ax::Rect> HighlightMeasurer::lineRects(const ax::Element& element, int a, int b) {
  const auto whole = bounds(element, a, b - a);
  if (!whole) return {};
  const auto first = bounds(element, a, std::min(a + 1, b) - a);
  if (!first) return {*whole};
  // A whole box no taller than 1.6 times the first character's is taken as one line. With a
  // 20-point character, 30 keeps one box and 45 splits by words.
  if (whole->height <= 1.6 * first->height) return {*whole};
  if (!rawText_) return {*whole};

  // Words: maximal runs of anything but tab, line feed and space.
  const std::u16string& units = *rawText_;
  const int end = std::min(b, static_cast<int>(units.size()));
  std::vector<std::pair<int, int>> words;
  for (int i = std::max(a, 0); i < end;) {
    if (separatesWords(units[i])) {
      ++i;
      continue;
    }
    int j = i;
    while (j < end && !separatesWords(units[j])) ++j;
    words.emplace_back(i, j);
    // A range with more than kMaxWords words is not split, and the whole box is returned.
    if (words.size() > static_cast<std::size_t>(kMaxWords)) return {*whole};
    i = j;
  }

  std::vector<ax::Rect> lines;
  for (const auto& [ws, we] : words) {
    const auto r = bounds(element, ws, we - ws);
    if (!r || !(r->width > 0)) continue;
    // A word joins the current line when the two centres are within max(4, 0.4 × its height). A
    // 20-point word allows 8 points.
    if (!lines.empty() && std::abs(centreY(*r) - centreY(lines.back())) < std::max(4.0, 0.4 * r->height)) {
      lines.back() = unite(lines.back(), *r);
    } else {
      lines.push_back(*r);
    }
  }
  if (lines.empty()) return {*whole};
  return lines;
}

// Learns, once per node, the view's frame, how far right of the frame a line's first character is
// drawn (shift), and the smallest distance between line tops (pitch). These come from at most 8
// lines, starting with the one holding `a`.
std::optional<HighlightMeasurer::TopGeometry> HighlightMeasurer::topGeometry(const ax::Element& element, int index,
                                                                             int a) {
  if (const auto known = topGeometries_.find(index); known != topGeometries_.end()) return known->second;
  const auto position = element.attribute(ax::attr::position);
  const auto size = element.attribute(ax::attr::size);
  if (!position || !size || !rawText_) return std::nullopt;
  const auto* p = position.value.as<ax::Point>();
  const auto* s = size.value.as<ax::Size>();
  if (!p || !s) return std::nullopt;
  TopGeometry g{{p->x, p->y, s->width, s->height}};
  const std::u16string& units = *rawText_;
  const int size16 = static_cast<int>(units.size());
  const auto onScreen = [&](const ax::Rect& r) { return r.y >= g.frame.y && r.y < g.frame.y + g.frame.height; };
  // The starts of the lines from the one holding `a` on: a line's first character is drawn at the
  // view's left edge. Two lines' tops, apart by the lines between, tell the distance between lines
  // at most; the words of a line that wraps tell it exactly. (A blank line's one place is its line
  // break, which such a view measures against nothing.)
  int start = std::clamp(a, 0, size16);
  while (start > 0 && units[static_cast<std::size_t>(start - 1)] != u'\n') --start;
  const auto topOf = [&](int offset) -> std::optional<ax::Rect> {
    ++requests_;
    // A zero-length range asks only for where that offset is drawn.
    const auto r = element.parameterizedAttribute(ax::query::boundsForRange, ax::Value(ax::Range{offset, 0}));
    const auto* rect = r ? r.value.as<ax::Rect>() : nullptr;
    if (!rect) return std::nullopt;
    return *rect;
  };
  const auto consider = [&](double gap) {
    // The pitch is the smallest gap above 1 seen so far.
    if (gap > 1 && (g.pitch == 0 || gap < g.pitch)) g.pitch = gap;
  };
  std::optional<std::pair<int, double>> previous;  // line number and top
  bool shifted = false;
  // A blank line still advances the line number, and a first character off screen ends the scan.
  for (int line = 0; line < 8 && start < size16; ++line) {
    const int lineStart = start;
    while (start < size16 && units[static_cast<std::size_t>(start)] != u'\n') ++start;
    const int lineEnd = start++;
    if (lineEnd == lineStart) continue;
    const auto first = topOf(lineStart);
    if (first && !onScreen(*first)) break;
    if (!first) continue;
    if (!shifted) {
      g.shift = std::max(0.0, first->x - g.frame.x);
      shifted = true;
    }
    // The gap is shared over the lines between: tops of 100 and 160 two lines apart give 30.
    if (previous) consider((first->y - previous->second) / (line - previous->first));
    previous = std::pair{line, first->y};
    if (line > 0) continue;
    // The words of the first line, while they show it wrapping.
    int probes = 0;
    // The first character of each word after a separator is probed, at most 40 times. The first
    // one drawn more than 1 point lower marks a wrap, and its drop is a pitch candidate.
    for (int i = lineStart; i < lineEnd && probes < 40; ++i) {
      if (!separatesWords(units[static_cast<std::size_t>(i)]) || i + 1 >= lineEnd ||
          separatesWords(units[static_cast<std::size_t>(i + 1)])) {
        continue;
      }
      ++probes;
      const auto word = topOf(i + 1);
      if (!word || !onScreen(*word)) continue;
      if (word->y > first->y + 1) {
        consider(word->y - first->y);
        break;
      }
    }
  }
  // If no pitch is found, the result is none and is not cached, so a later call tries again.
  if (g.pitch == 0) return std::nullopt;
  topGeometries_[index] = g;
  return g;
}

// Each word gives its first unit and, if it differs, its last. "ab cd e" gives 0, 1, 3, 4 and 6.
// The list stops after more than 2 × kMaxWords entries.
std::vector<int> HighlightMeasurer::wordEnds(int a, int b) const {
  if (!rawText_) return {};
  const std::u16string& units = *rawText_;
  const int end = std::min(b, static_cast<int>(units.size()));
  std::vector<int> probes;
  for (int i = std::max(a, 0); i < end;) {
    if (separatesWords(units[static_cast<std::size_t>(i)])) {
      ++i;
      continue;
    }
    int j = i;
    while (j < end && !separatesWords(units[static_cast<std::size_t>(j)])) ++j;
    probes.push_back(i);
    if (j - 1 > i) probes.push_back(j - 1);
    if (probes.size() > static_cast<std::size_t>(2 * kMaxWords)) break;
    i = j;
  }
  return probes;
}

std::vector<ax::Rect> HighlightMeasurer::charRects(const ax::Element& element, int index, int a, int b) {
  auto frame = frames_.find(index);
  if (frame == frames_.end()) {
    const auto position = element.attribute(ax::attr::position);
    const auto size = element.attribute(ax::attr::size);
    const auto* p = position ? position.value.as<ax::Point>() : nullptr;
    const auto* s = size ? size.value.as<ax::Size>() : nullptr;
    if (!p || !s) return {};
    frame = frames_.emplace(index, ax::Rect{p->x, p->y, s->width, s->height}).first;
  }
  const ax::Rect& view = frame->second;
  std::vector<ax::Rect> lines;
  for (const int k : wordEnds(a, b)) {
    const auto r = bounds(element, k, 0);
    // A character scrolled out of the view keeps its place in the text's own layout, above or
    // below the view: the band shows only what the view shows.
    if (!r || !(r->width > 0) || !(r->height > 0) || centreY(*r) < view.y || centreY(*r) > view.y + view.height) {
      continue;
    }
    // Characters whose tops are within 1 point of each other build the same row.
    if (!lines.empty() && std::abs(lines.back().y - r->y) < 1) {
      lines.back() = unite(lines.back(), *r);
    } else {
      lines.push_back(*r);
    }
  }
  return lines;
}

std::vector<ax::Rect> HighlightMeasurer::topRects(const ax::Element& element, int index, int a, int b) {
  if (!rawText_) return {};
  const auto g = topGeometry(element, index, a);
  if (!g) return {};
  // Each word's first and last characters tell where the lines of the range begin and end.
  std::vector<ax::Rect> lines;
  for (const int k : wordEnds(a, b)) {
    const auto r = bounds(element, k, 0);
    // A character off screen is placed just above and left of the view.
    if (!r || r->y < g->frame.y || r->y >= g->frame.y + g->frame.height) continue;
    // The last character of a wrapped line is measured against the next line's first: no width.
    const ax::Rect box{r->x - g->shift, r->y, std::max(r->width, 0.0), g->pitch};
    if (!lines.empty() && std::abs(lines.back().y - box.y) < 1) {
      lines.back() = unite(lines.back(), box);
    } else {
      lines.push_back(box);
    }
  }
  return lines;
}

std::optional<ax::Rect> HighlightMeasurer::pdfCharRect(const ax::Element& element, int offset) {
  const auto r = bounds(element, offset, 1);
  if (r && r->width > 0 && r->height > 0) return r;
  return std::nullopt;
}

std::vector<ax::Rect> HighlightMeasurer::pdfRects(const ax::Element& element, int index, int a, int b) {
  if (!rawText_) return {};
  const std::u16string units = *rawText_;
  std::vector<ax::Rect> rects;
  while (a < b) {
    const auto block = pdfBlock(element, index, a, units);
    if (!block) break;
    std::map<int, std::pair<double, double>> extent;  // line -> smallest x0, largest x1
    // Only characters inside both the block and the range count. Characters left out of chars,
    // such as those judged too wide, are skipped.
    for (int at = std::max(a, block->start); at < std::min(block->end, b); ++at) {
      const auto c = block->chars.find(at);
      if (c == block->chars.end()) continue;
      auto [it, fresh] = extent.try_emplace(c->second.line, c->second.x0, c->second.x1);
      if (!fresh) {
        it->second.first = std::min(it->second.first, c->second.x0);
        it->second.second = std::max(it->second.second, c->second.x1);
      }
    }
    const int n = std::max(1, block->lines);
    const double row = block->h / n;
    for (const auto& [line, x] : extent) {
      rects.push_back({x.first, block->y + row * line, x.second - x.first, row});
    }
    // a advances at least one unit each time, so the loop cannot stall.
    a = std::max(block->end, a + 1);
  }
  return rects;
}

std::optional<PDFBlock> HighlightMeasurer::pdfBlock(const ax::Element& element, int index, int a,
                                                    const std::u16string& units) {
  // A block already found that contains `a` is reused without any queries.
  auto& known = pdfBlocks_[index];
  for (const PDFBlock& block : known) {
    if (block.start <= a && a < block.end) return block;
  }
  const int size = static_cast<int>(units.size());
  while (a < size && a >= 0 && isBlank(units[a])) ++a;
  if (a < 0 || a >= size) return std::nullopt;

  int probes = 1;
  const auto anchor = pdfCharRect(element, a);
  if (!anchor) return std::nullopt;

  // Back to the block's first character.
  int start = a;
  // Walks back over blanks, at most kBackProbes characters. It stops at the first character that
  // cannot be measured or that sits outside the anchor's box.
  for (int back = 0; back < kBackProbes && start > 0; ++back) {
    int previous = start - 1;
    while (previous > 0 && isBlank(units[previous])) --previous;
    if (isBlank(units[previous])) break;
    ++probes;
    const auto r = pdfCharRect(element, previous);
    if (!r || !sameBox(*r, *anchor)) break;
    start = previous;
  }

  // Forward over the block, keeping every character in the anchor's box.
  std::vector<std::pair<int, ax::Rect>> accepted;
  // Walks forward until a character leaves the anchor's box or kBlockProbes queries have been
  // made. Unmeasurable characters are skipped rather than ending the block.
  for (int at = start; at < size && probes < kBlockProbes; ++at) {
    if (isBlank(units[at])) continue;
    ++probes;
    const auto r = pdfCharRect(element, at);
    if (!r) continue;
    if (!sameBox(*r, *anchor)) break;
    accepted.emplace_back(at, *r);
  }

  PDFBlock block;
  block.start = start;
  // The block always reaches past `a`, so pdfRects makes progress.
  block.end = std::max(accepted.empty() ? a + 1 : accepted.back().first + 1, a + 1);
  block.y = anchor->y;
  block.h = anchor->height;
  if (!accepted.empty()) {
    std::vector<double> widths;
    widths.reserve(accepted.size());
    for (const auto& [at, r] : accepted) widths.push_back(r.width);
    std::sort(widths.begin(), widths.end());
    // Characters wider than 3.5 times the median width, and at least 4, are left out. A median of
    // 6 gives a limit of 21.
    const double limit = std::max(4.0, 3.5 * widths[widths.size() / 2]);
    int line = 0;
    std::optional<double> previousX;
    for (const auto& [at, r] : accepted) {
      if (r.width > limit) continue;
      // A character starting more than 1 point left of the previous one begins a new line.
      if (previousX && r.x < *previousX - 1) ++line;
      previousX = r.x;
      block.chars[at] = {r.x, r.x + r.width, line};
    }
    block.lines = line + 1;
  }
  ++pdfBlockLogs_;
  // Only the first two blocks are logged.
  if (pdfBlockLogs_ <= 2) {
    Log::write("highlight: pdf block " + std::to_string(block.end - block.start) + " chars, " +
               std::to_string(block.lines) + " lines, " + std::to_string(probes) + " calls");
  }
  known.push_back(block);
  return block;
}

// Each box is merged into the latest earlier box on the same line: centres within max(3, 0.3 × its
// height) and at most 80 points apart horizontally. Otherwise it starts a new box.
std::vector<ax::Rect> HighlightMeasurer::mergeLines(const std::vector<ax::Rect>& rects) {
  std::vector<ax::Rect> out;
  for (const ax::Rect& r : rects) {
    bool merged = false;
    for (auto e = out.rbegin(); e != out.rend(); ++e) {
      const bool sameLine = std::abs(centreY(r) - centreY(*e)) < std::max(3.0, 0.3 * r.height);
      // Overlapping boxes have negative gaps, so they always count as near.
      const bool near = r.x - (e->x + e->width) <= 80 && e->x - (r.x + r.width) <= 80;
      if (sameLine && near) {
        *e = unite(*e, r);
        merged = true;
        break;
      }
    }
    if (!merged) out.push_back(r);
  }
  return out;
}

}  // namespace orvak
