// The cell a spreadsheet's cursor is on, found in its formula bar.
#include "core/page/sheet_cell.h"

#include <gtest/gtest.h>

#include "tests/core/page/cleaner_page.h"

namespace orvak {
namespace {

TEST(SheetCellTest, ANameBoxNamesACellOrARangeOfCells) {
  for (const char* name : {"A1", "b7", "XFD1048576", "$C$12", "Sheet2.C3", "Sheet2!C3", "A1:C4", "$A$1:$B$9", " D4 "}) {
    EXPECT_TRUE(SheetCell::isCellName(name)) << name;
  }
  for (const char* text : {"", "100%", "Sum = 0", "A0", "ABCD1", "A", "12", "Page 1", "Sheet 1", "A1 B2", "A1:"}) {
    EXPECT_FALSE(SheetCell::isCellName(text)) << text;
  }
}

// A formula bar as the programs give it: a tool bar holding the name box and, after a few
// buttons, the edit line (Gnumeric's a field of its own, Calc's a text inside a scrolled pane).
TEST(SheetCellTest, TheCellIsTheNameBoxsAndItsContentTheEditLinesAfterIt) {
  struct Case {
    const char* what;
    std::optional<std::string> editLine;  // none: the edit line is not in the tool bar
    Role editRole;
    std::optional<std::string> content;   // none: no edit line found
  };
  const Case cases[] = {
      {"a cell holding words", std::string("River Alder"), Role::textField, std::string("River Alder")},
      {"a formula", std::string("=SUM(B2:B9)"), Role::textArea, std::string("=SUM(B2:B9)")},
      {"an empty cell", std::nullopt, Role::textField, std::string()},
      {"no edit line", std::nullopt, Role::button, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::Page page;
    const int zoom = page.add(0, {.role = Role::toolbar});
    page.text(zoom, "100%", Role::textField);
    const int bar = page.add(0, {.role = Role::toolbar});
    const int name = page.text(bar, "B7", Role::textField);
    page.add(bar, {.role = Role::button, .title = "Accept"});
    const int pane = page.add(bar, {.role = Role::scrollArea});
    const int line = page.add(pane, {.role = c.editRole, .text = c.editLine});
    // A text after the bar is none of its.
    page.text(0, "Sum = 0", Role::staticText);
    const auto found = SheetCell::current(page.nodes());
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->nameNode, name) << c.what;
    EXPECT_EQ(found->name, "B7") << c.what;
    EXPECT_EQ(found->contentNode, c.content ? std::optional(line) : std::nullopt) << c.what;
    EXPECT_EQ(found->content, c.content.value_or("")) << c.what;
  }
}

TEST(SheetCellTest, ASheetShowsCellTextOnlyInItsCells) {
  testing::Page page;
  const int sheet = page.add(0, {.role = Role::table, .text = "Sheet Sheet1"});
  page.text(0, "Sheet1", Role::staticText);  // the sheet's tab
  EXPECT_FALSE(SheetCell::showsCellText(page.nodes()));
  const int cell = page.add(sheet, {.role = Role::textArea});
  EXPECT_FALSE(SheetCell::showsCellText(page.nodes())) << "an empty cell";
  page[cell].text = "River Alder";
  EXPECT_TRUE(SheetCell::showsCellText(page.nodes()));
}

TEST(SheetCellTest, NoCellWithoutANameBoxInAToolBar) {
  testing::Page outside;
  outside.text(0, "B7", Role::textField);
  outside.text(0, "River Alder", Role::textField);
  EXPECT_FALSE(SheetCell::current(outside.nodes())) << "a form's fields are no formula bar";
  testing::Page zoomOnly;
  const int bar = zoomOnly.add(0, {.role = Role::toolbar});
  zoomOnly.text(bar, "100%", Role::textField);
  EXPECT_FALSE(SheetCell::current(zoomOnly.nodes()));
}

}  // namespace
}  // namespace orvak
