// The cell a spreadsheet's cursor is on, as its formula bar shows it: a name box holding the
// cell's name ("B7", "Sheet2.C3", "$A$1", a range "A1:C4") and, after it in the same tool bar, the
// edit line holding what the cell holds (its words, its number, its formula). A sheet may show no
// cell text of its own (an empty sheet, or a grid the program draws without telling its cells to
// the accessibility service): what the user has in front of them then is that cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/ax_node.h"
#include "core/page/clean_result.h"

namespace orvak::SheetCell {

struct Current {
  int nameNode = 0;
  std::string name;
  // The edit line's node, and what it holds (empty for an empty cell); none where the name box
  // stands alone.
  std::optional<int> contentNode;
  std::string content;

  bool operator==(const Current&) const = default;
};

// Whether `text` names a cell or a range of cells, perhaps on another sheet.
bool isCellName(std::string_view text);

// The formula bar's cell in `nodes` (a walk, parents first): the first text inside a tool bar
// that names a cell, and the first text field or area after it in that tool bar. None without one.
std::optional<Current> current(const std::vector<AXNode>& nodes);

// Whether a sheet in `nodes` shows text in a cell: some text stands below a table (the table's own
// name, "Sheet Sheet1", is none).
bool showsCellText(const std::vector<AXNode>& nodes);

// What is read of the cell: its name, then what it holds ("B7: River Alder"), each part a span of
// the text that holds it, read from its start. None for an empty cell: a cell's name alone says
// nothing the user reads.
std::optional<CleanResult> read(const Current& cell);

}  // namespace orvak::SheetCell
