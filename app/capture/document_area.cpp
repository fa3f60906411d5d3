#include "app/capture/document_area.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/text/text.h"

namespace orvak::DocumentArea {

namespace {

// What a text holds in place of a child that is not text (U+FFFC).
constexpr std::string_view kObjectMark = "\xEF\xBF\xBC";

double area(const AXNode& n) { return n.frame ? std::max(0.0, (*n.frame)[2]) * std::max(0.0, (*n.frame)[3]) : 0; }

// Characters of each node's text and of the texts below it, blanks and the marks standing for
// children left out.
std::vector<std::int64_t> subtreeChars(const std::vector<AXNode>& nodes) {
  std::vector<std::int64_t> chars(nodes.size(), 0);
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (nodes[i].text) {
      std::string visible = *nodes[i].text;
      for (auto mark = visible.find(kObjectMark); mark != std::string::npos; mark = visible.find(kObjectMark, mark)) {
        visible.erase(mark, kObjectMark.size());
      }
      chars[i] += text::graphemeCount(text::trim(visible));
    }
    if (nodes[i].parent && *nodes[i].parent >= 0 && static_cast<std::size_t>(*nodes[i].parent) < i) {
      chars[static_cast<std::size_t>(*nodes[i].parent)] += chars[i];
    }
  }
  return chars;
}

}  // namespace

std::optional<std::size_t> of(const std::vector<AXNode>& nodes) {
  if (nodes.empty()) return std::nullopt;
  const double window = area(nodes[0]);
  if (window <= 0) return std::nullopt;
  std::optional<std::size_t> found;
  std::size_t at = 0;
  for (;;) {
    // The largest child covering a good part of the window; nodes come after their parents.
    std::optional<std::size_t> next;
    for (std::size_t i = at + 1; i < nodes.size(); ++i) {
      if (nodes[i].parent != static_cast<std::int64_t>(at) || area(nodes[i]) < kShare * window) continue;
      if (!next || area(nodes[i]) > area(nodes[*next])) next = i;
    }
    if (!next) return found;
    found = at = *next;
  }
}

Shown shown(const std::vector<AXNode>& nodes) {
  const auto found = of(nodes);
  if (!found) return Shown::text;
  const AXNode& document = nodes[*found];
  // A page says for itself whether it is loading or empty.
  if (document.role == Role::webArea) return Shown::text;
  const std::int64_t chars = subtreeChars(nodes)[*found];
  if (document.role == Role::textArea) return chars > 0 ? Shown::text : Shown::empty;
  return chars >= area(document) / kPointsPerCharacter ? Shown::text : Shown::none;
}

}  // namespace orvak::DocumentArea
