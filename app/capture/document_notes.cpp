/*
 * Places the footnotes of a document read in parts, working on a Capture's notesRead and
 * awaitedNote. order puts each note right after the paragraph that calls it and leaves out notes
 * already read. hold cuts the capture after the first paragraph whose call names a note neither
 * shown nor read, and records the notes it holds. noteText and withNote then find that note's
 * characters in a later capture and append them as a paragraph of its own.
 */
#include "app/capture/document_notes.h"

#include <algorithm>
#include <map>

#include "app/capture/document_more.h"
#include "core/page/footnotes.h"
#include "core/page/reading_profile.h"

namespace orvak::DocumentNotes {

namespace {

// Paragraph separator in the cleaned text: hold cuts at the first one after the calling span.
constexpr std::string_view kBreak = "\n\n";

bool holds(const std::vector<std::string>& marks, const std::string& mark) {
  return std::find(marks.begin(), marks.end(), mark) != marks.end();
}

// One past the last node of the subtree of node `i`.
std::size_t subtreeEnd(const std::vector<AXNode>& nodes, std::size_t i) {
  // The walk is in pre-order, so a node's descendants follow it and are deeper; depths [1,2,3,2,1]
  // from i=0 give 4.
  std::size_t j = i + 1;
  while (j < nodes.size() && nodes[j].depth > nodes[i].depth) ++j;
  return j;
}

}  // namespace

void order(WalkResult& walk, const std::vector<std::string>& read) {
  AXWalker::reorder(walk, Footnotes::readingOrder(walk.nodes, read));
}

void hold(Capture& c, const WalkResult& walk, int from, std::size_t nodeOffset) {
  const auto shown = Footnotes::marksShown(walk.nodes);
  std::vector<TextSpan> spans = c.clean.spans;
  // Sorted by start so the paragraph cut is the first in reading order, whatever order the spans
  // were stored in.
  std::sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
  for (const TextSpan& span : spans) {
    // Spans ending at or before `from` are skipped, and span.node counts `walk`'s nodes from
    // nodeOffset.
    if (span.end <= from || static_cast<std::size_t>(span.node) < nodeOffset) continue;
    const auto node = static_cast<std::size_t>(span.node) - nodeOffset;
    if (node >= walk.nodes.size() || !walk.nodes[node].text) continue;
    const auto called = Footnotes::marksCalled(*walk.nodes[node].text);
    const auto unseen = std::find_if(called.begin(), called.end(), [&](const std::string& m) {
      return !holds(shown, m) && !holds(c.notesRead, m);
    });
    // A call whose notes all show in this walk or were read needs no wait.
    if (unseen == called.end()) continue;
    // The end of the paragraph holding the call.
    const std::size_t byte = text::graphemePrefix(c.clean.text, span.end).size();
    const auto end = c.clean.text.find(kBreak, byte);
    // With no break after the call, it sits in the last paragraph: nothing is cut, but the note is
    // still awaited.
    if (end != std::string::npos) DocumentMore::cutAt(c, text::graphemeCount(std::string_view(c.clean.text).substr(0, end)));
    // Only the first such call is held: the scan stops here.
    c.awaitedNote = *unseen;
    break;
  }
  for (std::size_t i = 0; i < walk.nodes.size(); ++i) {
    if (walk.nodes[i].subrole != Subrole::footnote) continue;
    const auto mark = Footnotes::markOf(walk.nodes, i);
    // Notes without a mark, or recorded already, are skipped, so notesRead gets no duplicates.
    if (!mark || holds(c.notesRead, *mark)) continue;
    const std::size_t end = subtreeEnd(walk.nodes, i);
    const bool read = std::any_of(c.clean.spans.begin(), c.clean.spans.end(), [&](const TextSpan& s) {
      const auto n = static_cast<std::size_t>(s.node);
      return n >= nodeOffset + i && n < nodeOffset + end;
    });
    if (read) c.notesRead.push_back(*mark);
  }
}

std::optional<text::GraphemeRange> noteText(const Capture& c, const WalkResult& walk, const std::string& mark) {
  for (std::size_t i = 0; i < walk.nodes.size(); ++i) {
    if (walk.nodes[i].subrole != Subrole::footnote || Footnotes::markOf(walk.nodes, i) != mark) continue;
    const std::size_t end = subtreeEnd(walk.nodes, i);
    std::optional<text::GraphemeRange> range;
    for (const TextSpan& s : c.clean.spans) {
      const auto n = static_cast<std::size_t>(s.node);
      if (n < i || n >= end) continue;
      // Merges the note's spans into one range: 40–55 and 52–70 give 40–70.
      range = range ? text::GraphemeRange{std::min(range->start, s.start), std::max(range->end, s.end)}
                    : text::GraphemeRange{s.start, s.end};
    }
    // A marked footnote with no spans lets the search look on at later nodes.
    if (range) return range;
  }
  return std::nullopt;
}

Capture withNote(const Capture& before, const Capture& seen, text::GraphemeRange range) {
  Capture note;
  note.profile = before.profile;
  // The whole text is kept so span positions stay valid; appended takes only `range` from it.
  note.clean.text = seen.clean.text;
  note.clean.chars = seen.clean.chars;
  // Each element is added once, however many spans name it.
  std::map<int, int> index;  // the node of `seen` → the note's own
  for (const TextSpan& s : seen.clean.spans) {
    if (s.end <= range.start || s.start >= range.end) continue;
    const auto node = static_cast<std::size_t>(s.node);
    if (node >= seen.elements.size() || node >= seen.nodeTexts.size()) continue;
    const auto [at, added] = index.emplace(s.node, static_cast<int>(note.elements.size()));
    if (added) {
      note.elements.push_back(seen.elements[node]);
      note.nodeTexts.push_back(seen.nodeTexts[node]);
    }
    note.clean.spans.push_back({at->second, s.start, s.end});
  }
  // The note goes in after a paragraph break, since continuesParagraph defaults to false.
  return DocumentMore::appended(before, note, {range});
}

}  // namespace orvak::DocumentNotes
