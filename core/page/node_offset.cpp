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
  std::size_t searchFrom = 0;
  for (const TextSpan& span : clean.spans) {
    if (span.node != node || span.start < 0 || span.end > count || span.start >= span.end) continue;
    const auto probe = static_cast<std::size_t>(std::min(kProbe, span.end - span.start));
    const auto first = cleaned.begin() + span.start;
    const auto found = std::search(normalised.begin() + static_cast<std::ptrdiff_t>(searchFrom), normalised.end(),
                                   first, first + static_cast<std::ptrdiff_t>(probe));
    if (found == normalised.end()) continue;
    const int d = static_cast<int>(found - normalised.begin());
    const int length = span.end - span.start;
    if (k < d) return span.start;
    if (k < d + length) return span.start + (k - d);
    searchFrom = static_cast<std::size_t>(d + length);
  }
  return std::nullopt;
}

}  // namespace orvak
