#include "core/page/drawn_pages.h"

#include <algorithm>

namespace orvak::DrawnPages {

bool isUndrawn(const AXNode& node) {
  return node.childCount == 0 && node.domClasses &&
         std::find(node.domClasses->begin(), node.domClasses->end(), "page") != node.domClasses->end() &&
         (!node.text || node.text == node.title);
}

std::optional<std::int64_t> firstUndrawnAfter(const std::vector<AXNode>& nodes, std::int64_t after) {
  for (const AXNode& n : nodes) {
    if (n.id > after && isUndrawn(n)) return n.id;
  }
  return std::nullopt;
}

}  // namespace orvak::DrawnPages
