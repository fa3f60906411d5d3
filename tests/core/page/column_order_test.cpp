// The reading order of a page's lines from where they stand: columns read one after the other,
// each to its foot, and what is not columns left in the order the viewer gave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/column_order.h"

namespace {

using orvak::Cleaner::PlacedLine;

// A line of 12-point type on row `row` of the page (moved down by `shift` points), from `x` for
// `width` points.
PlacedLine at(const char* text, double x, int row, double width = 100, double shift = 0) {
  // Each row sits 14 points below the one before, from y 100, so 12-point lines leave a 2-point
  // gap; row 2 with shift -7 lands at y 121, half a row above a plain row-2 line at 128.
  return {text, {x, 100.0 + 14 * row + shift, width, 12}};
}
// Lines in a left-hand column (x 40 to 140), a right-hand one (from 160) or across the page.
PlacedLine left(const char* text, int row) { return at(text, 40, row); }
// A right-hand line starts at x 160, leaving a 20-point gutter after a left-hand line that ends at
// 140.
PlacedLine right(const char* text, int row) { return at(text, 160, row); }
// Starting at x 40 and 220 points wide, an across line ends at 260, the right edge of a right-hand
// line, so it covers both columns.
PlacedLine across(const char* text, int row) { return at(text, 40, row, 220); }

// One scenario: the lines in the order handed to columnOrder and the texts expected back from it.
struct OrderCase {
  // Printed when the comparison fails, to name the case.
  const char* what;
  std::vector<PlacedLine> given;  // as the viewer gives them
  std::vector<std::string> read;  // in reading order
};

// Turns the indices columnOrder returns back into the lines' texts, so a case compares as a list
// of strings; each index is used directly on lines, so each must lie within it.
std::vector<std::string> readOrder(const std::vector<PlacedLine>& lines) {
  std::vector<std::string> out;
  for (const std::size_t k : orvak::Cleaner::columnOrder(lines)) out.emplace_back(lines[k].text);
  return out;
}

// Each case feeds its lines to columnOrder in the given order and checks the texts come back in
// reading order, so one failing layout reports its own label and the rest still run.
TEST(ColumnOrderTest, ColumnsAreReadOneAfterTheOtherAndTheRestAsGiven) {
  // The first seven cases must be regrouped by column or kept as one column; the second has the
  // right-hand rows shifted by -7 so columns must be found without rows lining up; the heading at
  // x 110 to 190 straddles the 140 to 160 gutter above both columns and comes first; the across
  // line at row 3 splits the page into two sections, each read column by column. The last three
  // are side by side yet come back exactly as given: short table cells, right-to-left text given
  // right column first, and one line with an empty place.
  const OrderCase cases[] = {
      {"two columns whose paragraphs the viewer gave side by side, in turn",
       {left("the mill wheel turned", 0), left("all through the night", 1), right("the miller counted sacks", 0),
        right("until the lamp went out", 1), left("and the stream ran high", 2), left("over the stones below", 3),
        right("then slept in the loft", 2), right("above the grinding floor", 3)},
       {"the mill wheel turned", "all through the night", "and the stream ran high", "over the stones below",
        "the miller counted sacks", "until the lamp went out", "then slept in the loft", "above the grinding floor"}},
      {"two columns whose rows do not line up, the right-hand one half a line higher",
       {left("the mill wheel turned", 0), left("all through the night", 1), at("the miller counted sacks", 160, 0, 100, -7),
        at("until the lamp went out", 160, 1, 100, -7), left("and the stream ran high", 2),
        at("then slept in the loft", 160, 2, 100, -7)},
       {"the mill wheel turned", "all through the night", "and the stream ran high", "the miller counted sacks",
        "until the lamp went out", "then slept in the loft"}},
      {"two columns given in order stay so",
       {left("the mill wheel turned", 0), left("all through the night", 1), left("and the stream ran high", 2),
        right("the miller counted sacks", 0), right("until the lamp went out", 1), right("then slept in the loft", 2)},
       {"the mill wheel turned", "all through the night", "and the stream ran high", "the miller counted sacks",
        "until the lamp went out", "then slept in the loft"}},
      {"three columns, given row by row",
       {at("first column line one", 40, 0, 60), at("second column line one", 120, 0, 60),
        at("third column line one", 200, 0, 60), at("first column line two", 40, 1, 60),
        at("second column line two", 120, 1, 60), at("third column line two", 200, 1, 60),
        at("first column line three", 40, 2, 60), at("second column line three", 120, 2, 60),
        at("third column line three", 200, 2, 60)},
       {"first column line one", "first column line two", "first column line three", "second column line one",
        "second column line two", "second column line three", "third column line one", "third column line two",
        "third column line three"}},
      {"a heading across both columns, centred over the gutter, given between them",
       {left("the mill wheel turned", 1), left("all through the night", 2), left("and the stream ran high", 3),
        at("The Mill Book", 110, 0, 80), right("the miller counted sacks", 1), right("until the lamp went out", 2),
        right("then slept in the loft", 3)},
       {"The Mill Book", "the mill wheel turned", "all through the night", "and the stream ran high",
        "the miller counted sacks", "until the lamp went out", "then slept in the loft"}},
      {"a paragraph across the page between two sections in two columns",
       {left("the mill wheel turned", 0), right("the miller counted sacks", 0), left("all through the night", 1),
        right("until the lamp went out", 1), left("and the stream ran high", 2), right("then slept in the loft", 2),
        across("In the second part of the book the miller kept the accounts of the year", 3),
        left("the carter came on Monday", 4), right("the baker came on Friday", 4), left("with six sacks of barley", 5),
        right("with two sacks of wheat", 5), left("and went back by the ford", 6), right("and paid in silver coin", 6)},
       {"the mill wheel turned", "all through the night", "and the stream ran high", "the miller counted sacks",
        "until the lamp went out", "then slept in the loft",
        "In the second part of the book the miller kept the accounts of the year", "the carter came on Monday",
        "with six sacks of barley", "and went back by the ford", "the baker came on Friday", "with two sacks of wheat",
        "and paid in silver coin"}},
      {"a page in one column", {across("the mill wheel turned all through the night", 0),
                                across("and the stream ran high over the stones", 1),
                                across("while the miller counted the sacks of barley", 2),
                                across("until the lamp in the loft went out", 3),
                                across("and he slept above the grinding floor", 4),
                                across("until the cock crowed in the yard", 5)},
       {"the mill wheel turned all through the night", "and the stream ran high over the stones",
        "while the miller counted the sacks of barley", "until the lamp in the loft went out",
        "and he slept above the grinding floor", "until the cock crowed in the yard"}},
      // Side by side, yet not columns to read one after the other.
      {"a table's rows, its cells a word or two each",
       {at("Year", 40, 0, 40), at("Farms", 120, 0, 40), at("Rent", 200, 0, 40), at("First", 40, 1, 40),
        at("12", 120, 1, 20), at("340", 200, 1, 25), at("Second", 40, 2, 45), at("14", 120, 2, 20),
        at("385", 200, 2, 25), at("Third", 40, 3, 40), at("15", 120, 3, 20), at("410", 200, 3, 25)},
       {"Year", "Farms", "Rent", "First", "12", "340", "Second", "14", "385", "Third", "15", "410"}},
      {"two columns of right-to-left text, given as the viewer reads them",
       {right("\u05D4\u05D8\u05D7\u05E0\u05D4 \u05E2\u05D1\u05D3\u05D4 \u05DB\u05DC \u05D4\u05DC\u05D9\u05DC\u05D4", 0),
        right("\u05D5\u05D4\u05D8\u05D5\u05D7\u05DF \u05E1\u05E4\u05E8 \u05D0\u05EA \u05D4\u05E9\u05E7\u05D9\u05DD", 1),
        right("\u05E2\u05D3 \u05E9\u05DB\u05D1\u05EA\u05D4 \u05D4\u05DE\u05E0\u05D5\u05E8\u05D4 \u05D1\u05E2\u05DC\u05D9\u05D9\u05D4", 2),
        left("\u05D4\u05E0\u05D7\u05DC \u05D6\u05E8\u05DD \u05DE\u05E2\u05DC \u05D4\u05D0\u05D1\u05E0\u05D9\u05DD", 0),
        left("\u05D5\u05D4\u05E2\u05D2\u05DC\u05DF \u05D1\u05D0 \u05D1\u05D9\u05D5\u05DD \u05E9\u05E0\u05D9", 1),
        left("\u05E2\u05DD \u05E9\u05E9\u05D4 \u05E9\u05E7\u05D9 \u05E9\u05E2\u05D5\u05E8\u05D4", 2)},
       {"\u05D4\u05D8\u05D7\u05E0\u05D4 \u05E2\u05D1\u05D3\u05D4 \u05DB\u05DC \u05D4\u05DC\u05D9\u05DC\u05D4",
        "\u05D5\u05D4\u05D8\u05D5\u05D7\u05DF \u05E1\u05E4\u05E8 \u05D0\u05EA \u05D4\u05E9\u05E7\u05D9\u05DD",
        "\u05E2\u05D3 \u05E9\u05DB\u05D1\u05EA\u05D4 \u05D4\u05DE\u05E0\u05D5\u05E8\u05D4 \u05D1\u05E2\u05DC\u05D9\u05D9\u05D4",
        "\u05D4\u05E0\u05D7\u05DC \u05D6\u05E8\u05DD \u05DE\u05E2\u05DC \u05D4\u05D0\u05D1\u05E0\u05D9\u05DD",
        "\u05D5\u05D4\u05E2\u05D2\u05DC\u05DF \u05D1\u05D0 \u05D1\u05D9\u05D5\u05DD \u05E9\u05E0\u05D9",
        "\u05E2\u05DD \u05E9\u05E9\u05D4 \u05E9\u05E7\u05D9 \u05E9\u05E2\u05D5\u05E8\u05D4"}},
      {"a line the viewer told no place for",
       {left("the mill wheel turned", 0), right("the miller counted sacks", 0), left("all through the night", 1),
        right("until the lamp went out", 1), left("and the stream ran high", 2), {"then slept in the loft", {}}},
       {"the mill wheel turned", "the miller counted sacks", "all through the night", "until the lamp went out",
        "and the stream ran high", "then slept in the loft"}},
  };
  // The last case shows one line with no place keeps the whole page in the given order, even the
  // lines that do have places.
  for (const OrderCase& c : cases) EXPECT_EQ(readOrder(c.given), c.read) << c.what;
}

}  // namespace
