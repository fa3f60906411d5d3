/*
 * Converts between code-point offsets in a terminal's row text and grid cells. Each function walks
 * the UTF-8 text from its start, counting one column per code point, wrapping to the next row when
 * a row fills `columns`, and starting a new row at each '\n'.
 */
#include "platform/linux/text_cells.h"

#include <algorithm>

namespace orvak::atspi {

namespace {

// True for a UTF-8 continuation byte (10xxxxxx), which stays with the code point before it.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Calls `each(codePoint, character)` for the text's code points, then once with an empty
// character at its end, until it returns true.
template <typename F>
void walk(std::string_view text, F each) {
  std::int64_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) {
    std::size_t next = at + 1;
    while (next < text.size() && continues(text[next])) ++next;
    if (each(n, text.substr(at, next - at))) return;
    at = next;
  }
  each(n, std::string_view{});
}

}  // namespace

Cell cellOf(std::string_view rows, std::int64_t at, std::int64_t columns) {
  if (columns <= 0) columns = 1;
  Cell cell;
  walk(rows, [&](std::int64_t n, std::string_view c) {
    // Example: rows "ab\ncd", columns 2, at 4: a and b fill row 0 and wrap to (1,0), the '\n' then
    // moves on to (2,0), and c gives (2,1).
    if (n >= at || c.empty()) return true;
    if (c == "\n") {
      ++cell.row;
      cell.column = 0;
    } else if (++cell.column == columns) {
      ++cell.row;
      cell.column = 0;
    }
    return false;
  });
  return cell;
}

std::optional<std::int64_t> codePointInCell(std::string_view rows, Cell want, std::int64_t columns) {
  // A column at or past the width can never hold a code point, so it is refused before walking.
  if (columns <= 0 || want.row < 0 || want.column < 0 || want.column >= columns) return std::nullopt;
  std::optional<std::int64_t> found;
  Cell cell;
  walk(rows, [&](std::int64_t n, std::string_view c) {
    if (c.empty() || cell.row > want.row) return true;
    if (c == "\n") {
      ++cell.row;
      cell.column = 0;
      return false;
    }
    if (cell == want) {
      found = n;
      return true;
    }
    if (++cell.column == columns) {
      ++cell.row;
      cell.column = 0;
    }
    return false;
  });
  return found;
}

std::int64_t placeOfCell(std::string_view rows, std::int64_t number, std::int64_t columns) {
  if (columns <= 0) columns = 1;
  // Cell number 7 on a screen 3 wide is row 2, column 1; a negative number counts as 0.
  const Cell want{std::max<std::int64_t>(number, 0) / columns, std::max<std::int64_t>(number, 0) % columns};
  std::int64_t place = 0;
  Cell cell;
  walk(rows, [&](std::int64_t n, std::string_view c) {
    place = n;
    // place ends as the code point where the walk stopped, or the text's length when the walk ran
    // to the end.
    if (c.empty() || cell.row > want.row || (cell.row == want.row && cell.column >= want.column)) return true;
    // The row ends here, before the cell.
    if (c == "\n" && cell.row == want.row) return true;
    if (c == "\n" || ++cell.column == columns) {
      ++cell.row;
      cell.column = 0;
    }
    return false;
  });
  return place;
}

}  // namespace orvak::atspi
