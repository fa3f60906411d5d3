#include "platform/linux/text_cells.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvak::atspi {
namespace {

// A screen eight columns wide: rows cut after their last character, an empty row, a row the
// terminal wrapped itself (ten characters, no break), a two-byte character.
const std::string kRows = "NAME\n  keep\n\nabcdefghij\ncafé ok\n";
constexpr std::int64_t kColumns = 8;

TEST(TextCells, APlaceInTheTextIsTheCellItIsDrawnIn) {
  struct Case {
    std::int64_t at;
    Cell cell;
  };
  for (const Case& c : {Case{0, {0, 0}}, Case{3, {0, 3}}, Case{4, {0, 4}},  // the break after NAME
                        Case{7, {1, 2}}, Case{12, {2, 0}},                    // "k", the empty row
                        Case{13, {3, 0}}, Case{20, {3, 7}}, Case{21, {4, 0}}, Case{22, {4, 1}},  // wrapped
                        Case{27, {5, 3}}, Case{28, {5, 4}},  // "é" is one cell; the space after it
                        Case{32, {6, 0}}}) {                  // the text's end
    EXPECT_EQ(cellOf(kRows, c.at, kColumns), c.cell) << "at " << c.at;
  }
}

TEST(TextCells, ACellShowsTheCharacterDrawnInIt) {
  for (std::int64_t at : {0, 3, 5, 7, 13, 20, 21, 22, 27, 28, 30}) {
    EXPECT_EQ(codePointInCell(kRows, cellOf(kRows, at, kColumns), kColumns), at) << "at " << at;
  }
  // Past a row's text, an empty row, below the text, outside the screen.
  for (const Cell& blank : {Cell{0, 4}, Cell{0, 7}, Cell{2, 0}, Cell{4, 2}, Cell{6, 0}, Cell{9, 1}, Cell{0, 8},
                            Cell{-1, 0}}) {
    EXPECT_EQ(codePointInCell(kRows, blank, kColumns), std::nullopt) << blank.row << "," << blank.column;
  }
}

// A selection's ends come as cell numbers, row times eight plus column.
TEST(TextCells, ACellNumberIsAPlaceInTheText) {
  struct Case {
    std::int64_t cell;
    std::int64_t place;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{4, 4}, Case{7, 4},  // blank cells end their row
                        Case{8 + 2, 7}, Case{16, 12},                    // "k"; the empty row
                        Case{3 * 8 + 7, 20}, Case{4 * 8 + 1, 22},          // on both rows of the wrapped one
                        Case{5 * 8 + 4, 28}, Case{6 * 8, 32}, Case{90, 32}}) {  // after "é"; below the text
    EXPECT_EQ(placeOfCell(kRows, c.cell, kColumns), c.place) << "cell " << c.cell;
  }
}

}  // namespace
}  // namespace orvak::atspi
