/*
 * Judges from one walk's nodes whether a viewer's layout has settled: the node count and raw
 * characters to compare with the next walk, a time-budget cut with budget to spare, and leaf nodes
 * without text that share the last filled page's role and parent.
 */
#include "app/capture/laid_out_pages.h"

#include <algorithm>

namespace orvak::LaidOutPages {

Layout of(const WalkResult& walk) { return {walk.nodes.size(), walk.rawChars()}; }

bool cutWhereUnanswered(const WalkResult& walk, double budgetMs) {
  return walk.truncatedReason == "timeBudget" && walk.ms < budgetMs;
}

bool partFollows(const WalkResult& walk) {
  if (walk.truncatedReason == "part") return true;
  const auto last = std::find_if(walk.nodes.rbegin(), walk.nodes.rend(), [](const AXNode& n) { return n.text.has_value(); });
  if (last == walk.nodes.rend()) return false;
  const AXNode& page = *last;
  // `last.base()` points just past the last node with text, so only later nodes are searched; for
  // nodes [A text, B text, C empty leaf beside B], C counts.
  return std::any_of(last.base(), walk.nodes.end(), [&](const AXNode& n) {
    return !n.text && n.childCount == 0 && n.role == page.role && n.parent == page.parent;
  });
}

std::optional<ax::Element> firstUnfilledAfter(const WalkResult& walk, const ax::Element& page) {
  const std::size_t count = std::min(walk.nodes.size(), walk.elements.size());
  std::size_t at = 0;
  while (at < count && walk.elements[at] != page) ++at;
  // Where `page` is not among the elements, `at` equals `count` and nothing is read.
  for (std::size_t k = at + 1; k < count; ++k) {
    const AXNode& n = walk.nodes[k];
    if (!n.text && n.childCount == 0 && n.role == walk.nodes[at].role && n.parent == walk.nodes[at].parent) {
      return walk.elements[k];
    }
  }
  return std::nullopt;
}

}  // namespace orvak::LaidOutPages
