/*
 * Finds each footnote node, reads its mark from its name or its text's leading number, and plans
 * where it is read. A note moves to follow the child of its parent that holds the nearest text
 * before it calling its mark. A note whose mark was read already is left out. `readingOrder` plans
 * every move first and then emits the walk in one pass, relying on walk order: parents before
 * children, each subtree contiguous, deeper nodes after their root.
 */
#include "core/page/footnotes.h"

#include <algorithm>
#include <map>

#include "core/text/text.h"

namespace orvak::Footnotes {

namespace {

// A mark has one to four digits, so "12345" is never one.
constexpr std::size_t kLongestMark = 4;
constexpr std::string_view kBeforeMark = ".,;:!?)]\"'\u2019\u201d";
constexpr std::string_view kAfterMark = ".,;:!?)]";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Each byte of a non-ASCII character counts as a letter.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) >= 0x80); }

// One past the last node of the subtree of node `i` (walk order: a subtree is the nodes after its
// root that lie deeper than it).
std::size_t subtreeEnd(const std::vector<AXNode>& nodes, std::size_t i) {
  // For example, with depths [1,2,3,2,1] and i=0, this gives 4.
  std::size_t j = i + 1;
  while (j < nodes.size() && nodes[j].depth > nodes[i].depth) ++j;
  return j;
}

bool isNote(const AXNode& n) { return n.subrole == Subrole::footnote; }

}  // namespace

std::optional<std::string> markOf(const std::vector<AXNode>& nodes, std::size_t footnote) {
  if (footnote >= nodes.size()) return std::nullopt;
  // "Footnote 3" gives "3"; "Note12" gives nothing here, because its digits follow a letter and
  // not a space.
  if (const auto& title = nodes[footnote].title) {
    const std::string_view name = text::trim(*title);
    std::size_t start = name.size();
    while (start > 0 && isDigit(name[start - 1])) --start;
    if (start < name.size() && name.size() - start <= kLongestMark && (start == 0 || name[start - 1] == ' ')) {
      return std::string(name.substr(start));
    }
  }
  const std::size_t end = subtreeEnd(nodes, footnote);
  for (std::size_t i = footnote; i < end; ++i) {
    if (!nodes[i].text || text::trim(*nodes[i].text).empty()) continue;
    const std::string_view t = text::trimStart(*nodes[i].text);
    std::size_t digits = 0;
    while (digits < t.size() && isDigit(t[digits])) ++digits;
    if (digits > 0 && digits <= kLongestMark && digits < t.size() && (t[digits] == ' ' || t[digits] == '\t')) {
      return std::string(t.substr(0, digits));
    }
    // Only the first non-blank text in the subtree decides; a later one is never tried.
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<std::string> marksCalled(std::string_view text) {
  std::vector<std::string> out;
  // Starting at 1 means a number at the very start never counts. A digit after a digit is inside a
  // run already taken.
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (!isDigit(text[i]) || isDigit(text[i - 1])) continue;
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    const char before = text[i - 1];
    // Only lowercase ASCII letters count as a word before a mark, so "A1" is not a call.
    const bool afterWord = (before >= 'a' && before <= 'z') || static_cast<unsigned char>(before) >= 0x80;
    // "winter.1 The" gives "1". "7.4 " is rejected, because a digit stands before the stop. "in
    // 1947" is rejected, because a space comes before the digits.
    const bool afterStop = kBeforeMark.find(before) != std::string_view::npos && (i < 2 || !isDigit(text[i - 2]));
    const bool ends = end == text.size() || text[end] == ' ' || text[end] == '\n' ||
                      kAfterMark.find(text[end]) != std::string_view::npos;
    if (end - i <= kLongestMark && (afterWord || afterStop) && ends) out.emplace_back(text.substr(i, end - i));
    // Jumps past the run; the byte after it is not a digit, so skipping it loses no mark.
    i = end;
  }
  return out;
}

std::vector<std::string> marksShown(const std::vector<AXNode>& nodes) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!isNote(nodes[i])) continue;
    if (auto mark = markOf(nodes, i)) out.push_back(std::move(*mark));
  }
  return out;
}

