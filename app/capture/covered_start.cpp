#include "app/capture/covered_start.h"

#include <algorithm>

#include "core/base/log.h"
#include "core/page/cleaner.h"
#include "core/text/text.h"

namespace orvak::CoveredStart {

namespace {

// Paragraphs passed over because something covered them, at most.
constexpr int kMaxCovered = 4;

bool atOrBelow(const std::vector<AXNode>& nodes, int node, int ancestor) {
  // Bounded by the list's length: a damaged parent chain cannot loop.
  for (std::size_t steps = 0; node >= 0 && steps <= nodes.size(); ++steps) {
    if (node == ancestor) return true;
    const auto& parent = nodes[static_cast<std::size_t>(node)].parent;
    if (!parent || *parent < 0 || static_cast<std::size_t>(*parent) >= nodes.size()) return false;
    node = static_cast<int>(*parent);
  }
  return false;
}

// A point about the middle of the first line of a node's text: a line the header hides less than
// half of is still read.
ax::Point probePoint(const Frame& f) { return {f[0] + std::min(f[2] / 2, 24.0), f[1] + std::min(f[3] / 2, 12.0)}; }

// The nodes of the paragraph that starts at `offset`: every span from there to the paragraph's end.
std::vector<int> paragraphNodes(const CleanResult& r, int offset) {
  const auto map = text::GraphemeMap(r.text);
  const auto from = static_cast<std::size_t>(map.utf8Offset(offset));
  const auto breakAt = r.text.find("\n\n", from);
  const int end =
      breakAt == std::string::npos ? r.chars : text::graphemeCount(std::string_view(r.text).substr(0, breakAt));
  std::vector<int> out;
  for (const TextSpan& s : r.spans) {
    if (s.end > offset && s.start < end) out.push_back(s.node);
  }
  return out;
}

}  // namespace

bool coveredAt(const std::vector<AXNode>& nodes, const std::vector<ax::Element>& elements, int node,
               const ax::Element& answered) {
  const auto found = std::find(elements.begin(), elements.end(), answered);
  if (found == elements.end()) return false;
  const int other = static_cast<int>(found - elements.begin());
  return !atOrBelow(nodes, other, node) && !atOrBelow(nodes, node, other);
}

CleanResult clean(std::vector<AXNode> nodes, const std::vector<ax::Element>& elements,
                  const std::optional<Frame>& windowFrame, const ReadingProfile& profile,
                  const std::optional<std::string>& url, const HitTest& hit, const DecidedElsewhere& decided) {
  CleanResult r = Cleaner::clean(nodes, windowFrame, profile, url);
  if (!windowFrame || !hit) return r;
  if (r.start.reason == ReadStart::Reason::viewport && decided && decided(r)) return r;
  for (int passed = 0; passed < kMaxCovered; ++passed) {
    if (r.start.reason != ReadStart::Reason::viewport) return r;
    const auto paragraph = paragraphNodes(r, r.start.offset);
    const auto first = std::find_if(paragraph.begin(), paragraph.end(), [&](int n) {
      return n >= 0 && static_cast<std::size_t>(n) < nodes.size() && static_cast<std::size_t>(n) < elements.size() &&
             nodes[static_cast<std::size_t>(n)].frame;
    });
    if (first == paragraph.end()) return r;
    const Frame frame = *nodes[static_cast<std::size_t>(*first)].frame;
    const auto answered = hit(probePoint(frame));
    if (!answered || !coveredAt(nodes, elements, *first, *answered)) return r;
    // Taken for text just above the window, as if scrolled past.
    for (int n : paragraph) {
      if (n < 0 || static_cast<std::size_t>(n) >= nodes.size()) continue;
      auto& f = nodes[static_cast<std::size_t>(n)].frame;
      if (f) (*f)[1] = (*windowFrame)[1] - (*f)[3] - 1;
    }
    Log::write("start: the first paragraph on screen is covered by another element; passed over");
    r = Cleaner::clean(nodes, windowFrame, profile, url);
  }
  return r;
}

}  // namespace orvak::CoveredStart
