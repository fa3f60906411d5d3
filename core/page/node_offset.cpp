#include "core/page/node_offset.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/page/cleaner.h"
#include "core/text/text.h"

namespace orvak {

namespace {

// How many characters of a span's start are looked for in the node's text to find where the span
// came from (enough to tell a repeated phrase apart, few enough to stay cheap).
constexpr int kProbe = 32;

std::vector<std::string> characters(std::string_view s) {
  std::vector<std::string> out;
  for (const auto g : text::graphemes(s)) out.emplace_back(g);
  return out;
}

}  // namespace

std::optional<int> cleanOffsetOfNode(const CleanResult& clean, int node, std::string_view raw, int utf16,
                                     bool pdfText) {
  const Cleaner::NormMapping mapping = Cleaner::normMap(raw, pdfText);
  const auto normalised = characters(mapping.text);
  if (normalised.empty() || mapping.utf16.size() != normalised.size() + 1) return std::nullopt;
  // The first normalised character at or after the offset.
  const auto at = std::lower_bound(mapping.utf16.begin(), mapping.utf16.end() - 1, utf16);
  const int k = static_cast<int>(at - mapping.utf16.begin());
  const auto cleaned = characters(clean.text);
  const int count = static_cast<int>(cleaned.size());
  // Where each of the node's spans came from in its text. The spans follow the text's order but
  // for what the cleaner moved (a PDF's footnote, read after the sentence it cut): a span not
  // found after the one before is looked for from the text's start.
  struct Placed {
    int from;  // in the node's normalised text
    const TextSpan* span;
  };
  std::vector<Placed> placed;
  std::size_t searchFrom = 0;
  for (const TextSpan& span : clean.spans) {
    if (span.node != node || span.start < 0 || span.end > count || span.start >= span.end) continue;
    const auto probe = static_cast<std::ptrdiff_t>(std::min(kProbe, span.end - span.start));
    const auto first = cleaned.begin() + span.start;
    auto found = std::search(normalised.begin() + static_cast<std::ptrdiff_t>(searchFrom), normalised.end(), first,
                             first + probe);
    const bool inOrder = found != normalised.end();
    if (!inOrder) found = std::search(normalised.begin(), normalised.end(), first, first + probe);
    if (found == normalised.end()) continue;
    const int d = static_cast<int>(found - normalised.begin());
    placed.push_back({d, &span});
    if (inOrder) searchFrom = static_cast<std::size_t>(d + (span.end - span.start));
  }
  const Placed* next = nullptr;
  for (const Placed& p : placed) {
    if (k >= p.from && k < p.from + (p.span->end - p.span->start)) return p.span->start + (k - p.from);
    if (k < p.from && (!next || p.from < next->from)) next = &p;
  }
  if (next) return next->span->start;
  return std::nullopt;
}

}  // namespace orvak
