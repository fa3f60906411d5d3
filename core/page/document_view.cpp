#include "core/page/document_view.h"

#include <algorithm>
#include <set>

namespace orvak::DocumentView {

namespace {

// The views `node` lies in, innermost first, itself included when it is one.
std::vector<std::int64_t> viewsAround(std::int64_t node, const std::vector<AXNode>& nodes) {
  std::vector<std::int64_t> views;
  // A walk's parents come before their children; a parent at or after its child would loop.
  for (std::optional<std::int64_t> at = node; at && *at >= 0 && static_cast<std::size_t>(*at) < nodes.size();) {
    const AXNode& n = nodes[static_cast<std::size_t>(*at)];
    if (isView(n)) views.push_back(*at);
    if (n.parent && *n.parent >= *at) break;
    at = n.parent;
  }
  return views;
}

}  // namespace

bool isView(const AXNode& node) {
  return node.role == Role::webArea || node.role == Role::scrollArea || node.role == Role::textArea;
}

std::optional<std::int64_t> holding(const std::vector<TextSpan>& spans, const std::vector<AXNode>& nodes) {
  std::optional<std::vector<std::int64_t>> common;  // innermost first
  std::set<std::int64_t> seen;
  for (const TextSpan& span : spans) {
    if (!seen.insert(span.node).second) continue;
    const auto views = viewsAround(span.node, nodes);
    if (!common) {
      common = views;
      continue;
    }
    std::erase_if(*common, [&](std::int64_t v) { return std::find(views.begin(), views.end(), v) == views.end(); });
  }
  if (!common || common->empty()) return std::nullopt;
  return common->front();
}

}  // namespace orvak::DocumentView
