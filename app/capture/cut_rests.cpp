#include "app/capture/cut_rests.h"

#include <algorithm>
#include <vector>

#include "core/page/cut_paragraphs.h"

namespace orvak::CutRests {

namespace {

// One past the last node of the subtree of node `i`.
std::size_t subtreeEnd(const std::vector<AXNode>& nodes, std::size_t i) {
  std::size_t j = i + 1;
  while (j < nodes.size() && nodes[j].depth > nodes[i].depth) ++j;
  return j;
}

}  // namespace

void follow(WalkResult& walk, const DocumentMore::FlowOf& flowOf) {
  const std::vector<AXNode>& nodes = walk.nodes;
  std::vector<std::size_t> order(nodes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  bool moved = false;
  for (std::size_t i = 0; i < nodes.size() && i < walk.elements.size(); ++i) {
    if (!nodes[i].text || !CutParagraphs::endsAtAWrap(*nodes[i].text)) continue;
    const auto rest = flowOf(walk.elements[i]);
    if (!rest) continue;
    const auto at = std::find(walk.elements.begin() + static_cast<std::ptrdiff_t>(i) + 1, walk.elements.end(), *rest);
    if (at == walk.elements.end()) continue;
    const auto j = static_cast<std::size_t>(at - walk.elements.begin());
    if (nodes[j].parent != nodes[i].parent) continue;
    // Where the two stand in the order now: the rest's block goes right after the first part's.
    const auto firstEnd = std::find(order.begin(), order.end(), subtreeEnd(nodes, i) - 1) + 1;
    const auto restFrom = std::find(order.begin(), order.end(), j);
    if (restFrom == firstEnd || restFrom < firstEnd) continue;
    const auto restTo = restFrom + static_cast<std::ptrdiff_t>(subtreeEnd(nodes, j) - j);
    std::rotate(firstEnd, restFrom, restTo);
    moved = true;
  }
  if (moved) AXWalker::reorder(walk, order);
}

}  // namespace orvak::CutRests
