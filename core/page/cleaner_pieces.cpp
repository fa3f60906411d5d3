// Stages 3 and 4: the texts inside the region become pieces; screen furniture among them is dropped.
#include <algorithm>
#include <unordered_map>

#include "core/page/cleaner.h"
#include "core/page/cleaner_stages.h"
#include "core/page/cleaner_vocabulary.h"
#include "core/text/grapheme_text.h"
#include "core/text/text.h"

namespace orvak::Cleaner::detail {

namespace {

// Control characters U+0010-U+001F: what live-region announcements and private-use markers leave.
bool holdsLiveRegionControl(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x10 && c <= 0x1F) return true;
  }
  return false;
}

bool hasLetterOrNumber(std::string_view s) {
  return !text::eachGrapheme(s, [](std::string_view g) { return !(text::isLetter(g) || text::isNumber(g)); });
}

// The timestamp shapes all begin with a digit, "today", "yesterday", or a month or weekday name;
// a text that begins with none of these (ignoring case as the patterns do) cannot match them, and
// most pieces are turned away here without running six expressions.
bool mayBeTimestamp(std::string_view n) {
  if (n.empty()) return false;
  if (text::isNumber(text::graphemePrefix(n, 1))) return true;
  const std::string head = text::caseFold(text::graphemePrefix(n, 4));
  static const std::string_view starts[] = {"tod", "yes", "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
                                            "sep", "oct", "nov", "dec", "mon", "tue", "wed", "thu", "fri", "sat",
                                            "sun"};
  return std::any_of(std::begin(starts), std::end(starts),
                     [&](std::string_view s) { return std::string_view(head).substr(0, 3) == s; });
}

// A number in a table's cell is the table's data, not a counter beside a button.
bool inTableCell(const NodeTree& tree, int node) {
  int c = node;
  for (int step = 0; step < 4 && c >= 0; ++step, c = tree.parent(c)) {
    if (tree.node(c).role == Role::cell) return true;
  }
  return false;
}

// In an editor's own document (each text a paragraph of its own) a table's cell holds what its
// author typed: a day, a date, a name like a month's or a word repeated down a column is data.
bool authorsCell(const NodeTree& tree, int node) { return tree.textsAreParagraphs() && inTableCell(tree, node); }

// The filters that judge a piece by its own text.
std::optional<std::string_view> ownDropReason(const Piece& piece, const NodeTree& tree) {
  const auto& v = vocabulary();
  const std::string& n = piece.normalized;
  if (holdsLiveRegionControl(piece.text)) return "a11y-live";
  if (n.empty() || !hasLetterOrNumber(n)) return "symbol-only";
  // A PDF line's word that goes on with the sentence before it ("came | home | safely", as pdf.js
  // gives words set apart by their spacing) is the sentence's, whatever a button might say.
  if (piece.continuesParagraph || authorsCell(tree, piece.node)) return std::nullopt;
  if (v.uiLabels.contains(text::nfc(text::lowercase(n)))) return "ui-label";
  if (piece.printed) return std::nullopt;
  if (mayBeTimestamp(n) && matchesAny(v.timestampPatterns, n)) return "timestamp";
  if (text::graphemeCount(n) <= 8 && matches(v.countPattern, n) && !inTableCell(tree, piece.node)) return "count";
  return std::nullopt;
}

// Which pieces stand as a block of their own: the only piece left in the paragraph they would
// join, once the other filters have taken their furniture away. A recurring link text, an
// emphasised word or a speaker's label inside a paragraph is part of its sentence, and cutting it
// out would leave the sentence with a hole.
std::vector<char> standingAlone(const std::vector<Piece>& pieces, const std::vector<char>& survives,
                                const NodeTree& tree) {
  std::vector<char> alone(pieces.size(), 0);
  std::size_t first = 0;
  for (std::size_t k = 1; k <= pieces.size(); ++k) {
    if (k < pieces.size() &&
        (pieces[k].continuesParagraph || !startsParagraph(tree, pieces[k].node, pieces[k - 1].node))) {
      continue;
    }
    const auto survivors =
        std::count(survives.begin() + std::ptrdiff_t(first), survives.begin() + std::ptrdiff_t(k), 1);
    for (std::size_t j = first; j < k; ++j) alone[j] = survives[j] && survivors == 1;
    first = k;
  }
  return alone;
}

}  // namespace

std::vector<Piece> collectPieces(const NodeTree& tree, int region, const PageModes& modes, DropCounters& dropped,
                                 std::vector<RunningShape>* foundRunning) {
  std::vector<Piece> pieces;
  std::vector<char> inRegion(std::size_t(tree.size()), 0);
  const bool slide = region >= 0 && region < tree.size() && tree.node(region).subrole == Subrole::presentation;
  for (int i = 0; i < tree.size(); ++i) {
    const int p = tree.parent(i);
    inRegion[std::size_t(i)] = i == region || (p >= 0 && inRegion[std::size_t(p)]);
    const auto& text = tree.node(i).text;
    if (!text) continue;
    if (const auto& mark = tree.effectiveMark(i)) {
      dropped.add(*mark, tree.textChars(i), 1);
    } else if (tree.parent(i) < 0 && tree.node(i).textSource == "title") {
      // A window that shows the accessibility service nothing inside it gives its title as its
      // text: what the title bar says, not the document.
      dropped.add("window-title", tree.textChars(i), 1);
    } else if (slide && inRegion[std::size_t(i)] && tree.node(i).textSource != "value" &&
               tree.node(i).textSource != "stringForRange") {
      // On a slide the author's words are in its text boxes; a shape's name ("PageShape: Slide 1",
      // "Image 3") is what the program calls it.
      dropped.add("shape-name", tree.textChars(i), 1);
    } else if (inRegion[std::size_t(i)]) {
      pieces.push_back({i, *text, {}, tree.textChars(i)});
    } else {
      dropped.add("outside-region", tree.textChars(i), 1);
    }
  }
  if (modes.pdf) return pdfPieces(std::move(pieces), tree, dropped, modes.textGoesOn, modes.knownRunning, foundRunning);
  return pieces;
}

std::vector<Piece> filterPieces(std::vector<Piece> pieces, const NodeTree& tree, DropCounters& dropped) {
  std::vector<std::optional<std::string_view>> reasons;
  std::vector<char> survives;
  reasons.reserve(pieces.size());
  survives.reserve(pieces.size());
  for (auto& piece : pieces) {
    piece.normalized = norm(piece.text);
    reasons.push_back(ownDropReason(piece, tree));
    survives.push_back(!reasons.back());
  }
  const auto alone = standingAlone(pieces, survives, tree);
  // A short label counts as repeated only among the blocks that hold nothing else.
  std::unordered_map<std::string, int> sameText;  // canonical (NFC) keys
  std::vector<std::string> keys(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (!alone[k] || tree.node(pieces[k].node).role == Role::textArea || authorsCell(tree, pieces[k].node)) continue;
    if (text::graphemeCount(pieces[k].normalized) > 24) continue;
    keys[k] = text::nfc(pieces[k].normalized);
    ++sameText[keys[k]];
  }
  std::vector<Piece> kept;
  kept.reserve(pieces.size());
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    auto& piece = pieces[k];
    if (!reasons[k] && !keys[k].empty() && sameText[keys[k]] > 2) reasons[k] = "repeated-short";
    if (reasons[k]) {
      dropped.add(*reasons[k], piece.textChars, 1);
    } else {
      kept.push_back(std::move(piece));
    }
  }
  return kept;
}

}  // namespace orvak::Cleaner::detail
