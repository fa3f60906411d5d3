/*
 * Converts Role and Subrole values to and from their stored names. Each table lists every value
 * once in enum order, so a value's name is found by indexing with its number, and compile-time
 * checks keep that order and length. A copy of each table sorted by name, also built at compile
 * time, answers name-to-value lookups by binary search. A name a table does not hold yields the
 * value numbered zero, unknown, except that subroleNamed first tries a case-blind "secure" match.
 */
#include "core/page/role.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "core/text/text.h"

namespace orvak {

namespace {

// Every value once, in the enum's order (checked below), so a value's name is at its index.
constexpr std::array kRoleNames = {
    std::pair{Role::unknown, std::string_view("?")},
    std::pair{Role::application, std::string_view("AXApplication")},
    std::pair{Role::systemWide, std::string_view("AXSystemWide")},
    std::pair{Role::window, std::string_view("AXWindow")},
    std::pair{Role::webArea, std::string_view("AXWebArea")},
    std::pair{Role::group, std::string_view("AXGroup")},
    std::pair{Role::staticText, std::string_view("AXStaticText")},
    std::pair{Role::textArea, std::string_view("AXTextArea")},
    std::pair{Role::textField, std::string_view("AXTextField")},
    std::pair{Role::secureTextField, std::string_view("AXSecureTextField")},
    std::pair{Role::searchField, std::string_view("AXSearchField")},
    std::pair{Role::heading, std::string_view("AXHeading")},
    std::pair{Role::link, std::string_view("AXLink")},
    std::pair{Role::list, std::string_view("AXList")},
    std::pair{Role::outline, std::string_view("AXOutline")},
    std::pair{Role::table, std::string_view("AXTable")},
    std::pair{Role::row, std::string_view("AXRow")},
    std::pair{Role::cell, std::string_view("AXCell")},
    std::pair{Role::browser, std::string_view("AXBrowser")},
    std::pair{Role::scrollArea, std::string_view("AXScrollArea")},
    std::pair{Role::splitGroup, std::string_view("AXSplitGroup")},
    std::pair{Role::splitter, std::string_view("AXSplitter")},
    std::pair{Role::figure, std::string_view("AXFigure")},
    std::pair{Role::image, std::string_view("AXImage")},
    std::pair{Role::button, std::string_view("AXButton")},
    std::pair{Role::menuButton, std::string_view("AXMenuButton")},
    std::pair{Role::popUpButton, std::string_view("AXPopUpButton")},
    std::pair{Role::checkBox, std::string_view("AXCheckBox")},
    std::pair{Role::radioButton, std::string_view("AXRadioButton")},
    std::pair{Role::tabButton, std::string_view("AXTabButton")},
    std::pair{Role::tabGroup, std::string_view("AXTabGroup")},
    std::pair{Role::slider, std::string_view("AXSlider")},
    std::pair{Role::incrementor, std::string_view("AXIncrementor")},
    std::pair{Role::comboBox, std::string_view("AXComboBox")},
    std::pair{Role::toolbar, std::string_view("AXToolbar")},
    std::pair{Role::menuBar, std::string_view("AXMenuBar")},
    std::pair{Role::menuBarItem, std::string_view("AXMenuBarItem")},
    std::pair{Role::menu, std::string_view("AXMenu")},
    std::pair{Role::menuItem, std::string_view("AXMenuItem")},
    std::pair{Role::scrollBar, std::string_view("AXScrollBar")},
    std::pair{Role::disclosureTriangle, std::string_view("AXDisclosureTriangle")},
    std::pair{Role::growArea, std::string_view("AXGrowArea")},
    std::pair{Role::valueIndicator, std::string_view("AXValueIndicator")},
    std::pair{Role::busyIndicator, std::string_view("AXBusyIndicator")},
    std::pair{Role::progressIndicator, std::string_view("AXProgressIndicator")},
    std::pair{Role::colorWell, std::string_view("AXColorWell")},
    std::pair{Role::dateField, std::string_view("AXDateField")},
    std::pair{Role::timeField, std::string_view("AXTimeField")},
};

// Same rule as kRoleNames: entry i must hold the Subrole numbered i. Some names ("AXSearchField",
// "AXTabButton", "AXSecureTextField") appear here and in the role table too; each lookup searches
// only its own table, so they do not clash.
constexpr std::array kSubroleNames = {
    std::pair{Subrole::unknown, std::string_view("?")},
    std::pair{Subrole::standardWindow, std::string_view("AXStandardWindow")},
    std::pair{Subrole::dialog, std::string_view("AXDialog")},
    std::pair{Subrole::applicationDialog, std::string_view("AXApplicationDialog")},
    std::pair{Subrole::applicationAlertDialog, std::string_view("AXApplicationAlertDialog")},
    std::pair{Subrole::documentArticle, std::string_view("AXDocumentArticle")},
    std::pair{Subrole::sectionHeader, std::string_view("AXSectionHeader")},
    std::pair{Subrole::landmarkMain, std::string_view("AXLandmarkMain")},
    std::pair{Subrole::landmarkNavigation, std::string_view("AXLandmarkNavigation")},
    std::pair{Subrole::landmarkBanner, std::string_view("AXLandmarkBanner")},
    std::pair{Subrole::landmarkContentInfo, std::string_view("AXLandmarkContentInfo")},
    std::pair{Subrole::landmarkComplementary, std::string_view("AXLandmarkComplementary")},
    std::pair{Subrole::landmarkSearch, std::string_view("AXLandmarkSearch")},
    std::pair{Subrole::landmarkRegion, std::string_view("AXLandmarkRegion")},
    std::pair{Subrole::searchField, std::string_view("AXSearchField")},
    std::pair{Subrole::tabButton, std::string_view("AXTabButton")},
    std::pair{Subrole::secureTextField, std::string_view("AXSecureTextField")},
    std::pair{Subrole::timeGroup, std::string_view("AXTimeGroup")},
    std::pair{Subrole::footnote, std::string_view("AXFootnote")},
    std::pair{Subrole::statusBar, std::string_view("AXStatusBar")},
    std::pair{Subrole::infoBar, std::string_view("AXInfoBar")},
    std::pair{Subrole::presentation, std::string_view("AXPresentation")},
};

// Entry i must hold the value whose underlying number is i; a missing, doubled or swapped entry
// makes some index disagree, and the static_asserts below then stop the build.
template <class Table>
constexpr bool inEnumOrder(const Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (std::size_t(table[i].first) != i) return false;
  }
  return true;
}
// The size check ties the table's end to the last enumerator, timeField, so the table holds
// exactly the values from unknown to it, with nothing extra after.
static_assert(inEnumOrder(kRoleNames) && std::size_t(Role::timeField) + 1 == kRoleNames.size());
static_assert(inEnumOrder(kSubroleNames) && std::size_t(Subrole::presentation) + 1 == kSubroleNames.size());

// The table sorted by name, for lookups by name in a walk of tens of thousands of elements.
template <class Table>
constexpr Table byName(Table table) {
  // std::ranges::sort runs in constant evaluation here, so the sorted copies are built at compile
  // time. The projection sorts by each pair's name; names are distinct within each table, so the
  // order is unambiguous, and "?" sorts before every "AX" name.
  std::ranges::sort(table, {}, &Table::value_type::second);
  return table;
}
constexpr auto kRolesByName = byName(kRoleNames);
constexpr auto kSubrolesByName = byName(kSubroleNames);

template <class Table>
auto lookUp(const Table& sorted, std::string_view name) {
  // lower_bound gives the first entry whose name is not less than the one sought, and only an
  // exact match counts. For "AXRow" it lands on Role::row; for "AXRows" it lands on the next name,
  // which differs, so the result is the value-initialised enum, numbered zero, which is unknown.
  const auto it = std::ranges::lower_bound(sorted, name, {}, &Table::value_type::second);
  return it != sorted.end() && it->second == name ? it->first : decltype(it->first){};
}

template <class Table, class E>
std::string_view nameIn(const Table& table, E value) {
  // A number past the table's end, as from a byte cast into the enum, reads as entry 0's name,
  // "?".
  const auto i = std::size_t(value);
  return i < table.size() ? table[i].second : table[0].second;
}

}  // namespace

std::string_view name(Role role) { return nameIn(kRoleNames, role); }
std::string_view name(Subrole subrole) { return nameIn(kSubroleNames, subrole); }
Role roleNamed(std::string_view name) { return lookUp(kRolesByName, name); }
Subrole subroleNamed(std::string_view name) {
  const Subrole known = lookUp(kSubrolesByName, name);
  // The "secure" test runs only when the table holds no such name, so every listed subrole keeps
  // its own value; "?" holds no "secure" and stays unknown.
  if (known == Subrole::unknown && text::containsIgnoringCase(name, "secure")) return Subrole::secureTextField;
  return known;
}

}  // namespace orvak
