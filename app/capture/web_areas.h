// What of a walk is page content: the nodes inside its web areas (nested ones included), the
// areas themselves and the browser's own frame around them left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/page/ax_node.h"

namespace orvak {

// Calls `f(index, node)` for each node inside a web area, in walk order.
template <class F>
void forEachInWebAreas(const std::vector<AXNode>& nodes, F&& f) {
  std::optional<std::int64_t> areaDepth;  // the depth of the area the walk is inside, if any
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const AXNode& n = nodes[i];
    if (areaDepth && n.depth <= *areaDepth) areaDepth.reset();
    if (!areaDepth) {
      if (n.role == Role::webArea) areaDepth = n.depth;
      continue;
    }
    f(i, n);
  }
}

}  // namespace orvak
