#include "core/page/drawn_pages.h"

#include <algorithm>

#include "core/text/text.h"

namespace orvak::DrawnPages {

namespace {

bool isPage(const AXNode& node) {
  return node.domClasses && std::find(node.domClasses->begin(), node.domClasses->end(), "page") != node.domClasses->end();
}

// Whether some element inside page `page` says a word: the viewer draws a page's picture first and
// puts in its text a batch of lines at a time after.
bool holdsText(const std::vector<AXNode>& nodes, std::int64_t page) {
  for (auto k = static_cast<std::size_t>(page) + 1; k < nodes.size(); ++k) {
    if (!nodes[k].text || text::trim(*nodes[k].text).empty()) continue;
    for (auto up = nodes[k].parent; up && *up >= page; up = nodes[static_cast<std::size_t>(*up)].parent) {
      if (*up == page) return true;
    }
  }
  return false;
}

}  // namespace

bool isUndrawn(const AXNode& node) {
  return node.childCount == 0 && isPage(node) && (!node.text || node.text == node.title);
}

std::optional<std::int64_t> firstUndrawnAfter(const std::vector<AXNode>& nodes, std::int64_t after) {
  for (const AXNode& n : nodes) {
    if (n.id > after && (isUndrawn(n) || (isPage(n) && !holdsText(nodes, n.id)))) return n.id;
  }
  return std::nullopt;
}

bool lastPageDrawn(const std::vector<AXNode>& nodes) {
  const auto last = std::find_if(nodes.rbegin(), nodes.rend(), isPage);
  return last != nodes.rend() && holdsText(nodes, last->id);
}

bool drawingNearView(const std::vector<AXNode>& nodes, const Frame& view) {
  std::vector<std::int64_t> near;  // the pages in view, then the one after them
  for (const AXNode& n : nodes) {
    if (!isPage(n) || !n.frame) continue;
    const double top = (*n.frame)[1];
    const bool shows = top < view[1] + view[3] && top + (*n.frame)[3] > view[1];
    if (shows) {
      near.push_back(n.id);
    } else if (!near.empty()) {
      near.push_back(n.id);
      break;
    }
  }
  return std::any_of(near.begin(), near.end(), [&](std::int64_t page) { return !holdsText(nodes, page); });
}

}  // namespace orvak::DrawnPages
