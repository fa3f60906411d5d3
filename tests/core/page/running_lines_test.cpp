// A PDF's running heads and feet among its pages' lines: which lines are left out, page by page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/page/running_lines.h"

namespace {

using orvak::Cleaner::PageLine;

// One case for runningLines. firstPage shifts the page index that every line is given, so "Page 2"
// and "Page 3" can be read as following pages numbered from 1.
struct RunningCase {
  const char* what;
  std::vector<std::vector<std::string>> pages;  // each page's lines in reading order
  std::vector<std::string> running;             // the lines left out, in order
  int firstPage = 0;                            // the index of the first page given
};

// Body lines that differ from page to page.
std::string bodyLine(int page, int line) {
  // The letters change with the page ('a' + page) and the line ('p' + line): bodyLine(2, 1) is
  // "The steward counted c sheep in field q.". No body line repeats across pages, and none holds a
  // digit that could look like a page number.
  return "The steward counted " + std::string(1, char('a' + page)) + " sheep in field " + std::string(1, char('p' + line)) + ".";
}

// Each page becomes its heads, four body lines, then its feet. feet must have at least as many
// entries as heads, because it is indexed by the same p. An empty inner vector gives a page with
// no head or no foot.
std::vector<std::vector<std::string>> pagesWithBody(std::vector<std::vector<std::string>> heads,
                                               std::vector<std::vector<std::string>> feet) {
  std::vector<std::vector<std::string>> pages;
  for (std::size_t p = 0; p < heads.size(); ++p) {
    std::vector<std::string> page = heads[p];
    for (int l = 0; l < 4; ++l) page.push_back(bodyLine(int(p), l));
    page.insert(page.end(), feet[p].begin(), feet[p].end());
    pages.push_back(std::move(page));
  }
  return pages;
}

// Flattens the pages into PageLines with no vertical place, so only the text, the page index and
// the order can decide. runningLines returns one flag per input line in input order, and the texts
// of the flagged lines are collected in document order.
std::vector<std::string> runningOf(const RunningCase& c) {
  std::vector<PageLine> lines;
  for (std::size_t p = 0; p < c.pages.size(); ++p) {
    for (const auto& line : c.pages[p]) lines.push_back({c.firstPage + int(p), line, std::nullopt});
  }
  const auto running = orvak::Cleaner::runningLines(lines);
  std::vector<std::string> out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (running[k]) out.emplace_back(lines[k].text);
  }
  return out;
}

