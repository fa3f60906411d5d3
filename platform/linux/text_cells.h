// A terminal screen's text counted in character cells. Konsole tells the accessibility service
// its screen's rows as text, each row cut after its last printed character and ended by a line
// break, but counts every offset it is asked about or answers with as a cell of a full grid (a
// row's number times the screen's width, plus a column), and places a cell from its view's corner
// rather than the screen's. These turn places in that text into cells and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvak::atspi {

struct Cell {
  std::int64_t row = 0;
  std::int64_t column = 0;
  bool operator==(const Cell&) const = default;
};

// The cell of code point `at` of a screen's text `rows` (rows ended by '\n') on a screen
// `columns` wide: a row longer than the screen (a row the terminal wrapped itself, without a
// break) goes on in the rows below. The text's end is the cell after its last character.
Cell cellOf(std::string_view rows, std::int64_t at, std::int64_t columns);

// The code point of `rows` shown in `cell`: none where the cell lies past the end of its row's
// text (the blank part of a row) or below the text.
std::optional<std::int64_t> codePointInCell(std::string_view rows, Cell cell, std::int64_t columns);

// The place in `rows` of cell number `cell` of a screen `columns` wide (a row's number times the
// width, plus a column), as a selection's end: the character in the cell, else the end of that
// row's text (a blank cell, or a row below the text: the text's end).
std::int64_t placeOfCell(std::string_view rows, std::int64_t cell, std::int64_t columns);

}  // namespace orvak::atspi
