// The reading order of a printed page's lines from where they stand: a viewer that orders a page's
// text by its own reckoning (Evince, on a page in two columns whose paragraphs stand side by side)
// may give a paragraph of the left-hand column, then the one beside it on the right, and so on,
// even half a line of one glued to the next.
//
// Lines that stand side by side with a gutter between them (a strip of the page no line of the
// columns crosses) are columns: each is read from its top to its foot, the leftmost first. A line
// that crosses a gutter (a heading or a paragraph printed across the page, a centred head) ends
// the columns above it and is read in its place; the columns below it begin anew. Left as given:
// - a page with fewer lines than make columns, or a line the viewer told no place for;
// - a page whose text runs right to left (its columns are read from the right: the viewer's order
//   is kept rather than guessed);
// - a table: what stands side by side there are cells of a word or two, not lines of prose.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/page/ax_node.h"

namespace orvak::Cleaner {

struct PlacedLine {
  std::string_view text;
  Frame frame;  // [x, y, width, height] on screen
};

// The indices of `lines` (one page's, in the order the viewer gave them) in reading order.
std::vector<std::size_t> columnOrder(const std::vector<PlacedLine>& lines);

}  // namespace orvak::Cleaner
