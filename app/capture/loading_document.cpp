#include "app/capture/loading_document.h"

#include <algorithm>
#include <cstddef>

namespace orvak::LoadingDocument {

bool busy(const ax::Element& element) {
  const auto answer = element.attribute(ax::attr::elementBusy);
  const bool* is = answer ? answer.value.as<bool>() : nullptr;
  return is != nullptr && *is;
}

namespace {

// Whether a node below `area` (the nodes after it, deeper than it) has text.
bool holdsText(const std::vector<AXNode>& nodes, std::size_t area) {
  for (std::size_t i = area + 1; i < nodes.size() && nodes[i].depth > nodes[area].depth; ++i) {
    if (nodes[i].text && !nodes[i].text->empty()) return true;
  }
  return false;
}

}  // namespace

bool stillLoading(const WalkResult& walk, const LoadingPane& pane) {
  const std::vector<AXNode>& nodes = walk.nodes;
  const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const AXNode& n) { return n.domId == pane.id; });
  if (found == nodes.end()) {
    return pane.comesLate &&
           std::any_of(nodes.begin(), nodes.end(), [](const AXNode& n) { return n.role == Role::webArea; });
  }
  const auto at = static_cast<std::size_t>(found - nodes.begin());
  bool areas = false;
  for (std::size_t i = at + 1; i < nodes.size() && nodes[i].depth > nodes[at].depth; ++i) {
    if (nodes[i].role != Role::webArea) continue;
    areas = true;
    if (pane.untilItsArea) break;
    if (!holdsText(nodes, i) || (i < walk.elements.size() && busy(walk.elements[i]))) return true;
  }
  // The pane is there a moment before the document's area (Thunderbird's header and its status
  // bar's "Loading Message…" show meanwhile).
  return !areas;
}

}  // namespace orvak::LoadingDocument