// Looser than `marksCalled`: uppercase letters count, and a digit before a stop is not refused.
// For mark "1" in "a11,", neither hit counts: the first is followed by '1', and the second follows
// a digit.
bool calls(std::string_view text, std::string_view mark) {
  if (mark.empty()) return false;
  for (auto at = text.find(mark, 1); at != std::string_view::npos; at = text.find(mark, at + 1)) {
    const char before = text[at - 1];
    const std::size_t after = at + mark.size();
    const bool glued = isLetter(before) || kBeforeMark.find(before) != std::string_view::npos;
    const bool ends = after == text.size() || text[after] == ' ' || text[after] == '\n' ||
                      kAfterMark.find(text[after]) != std::string_view::npos;
    if (glued && ends) return true;
  }
  return false;
}

std::vector<std::size_t> readingOrder(const std::vector<AXNode>& nodes, const std::vector<std::string>& read) {
  std::vector<bool> inNote(nodes.size(), false);
  // Notes to move, by the node they now come before: the one after their caller's subtree.
  std::map<std::size_t, std::vector<std::size_t>> movedTo;
  std::vector<bool> moved(nodes.size(), false);
  std::vector<bool> dropped(nodes.size(), false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // A note nested in a note is marked here and moves or drops with the outer one.
    if (!isNote(nodes[i]) || inNote[i]) continue;
    const std::size_t end = subtreeEnd(nodes, i);
    for (std::size_t k = i; k < end; ++k) inNote[k] = true;
    const auto mark = markOf(nodes, i);
    if (mark && std::find(read.begin(), read.end(), *mark) != read.end()) {
      dropped[i] = true;
      continue;
    }
    const auto parent = nodes[i].parent;
    // The parent must come before the note, or the backward search below has no range.
    if (!mark || !parent || *parent < 0 || static_cast<std::size_t>(*parent) >= i) continue;
    const auto container = static_cast<std::size_t>(*parent);
    // The last text before the note, inside the note's container and outside every note, that
    // calls it; then its ancestor among the note's siblings.
    std::optional<std::size_t> caller;
    // Walks backward from the node just before the note down to the container's first child, so
    // the nearest calling text wins.
    for (std::size_t k = i; k-- > container + 1 && !caller;) {
      if (!inNote[k] && nodes[k].text && calls(*nodes[k].text, *mark)) caller = k;
    }
    if (!caller) continue;
    std::size_t sibling = *caller;
    // Climbs from the caller to the container's child that holds it.
    while (nodes[sibling].parent && static_cast<std::size_t>(*nodes[sibling].parent) != container) {
      sibling = static_cast<std::size_t>(*nodes[sibling].parent);
    }
    if (!nodes[sibling].parent) continue;
    const std::size_t to = subtreeEnd(nodes, sibling);
    if (to >= i) continue;  // the note follows its paragraph already
    // Notes sent to one place keep their walk order.
    movedTo[to].push_back(i);
    moved[i] = true;
  }

  std::vector<std::size_t> order;
  order.reserve(nodes.size());
  const auto emitMovedBefore = [&](std::size_t at) {
    const auto it = movedTo.find(at);
    if (it == movedTo.end()) return;
    for (const std::size_t note : it->second) {
      for (std::size_t k = note, end = subtreeEnd(nodes, note); k < end; ++k) order.push_back(k);
    }
  };
  for (std::size_t i = 0; i < nodes.size();) {
    // Runs before node i is either emitted or skipped, so notes meant to come before it are output
    // even when i starts a note that moves or is dropped.
    emitMovedBefore(i);
    if (moved[i] || dropped[i]) {
      i = subtreeEnd(nodes, i);
      continue;
    }
    order.push_back(i);
    ++i;
  }
  // Notes whose caller's subtree runs to the walk's end come last.
  emitMovedBefore(nodes.size());
  return order;
}

}  // namespace orvak::Footnotes
