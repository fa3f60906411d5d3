// Stage 9: the stretch lists of the result and where reading starts.
#include <algorithm>
#include "core/page/cleaner_stages.h"
#include "core/page/cleaner_vocabulary.h"
#include "core/text/text.h"

namespace orvak::Cleaner::detail {

namespace {

// Horizontal extent of a paragraph; 0 while no frame has widened it (minX still +infinity, maxX
// still -infinity) or when its frames make a single vertical line.
double width(const Para& p) { return p.minX < p.maxX ? p.maxX - p.minX : 0; }

// A paragraph may open the reading when it is visible, when at least half of its framed characters
// are visible, and when it is a heading or at least 0.4 as wide as the widest; with the widest at
// 500 points a body paragraph needs 200.
bool qualifies(const Para& p, double widest) {
  if (!p.visible) return false;
  // Example: 10 framed and 4 visible gives 8 < 10, so a mostly off-screen paragraph is refused;
  // with no framed characters this test is passed over.
  if (p.framedChars > 0 && 2 * p.visibleChars < p.framedChars) return false;
  return p.heading || width(p) >= 0.4 * widest;
}

// The start of the line holding character `caret` of the paragraph.
int lineStart(const Para& p, int caret) {
  // The caret is taken in grapheme clusters, not bytes; a caret past the end is clamped to the
  // text's length before the walk back to the last newline.
  const auto chars = text::graphemes(p.text);
  int c = std::min<int>(caret, int(chars.size()));
  while (c > 0 && !text::isNewline(chars[std::size_t(c - 1)])) --c;
  return c;
}

ReadStart startPoint(const std::vector<Para>& paras, const Layout& text, bool hasGeometry, bool caretIsReadingPlace) {
  const auto fromTop = [](int offset, ReadStart::Reason reason) {
    // An offset under minSkipChars gives the default ReadStart: offset 150 reads from the top, 250
    // starts there.
    return offset < minSkipChars ? ReadStart{} : ReadStart{offset, reason, std::nullopt};
  };
  const bool anyVisible = std::any_of(paras.begin(), paras.end(), [](const Para& p) { return p.visible; });
  const auto withCaret = std::find_if(paras.begin(), paras.end(),
                                      [&](const Para& p) { return caretIsReadingPlace && p.caret.has_value(); });
  // The caret, where allowed, goes first: the first paragraph with one is used when it is visible
  // or when no paragraph is visible at all.
  if (withCaret != paras.end() && (!anyVisible || withCaret->visible)) {
    const auto i = std::size_t(withCaret - paras.begin());
    // Paragraph offset in the joined text plus the start of the caret's line, so reading begins at
    // the head of that line rather than mid-line.
    return fromTop(text.starts[i] + lineStart(*withCaret, *withCaret->caret), ReadStart::Reason::cursor);
  }
  if (hasGeometry) {
    const auto i = firstReadable(paras);
    if (!i) return {};
    return fromTop(text.starts[std::size_t(*i)], ReadStart::Reason::viewport);
  }
  return {};
}

}  // namespace

std::optional<int> firstReadable(const std::vector<Para>& paras) {
  if (paras.empty()) return std::nullopt;
  double widest = 0;
  for (const Para& p : paras) widest = std::max(widest, width(p));
  std::optional<std::size_t> j;
  for (std::size_t i = 0; i < paras.size() && !j; ++i) {
    if (qualifies(paras[i], widest)) j = i;
  }
  // Nothing qualifies: fall back to the first visible paragraph, or none.
  if (!j) {
    for (std::size_t i = 0; i < paras.size(); ++i) {
      if (paras[i].visible) return int(i);
    }
    return std::nullopt;
  }
  // A visible heading just below a short opening paragraph or two starts the reading instead.
  int sum = 0;
  // Looks at up to three paragraphs from j, skipping invisible ones. A heading at j returns j; a
  // heading after it wins when the visible text before it sums under 701 characters: j of 120
  // characters, then a heading at j+1, gives j+1.
  for (std::size_t k = *j; k < paras.size() && k < *j + 3; ++k) {
    const Para& p = paras[k];
    if (!p.visible) continue;
    if (p.heading) return int(sum < 701 && k > *j ? k : *j);
    sum += p.length;
  }
  return int(*j);
}

// Needs one entry in text.starts per paragraph; each paragraph's spans are shifted by its start,
// and visible spans are recorded only for paragraphs with framed characters.
Stretches finish(const std::vector<Para>& paras, const Layout& text, bool hasGeometry, bool caretIsReadingPlace) {
  Stretches out;
  for (std::size_t i = 0; i < paras.size(); ++i) {
    const Para& p = paras[i];
    const int s = text.starts[i];
    for (const TextSpan& span : p.spans) out.spans.push_back({span.node, span.start + s, span.end + s});
    if (p.visible && p.framedChars > 0) out.visibleSpans.push_back({s, s + p.length});
    if (p.heading) out.headingStarts.push_back(s);
  }
  out.start = startPoint(paras, text, hasGeometry, caretIsReadingPlace);
  return out;
}

}  // namespace orvak::Cleaner::detail
