/*
 * Finds the cell a spreadsheet's formula bar shows and turns it into a read. current scans tool
 * bars in walk order: the first editable node whose trimmed text passes isCellName is the name
 * box, and the next editable or static-text node in that bar is the content. read joins the two as
 * "name: content" with one span for each part.
 */
#include "core/page/sheet_cell.h"

#include "core/page/content_score.h"
#include "core/text/regex.h"
#include "core/text/text.h"

namespace orvak::SheetCell {

namespace {

// A sheet's name before its cell ("Sheet2." in LibreOffice, "Sheet2!" elsewhere), a cell's column
// letters and row, each perhaps fixed with "$", and a second cell after ":" for a range.
const text::Regex& cellName() {
  // Rows start at 1-9, so "A0" is no cell, while "Sheet2.$C$3:D4" matches whole.
  static const text::Regex re(
      R"((?:[^\s.!:]+[.!])?\$?[A-Za-z]{1,3}\$?[1-9][0-9]{0,6}(?::\$?[A-Za-z]{1,3}\$?[1-9][0-9]{0,6})?)");
  return re;
}

// True when `holder` is any ancestor of `node`, found by following parent indices up to the root.
bool insideOf(const std::vector<AXNode>& nodes, std::size_t node, std::int64_t holder) {
  for (auto up = nodes[node].parent; up; up = nodes[static_cast<std::size_t>(*up)].parent) {
    if (*up == holder) return true;
  }
  return false;
}

bool editable(Role role) { return role == Role::textField || role == Role::textArea; }

bool belowATable(const std::vector<AXNode>& nodes, std::size_t node) {
  for (auto up = nodes[node].parent; up; up = nodes[static_cast<std::size_t>(*up)].parent) {
    if (nodes[static_cast<std::size_t>(*up)].role == Role::table) return true;
  }
  return false;
}

}  // namespace

bool showsCellText(const std::vector<AXNode>& nodes) {
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    if (nodes[k].text && !text::trim(*nodes[k].text).empty() && belowATable(nodes, k)) return true;
  }
  return false;
}

bool isCellName(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  // The size limit turns away long texts before the regex runs.
  return !trimmed.empty() && trimmed.size() <= 64 && cellName().matchesWhole(trimmed);
}

std::optional<Current> current(const std::vector<AXNode>& nodes) {
  for (std::size_t bar = 0; bar < nodes.size(); ++bar) {
    if (nodes[bar].role != Role::toolbar) continue;
    const auto barId = static_cast<std::int64_t>(bar);
    std::optional<Current> found;
    // Stops at the first node not inside the bar, so only nodes that follow the bar without a
    // break count as its contents.
    for (std::size_t k = bar + 1; k < nodes.size() && insideOf(nodes, k, barId); ++k) {
      const AXNode& n = nodes[k];
      if (!found) {
        if (editable(n.role) && n.text && isCellName(*n.text)) {
          found = Current{static_cast<int>(k), std::string(text::trim(*n.text)), std::nullopt, {}};
        }
        continue;
      }
      // The content may be static text as well as a field; a bar with a name box but no such node
      // still yields a Current without contentNode.
      if (!editable(n.role) && !(n.role == Role::staticText && n.text)) continue;
      found->contentNode = static_cast<int>(k);
      found->content = n.text ? std::string(text::trim(*n.text)) : std::string();
      break;
    }
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<CleanResult> read(const Current& cell) {
  if (cell.content.empty() || !cell.contentNode) return std::nullopt;
  CleanResult r;
  const int name = text::graphemeCount(cell.name);
  r.text = cell.name + ": " + cell.content;
  r.chars = text::graphemeCount(r.text);
  r.region = "current cell";
  r.regionNodeId = *cell.contentNode;
  r.regionStrategy = "formula-bar";
  r.keptPieces = 2;
  r.score = ContentScorer::score(r.text);
  // For "B7" and "River Alder": name is 2 and the text has 15 graphemes, so the spans are 0 to 2
  // and 4 (past ": ") to 15.
  r.spans = {{cell.nameNode, 0, name}, {*cell.contentNode, name + 2, r.chars}};
  return r;
}

}  // namespace orvak::SheetCell
