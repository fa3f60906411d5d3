#include "app/capture/page_selection.h"

#include <algorithm>
#include <limits>

#include "core/base/timing.h"
#include "core/page/node_offset.h"

namespace orvak::PageSelection {

namespace {

// Levels between the element whose own text holds an end of the selection and the texts the walk
// took of it: a paragraph's runs, a link's run within it.
constexpr int kRunLevels = 3;

struct Asking {
  const WalkResult& walk;
  Limits limits;
  Answers& answers;
  std::uint64_t began = Clock::now();
  // Written as the questions go: the search's own record, one search at a time.
  mutable Searched* record = nullptr;
  double left() const { return limits.budgetSeconds - Clock::ms(began) / 1000; }
  // The first way the search went wrong is the one it ends with, unless it finds the selection
  // all the same.
  void missed(Ending why) const {
    if (record->ending == Ending::noneSelected) record->ending = why;
  }

  // The answer of `question` to `element` within what is left; none when time is up. A question
  // that went unanswered in its time, or found no time left, cuts the search. A question a search
  // before this one had answered is not asked again.
  template <class Q>
  std::optional<ax::Result<ax::Value>> ask(const ax::Element& element, Answers::Question kind, std::int64_t index,
                                           Q&& question) const {
    if (const auto* known = answers.find(element, kind, index)) return *known;
    const double now = left();
    if (now <= 0) {
      record->cut = true;
      return std::nullopt;
    }
    element.setMessagingTimeout(std::min(limits.askSeconds, now));
    const std::uint64_t asked = Clock::now();
    auto answer = question();
    // The element belongs to the page, which the read asks again with the process-wide time-out.
    element.setMessagingTimeout(0);
    ++record->asked;
    record->answerSeconds.push_back(Clock::ms(asked) / 1000);
    if (!answer && answer.error == ax::Error::cannotComplete) record->cut = true;
    answers.keep(element, kind, index, answer);
    return answer;
  }
};

// An error answer other than "nothing there": the element went away, or its program failed to
// answer, so what it holds is not known.
void heard(ax::Error error, const Asking& a) {
  if (error == ax::Error::invalidElement || error == ax::Error::failure || error == ax::Error::illegalArgument) {
    a.missed(Ending::unanswered);
  }
}

// The element's part of the selection; none when it holds none, or time is up.
std::optional<ax::Range> selectionOf(const ax::Element& element, const Asking& a) {
  const auto answer =
      a.ask(element, Answers::Question::selection, 0, [&] { return element.attribute(ax::attr::selectedTextRange); });
  if (answer && !*answer) heard(answer->error, a);
  const auto* range = answer && *answer ? answer->value.as<ax::Range>() : nullptr;
  if (!range || range->location < 0 || range->length <= 0) return std::nullopt;
  return *range;
}

// The child standing at `index` of the element's text; none at a character of its own.
std::optional<ax::Element> childAt(const ax::Element& element, std::int64_t index, const Asking& a) {
  const auto answer =
      a.ask(element, Answers::Question::childAt, index,
            [&] { return element.parameterizedAttribute(ax::query::elementForIndex, ax::Value(index)); });
  if (answer && !*answer) heard(answer->error, a);
  const auto* child = answer && *answer ? answer->value.as<ax::Element>() : nullptr;
  if (!child || !*child) return std::nullopt;
  return *child;
}

int nodeOf(const WalkResult& walk, const ax::Element& element) {
  const auto found = std::find(walk.elements.begin(), walk.elements.end(), element);
  if (found == walk.elements.end() || static_cast<std::size_t>(found - walk.elements.begin()) >= walk.nodes.size()) {
    return -1;
  }
  return static_cast<int>(found - walk.elements.begin());
}

// Node `node` holds `range` of the selection: the end is in its own text, or in the first (the
// last) of its children in the walk that holds some of the selection.
std::optional<Place> placeIn(int node, ax::Range range, bool last, const Asking& a, int levels) {
  const auto& nodes = a.walk.nodes;
  const AXNode& n = nodes[static_cast<std::size_t>(node)];
  if (n.text) return Place{node, last ? range.location + range.length : range.location};
  if (levels == 0) {
    a.missed(Ending::endNotFollowed);
    return std::nullopt;
  }
  // The walk lists a node's subtree right after it.
  std::vector<int> children;
  for (auto j = static_cast<std::size_t>(node) + 1; j < nodes.size() && nodes[j].depth > n.depth; ++j) {
    if (nodes[j].parent == node) children.push_back(static_cast<int>(j));
  }
  if (last) std::reverse(children.begin(), children.end());
  for (const int child : children) {
    if (const auto part = selectionOf(a.walk.elements[static_cast<std::size_t>(child)], a)) {
      return placeIn(child, *part, last, a, levels - 1);
    }
    if (a.left() <= 0) {
      a.record->cut = true;
      return std::nullopt;
    }
  }
  a.missed(Ending::endNotFollowed);
  return std::nullopt;
}

// Where the selection a web area holds begins (or ends, `last`), followed down from the area.
std::optional<Place> endOf(int area, bool last, const Asking& a) {
  ax::Element current = a.walk.elements[static_cast<std::size_t>(area)];
  for (int level = 0; level < kMaxLevels; ++level) {
    const auto range = selectionOf(current, a);
    if (!range) {
      // The area holding none is the page holding none; an element the area pointed to holding
      // none is the search losing its way.
      if (level > 0) a.missed(Ending::endNotFollowed);
      return std::nullopt;
    }
    const std::int64_t index = last ? range->location + range->length - 1 : range->location;
    if (auto child = childAt(current, index, a)) {
      current = std::move(*child);
      continue;
    }
    const int node = level == 0 ? area : nodeOf(a.walk, current);
    if (node < 0) {
      a.missed(Ending::endNotWalked);
      return std::nullopt;
    }
    return placeIn(node, *range, last, a, kRunLevels);
  }
  a.missed(Ending::endNotFollowed);
  return std::nullopt;
}

std::optional<int> cleanAt(const CleanResult& clean, const std::vector<AXNode>& nodes, Place p, bool pdfText) {
  if (p.node < 0 || static_cast<std::size_t>(p.node) >= nodes.size() || p.utf16 < 0) return std::nullopt;
  const auto& raw = nodes[static_cast<std::size_t>(p.node)].text;
  if (!raw) return std::nullopt;
  return cleanOffsetOfNode(clean, p.node, *raw, static_cast<int>(p.utf16), pdfText);
}

}  // namespace

const ax::Result<ax::Value>* Answers::find(const ax::Element& element, Question question,
                                          std::int64_t index) const {
  for (const Entry& e : entries_) {
    if (e.question == question && e.index == index && e.element == element) return &e.answer;
  }
  return nullptr;
}

void Answers::keep(const ax::Element& element, Question question, std::int64_t index,
                   const ax::Result<ax::Value>& answer) {
  if (!answer && answer.error == ax::Error::cannotComplete) return;
  if (find(element, question, index) == nullptr) entries_.push_back({element, question, index, answer});
}

std::string_view describe(Ending ending) {
  switch (ending) {
    case Ending::found:
      return "found";
    case Ending::noneSelected:
      return "no web area holds a selection";
    case Ending::cut:
      return "cut by its limits";
    case Ending::unanswered:
      return "a question was answered with an error";
    case Ending::endNotWalked:
      return "an end lies in an element the walk did not take";
    case Ending::endNotFollowed:
      return "the element said to hold an end told no part of the selection";
    case Ending::endsCrossed:
      return "the end found lies before its start";
  }
  return "unknown";
}

namespace {

void searchAreas(const WalkResult& walk, const Asking& a, Searched& out) {
  int areas = 0;
  for (std::size_t i = 0; i < walk.nodes.size() && i < walk.elements.size() && areas < kMaxAreas; ++i) {
    if (walk.nodes[i].role != Role::webArea) continue;
    ++areas;
    const auto start = endOf(static_cast<int>(i), false, a);
    if (!start) {
      if (a.left() <= 0) {
        out.cut = true;
        return;
      }
      continue;
    }
    const auto end = endOf(static_cast<int>(i), true, a);
    if (!end) return;
    if (end->node < start->node || (end->node == start->node && end->utf16 <= start->utf16)) {
      a.missed(Ending::endsCrossed);
      return;
    }
    out.found = Found{*start, *end};
    return;
  }
}

}  // namespace

Searched search(const WalkResult& walk, const Limits& limits, Answers& answers) {
  Searched out;
  const Asking a{walk, limits, answers, Clock::now(), &out};
  searchAreas(walk, a, out);
  if (out.found) {
    out.ending = Ending::found;
  } else if (out.cut) {
    out.ending = Ending::cut;
  }
  return out;
}

std::optional<text::GraphemeRange> inClean(const Found& selection, const CleanResult& clean,
                                           const std::vector<AXNode>& nodes, bool pdfText) {
  // Where the cleaner dropped an end's node (furniture, a heading it left out), the selection
  // reaches from the text it kept after its start to the text it kept before its end.
  std::optional<int> start = cleanAt(clean, nodes, selection.start, pdfText);
  if (!start) {
    for (const TextSpan& s : clean.spans) {
      if (s.node > selection.start.node && s.start < s.end) start = std::min(start.value_or(s.start), s.start);
    }
  }
  std::optional<int> end = cleanAt(clean, nodes, selection.end, pdfText);
  if (!end && selection.end.utf16 > 0) {
    if (const auto lastChar = cleanAt(clean, nodes, {selection.end.node, selection.end.utf16 - 1}, pdfText)) {
      end = *lastChar + 1;
    }
  }
  if (!end) {
    for (const TextSpan& s : clean.spans) {
      if (s.node < selection.end.node && s.start < s.end) end = std::max(end.value_or(s.end), s.end);
    }
  }
  if (!start || !end) return std::nullopt;
  const int from = std::max(*start, 0);
  const int to = std::min(*end, clean.chars);
  if (to <= from) return std::nullopt;
  return text::GraphemeRange{from, to};
}

std::string rawText(const Found& selection, const std::vector<AXNode>& nodes) {
  std::string out;
  const auto last = std::min<std::size_t>(static_cast<std::size_t>(std::max(selection.end.node, 0)), nodes.size() - 1);
  for (auto i = static_cast<std::size_t>(std::max(selection.start.node, 0)); !nodes.empty() && i <= last; ++i) {
    if (!nodes[i].text) continue;
    const icu::UnicodeString units = text::toUtf16(*nodes[i].text);
    const auto from = static_cast<int>(i) == selection.start.node
                          ? static_cast<std::int32_t>(std::clamp<std::int64_t>(selection.start.utf16, 0, units.length()))
                          : 0;
    const auto to = static_cast<int>(i) == selection.end.node
                        ? static_cast<std::int32_t>(std::clamp<std::int64_t>(selection.end.utf16, from, units.length()))
                        : units.length();
    if (!out.empty()) out += '\n';
    out += text::toUtf8(units, from, to);
  }
  return out;
}

}  // namespace orvak::PageSelection