// Numbers that step by one with the pages make a line running even on two pages. Identical text
// needs three pages, or two when the pages are numbered at their feet. A bare number at a page's
// foot counts even on one page. Text that only looks alike stays, such as a column of figures,
// "Table 1.", chapters three pages apart, or "I" at a page's top.
TEST(RunningLinesTest, HeadsAndFeetThatComeBackOnEveryPageAreLeftOutAndTextIsNot) {
  const RunningCase cases[] = {
      {"a foot whose number follows the pages",
       pagesWithBody({{}, {}, {}}, {{"Page 3 of 9"}, {"Page 4 of 9"}, {"Page 5 of 9"}}),
       {"Page 3 of 9", "Page 4 of 9", "Page 5 of 9"}},
      {"two pages suffice when the number follows them",
       pagesWithBody({{"Trust papers 7"}, {"Trust papers 8"}}, {{}, {}}),
       {"Trust papers 7", "Trust papers 8"}},
      {"roman numerals", pagesWithBody({{"Preface ix"}, {"Preface x"}, {"Preface xi"}}, {{}, {}, {}}),
       {"Preface ix", "Preface x", "Preface xi"}},
      {"a bare number alone at a page's foot, even on one page", pagesWithBody({{}}, {{"14"}}), {"14"}},
      {"left-hand and right-hand pages, each head on every other page",
       pagesWithBody({{"12 Trust papers"}, {"Annual review 13"}, {"14 Trust papers"}, {"Annual review 15"}},
                {{"Not for circulation"}, {"Not for circulation"}, {"Not for circulation"}, {"Not for circulation"}}),
       {"12 Trust papers", "Not for circulation", "Annual review 13", "Not for circulation", "14 Trust papers",
        "Not for circulation", "Annual review 15", "Not for circulation"}},
      {"the same head on three pages", pagesWithBody({{"Trust papers"}, {"Trust papers"}, {"Trust papers"}}, {{}, {}, {}}),
       {"Trust papers", "Trust papers", "Trust papers"}},
      {"a head in two parts, beside a footnote at the foot",
       pagesWithBody({{"Trust papers", "Annual review"}, {"Trust papers", "Annual review"}, {"Trust papers", "Annual review"}},
                {{"1 A note.", "Page 1"}, {"Page 2"}, {"Page 3"}}),
       {"Trust papers", "Annual review", "Page 1", "Trust papers", "Annual review", "Page 2", "Trust papers",
        "Annual review", "Page 3"},
       0},
      {"a foot given between a page's columns, once it runs at the other pages' feet",
       {{"Left column line one.", "Left column line two.", "Page 1", "Right column line one.", "Right two.",
         "Right three."},
        {"Its left column one.", "Its left column two.", "Its right column one.", "Right two now.", "Page 2"},
        {"Third page text here.", "More of it to read.", "And some more of it.", "Yet more text.", "Page 3"}},
       {"Page 1", "Page 2", "Page 3"}},
      {"a head and a foot whose parts change sides between left-hand and right-hand pages",
       pagesWithBody({{"Trust papers   Annual review"}, {"Annual review   Trust papers"}, {"Trust papers   Annual review"}},
                     {{"Not for circulation   Page 2"}, {"Page 3   Not for circulation"}, {"Not for circulation   Page 4"}}),
       {"Trust papers   Annual review", "Not for circulation   Page 2", "Annual review   Trust papers",
        "Page 3   Not for circulation", "Trust papers   Annual review", "Not for circulation   Page 4"},
       1},
      {"roman numerals alone at the feet of a book's opening pages",
       pagesWithBody({{}, {}, {}}, {{"vii"}, {"viii"}, {"ix"}}), {"vii", "viii", "ix"}},
      {"a roman numeral that changes sides with its head",
       pagesWithBody({{"xii   Preface"}, {"Preface   xiii"}, {"xiv   Preface"}}, {{}, {}, {}}),
       {"xii   Preface", "Preface   xiii", "xiv   Preface"}},
      {"left-hand and right-hand pages each with a head of their own, the pages numbered at their feet",
       pagesWithBody({{"Trust papers"}, {"Annual review"}, {"Trust papers"}, {"Annual review"}},
                     {{"Page 1"}, {"Page 2"}, {"Page 3"}, {"Page 4"}}),
       {"Trust papers", "Page 1", "Annual review", "Page 2", "Trust papers", "Page 3", "Annual review", "Page 4"}},
      {"a head on two pages only, the pages numbered at their feet",
       pagesWithBody({{"Trust papers"}, {"Trust papers"}}, {{"Page 2"}, {"Page 3"}}),
       {"Trust papers", "Page 2", "Trust papers", "Page 3"}, 1},
      {"the foot of a page read alone, naming its number", pagesWithBody({{}}, {{"Not for circulation   Page 1"}}),
       {"Not for circulation   Page 1"}},
      {"a long foot of a page read alone, saying the page's number after \"Page\"",
       pagesWithBody({{}}, {{"Northport Harbour Board \u2014 Page 1 \u2014 Internal use only"}}),
       {"Northport Harbour Board \u2014 Page 1 \u2014 Internal use only"}},
      // Text that looks alike.
      {"a heading that opens two pages", pagesWithBody({{"Rents and farms"}, {"Rents and farms"}}, {{}, {}}), {}},
      {"a heading that opens two pages of a book numbered at its feet, the pages after them without it",
       pagesWithBody({{}, {"Rents and farms"}, {"Rents and farms"}, {}, {}},
                     {{"Page 1"}, {"Page 2"}, {"Page 3"}, {"Page 4"}, {"Page 5"}}),
       {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
      {"chapters numbered one after another, three pages apart",
       pagesWithBody({{"Chapter 1"}, {}, {}, {"Chapter 2"}}, {{}, {}, {}, {}}), {}},
      {"lines of one shape whose numbers do not follow the pages",
       pagesWithBody({{"On day 4 the sky was grey."}, {"On day 10 the sky was grey."}, {"On day 16 the sky was grey."}},
                {{}, {}, {}}),
       {}},
      {"a shape that comes back in the middle of the pages",
       {{"Top of one", "x", "y", "Record 5 was kept.", "z", "w", "End of one"},
        {"Top of two", "q", "r", "Record 6 was kept.", "s", "t", "End of two"}},
       {}},
      {"a table's column of figures at a page's foot",
       pagesWithBody({{}, {}}, {{"Farms", "12", "14"}, {"Rents", "340", "385"}}), {}},
      {"a page's last line that ends a sentence with its number", pagesWithBody({{}}, {{"Table 1."}}), {}},
      {"a long last line naming the page's number but not as a page",
       pagesWithBody({{}}, {{"The Harbour Board met 1 time in the winter of that year and"}}), {}},
      {"a long last line naming another page", pagesWithBody({{}}, {{"As the table on Page 12 of the minutes shows"}}), {}},
      {"a number sign where another page has a number", pagesWithBody({{"Issue 4"}, {"Issue #"}}, {{}, {}}), {}},
      {"a number that is a sentence's word, mid-page", {{"Top", "in the year", "1890", "it rose.", "End"}}, {}},
      {"the pronoun, alone at a page's top", {{"I", "went down to the quay.", "It was late."}}, {}},
  };
  // Whole vectors are compared, so both which lines are flagged and their order must match.
  for (const RunningCase& c : cases) EXPECT_EQ(runningOf(c), c.running) << c.what;
}

// pdf.js gives each part of a printed line as a line of its own, with its place.
TEST(RunningLinesTest, ThePartsOfAHeadOrFootOnItsLineGoWithIt) {
  // The last two entries are 0.5 apart in top and count as one printed line. "Not for circulation"
  // is flagged only because it shares a line with "Page 1".
  const std::vector<PageLine> page = {{0, "The Estate Trust", 10.0},
                                      {0, "The steward counted the sheep.", 30.0},
                                      {0, "Sheep were counted in spring.", 44.0},
                                      {0, "Not for circulation", 300.0},
                                      {0, "Page 1", 300.5}};
  EXPECT_EQ(orvak::Cleaner::runningLines(page), (std::vector<bool>{false, false, false, true, true}));
  // Without places, a foot's part without the page's number is not known on a page read alone.
  std::vector<PageLine> placeless = page;
  // With every top cleared, nothing ties the foot's text to the numbered part, so only "Page 1" is
  // flagged.
  for (auto& line : placeless) line.top.reset();
  EXPECT_EQ(orvak::Cleaner::runningLines(placeless), (std::vector<bool>{false, false, false, false, true}));
}

// A word pdf.js gives apart from the rest of its line, at the foot of two numbered pages, is the
// sentence's that runs on to the next page.
TEST(RunningLinesTest, AWordGivenApartFromItsLineIsNoFoot) {
  // Each page's head is a dash-framed number that steps from 13 to 14. "He" repeats at the foot of
  // both pages, but its top of 58.0 equals the last sentence line's top, so it belongs to that
  // line and is not flagged. The day numbers do not step with the pages and stay as text.
  std::vector<PageLine> lines;
  for (int page = 0; page < 2; ++page) {
    lines.push_back({page, page == 0 ? "- 13 -" : "- 14 -", 10.0});
    lines.push_back({page, page == 0 ? "On day 84 the sky was grey." : "On day 89 the sky was calm.", 30.0});
    lines.push_back({page, page == 0 ? "The keeper counted boats that day." : "The keeper counted the boats again.", 44.0});
    lines.push_back({page, page == 0 ? "passing the point on day 85." : "passing the point on day 90.", 58.0});
    lines.push_back({page, "He", 58.0});
  }
  EXPECT_EQ(orvak::Cleaner::runningLines(lines),
            (std::vector<bool>{true, false, false, false, false, true, false, false, false, false}));
}

// A viewer that gives its document a few pages at a time: a later part holding a page or two
// cannot tell its head and foot from its text alone, but the parts read before it showed them.
TEST(RunningLinesTest, WhatEarlierPartsShowedToRunHoldsOnAPartOfAFewPages) {
  // Builds a part's lines without tops, so each page is known only by its index and its text.
  const auto part = [](int firstPage, const std::vector<std::vector<std::string>>& pages) {
    std::vector<PageLine> lines;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      for (const auto& line : pages[p]) lines.push_back({firstPage + int(p), line, std::nullopt});
    }
    return lines;
  };
  // The number after "Page" is the page number starting from 1: page index 0 carries foot(1).
  const auto foot = [](int page) { return "Northport Harbour Board \u2014 Page " + std::to_string(page) + " \u2014 Internal"; };
  const std::string head = "Annual Report of the Harbour Board";
  // The first part: pages 1 to 3, the head on every page but the first, the foot on each.
  std::vector<std::vector<std::string>> first;
  for (int p = 0; p < 3; ++p) {
    std::vector<std::string> page;
    if (p > 0) page.push_back(head);
    for (int l = 0; l < 4; ++l) page.push_back(bodyLine(p, l));
    page.push_back(foot(p + 1));
    first.push_back(std::move(page));
  }
  std::vector<orvak::Cleaner::RunningShape> learned;
  const auto firstLines = part(0, first);
  // The empty second argument means no shapes are known from earlier parts, and learned receives
  // the shapes this part showed.
  const auto firstRunning = orvak::Cleaner::runningLines(firstLines, {}, &learned);
  // ASSERT stops the test here, because every later case depends on learned.
  ASSERT_EQ(std::count(firstRunning.begin(), firstRunning.end(), true), 5) << "two heads and three feet";
  // Two shapes, matching the two kinds of running line in this part: the head and the foot.
  ASSERT_EQ(learned.size(), 2U);

  struct PartCase {
    const char* what;
    int firstPage;
    std::vector<std::vector<std::string>> pages;
    std::vector<bool> running;
  };
  // The number in foot(9) on page index 8 steps with the pages as in the first part, so it is
  // flagged. foot(3) on index 11 does not step with the pages, so only the head is flagged in that
  // case.
  const PartCase cases[] = {
      {"a part of one page", 8, {{head, bodyLine(8, 0), bodyLine(8, 1), foot(9)}}, {true, false, false, true}},
      {"the foot given between the columns of a page alone",
       9, {{head, bodyLine(9, 0), bodyLine(9, 1), foot(10), bodyLine(9, 2), bodyLine(9, 3), bodyLine(9, 4)}},
       {true, false, false, true, false, false, false}},
      {"the same words with a number that does not follow the pages",
       11, {{head, bodyLine(11, 0), foot(3)}}, {true, false, false}},
      {"a page with neither", 12, {{bodyLine(12, 0), bodyLine(12, 1)}}, {false, false}},
  };
  for (const PartCase& c : cases) {
    // Passing learned in and reading after out shows the known shapes carried forward unchanged by
    // a part that adds nothing new.
    std::vector<orvak::Cleaner::RunningShape> after;
    EXPECT_EQ(orvak::Cleaner::runningLines(part(c.firstPage, c.pages), learned, &after), c.running) << c.what;
    EXPECT_EQ(after, learned) << c.what << ": what was known is passed on";
    // Told nothing of the parts before, a page alone shows no head.
    EXPECT_FALSE(orvak::Cleaner::runningLines(part(c.firstPage, c.pages)).front()) << c.what;
  }
}

TEST(RunningLinesTest, APageNumberAloneIsDigitsOrARomanNumeral) {
  // Accepted: bare digits, digits inside hyphens or em dashes with spaces, and roman numerals in
  // lower or upper case.
  for (const char* line : {"14", "-2-", "\u2014 3 \u2014", "xii", "XIV", "iv"}) {
    EXPECT_TRUE(orvak::Cleaner::isPageNumberLine(line)) << line;
  }
  // Rejected: the pronoun "I", letters that do not form a numeral ("mix", "vx", "iiii"), a
  // five-digit number, a decimal, a word and the empty line.
  for (const char* line : {"I", "mix", "Page", "12345", "1.5", "vx", "iiii", ""}) {
    EXPECT_FALSE(orvak::Cleaner::isPageNumberLine(line)) << line;
  }
}

}  // namespace
