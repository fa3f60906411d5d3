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

bool contains(const Frame& f, ax::Point p) {
  return p.x >= f[0] && p.x < f[0] + f[2] && p.y >= f[1] && p.y < f[1] + f[3];
}

// Whether an element of the walk besides the node's own (neither inside it nor around it) has a
// frame over the point: only such an element can answer there as its cover.
bool overlapped(const std::vector<AXNode>& nodes, int node, ax::Point probe) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const int other = static_cast<int>(i);
    if (!nodes[i].frame || !contains(*nodes[i].frame, probe)) continue;
    if (!atOrBelow(nodes, other, node) && !atOrBelow(nodes, node, other)) return true;
  }
  return false;
}

// A paragraph that would start reading, and the window cleaned so that it does.
struct Candidate {
  int node = -1;  // its first node with a frame
  ax::Point probe;
  bool mayBeCovered = false;  // another element's frame holds the probe
  std::vector<int> paragraph;
  CleanResult cleaned;
};

// The paragraph where reading starts in `r` when that is the first paragraph on screen, and a
// node of it has a frame.
std::optional<Candidate> candidateIn(const CleanResult& r, const std::vector<AXNode>& nodes,
                                     const std::vector<ax::Element>& elements) {
  if (r.start.reason != ReadStart::Reason::viewport) return std::nullopt;
  auto paragraph = paragraphNodes(r, r.start.offset);
  const auto first = std::find_if(paragraph.begin(), paragraph.end(), [&](int n) {
    return n >= 0 && static_cast<std::size_t>(n) < nodes.size() && static_cast<std::size_t>(n) < elements.size() &&
           nodes[static_cast<std::size_t>(n)].frame;
  });
  if (first == paragraph.end()) return std::nullopt;
  const int node = *first;
  const ax::Point probe = probePoint(*nodes[static_cast<std::size_t>(node)].frame);
  return Candidate{node, probe, overlapped(nodes, node, probe), std::move(paragraph), r};
}

// Taken for text just above the window, as if scrolled past.
void passOver(std::vector<AXNode>& nodes, const std::vector<int>& paragraph, const Frame& windowFrame) {
  for (int n : paragraph) {
    if (n < 0 || static_cast<std::size_t>(n) >= nodes.size()) continue;
    auto& f = nodes[static_cast<std::size_t>(n)].frame;
    if (f) (*f)[1] = windowFrame[1] - (*f)[3] - 1;
  }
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
  // How soon the page's answer came at the last paragraph whose answer was heard to change.
  std::optional<double> answeredWithin;
  for (int passed = 0; passed < kMaxCovered;) {
    // The paragraphs asked together: the first on screen, and while the walk's frames say the last
    // one may be covered and the program answers points together, the one that would start reading
    // if it were, each with its window cleaned.
    std::vector<Candidate> asked;
    for (CleanResult at = r;;) {
      auto next = candidateIn(at, nodes, elements);
      if (!next) break;
      const bool mayBeCovered = next->mayBeCovered;
      asked.push_back(std::move(*next));
      if (!profile.answersPointsTogether || !mayBeCovered || passed + static_cast<int>(asked.size()) >= kMaxCovered) {
        break;
      }
      passOver(nodes, asked.back().paragraph, *windowFrame);
      at = Cleaner::clean(nodes, windowFrame, profile, url);
    }
    if (asked.empty()) return r;
    std::vector<ax::Point> points;
    for (const Candidate& c : asked) points.push_back(c.probe);
    PointAnswer::Known known;
    if (profile.answersPointsTogether) {
      known.drawnOver = [&](std::size_t i, const ax::Element& answered) {
        return i < asked.size() && coveredAt(nodes, elements, asked[i].node, answered);
      };
    }
    // Held only for a cover the frames do not foresee: as long as the page has just been heard to
    // take. A paragraph an element's frame lies over keeps the whole hold for its cover's answer.
    const bool foreseen = std::any_of(asked.begin(), asked.end(), [](const Candidate& c) { return c.mayBeCovered; });
    if (!foreseen) known.answeredWithin = answeredWithin;
    auto settled = hit(points, known);
    if (settled.anewWithin) answeredWithin = settled.anewWithin;
    const auto& answers = settled.answers;
    for (std::size_t i = 0; i < asked.size(); ++i) {
      const auto& answered = i < answers.size() ? answers[i] : std::nullopt;
      if (!answered || !coveredAt(nodes, elements, asked[i].node, *answered)) return std::move(asked[i].cleaned);
      Log::write("start: the first paragraph on screen is covered by another element; passed over");
    }
    // Every one asked is covered: the last, not passed over while its cover was unforeseen, is now.
    passOver(nodes, asked.back().paragraph, *windowFrame);
    passed += static_cast<int>(asked.size());
    r = Cleaner::clean(nodes, windowFrame, profile, url);
  }
  return r;
}

}  // namespace orvak::CoveredStart
