// What an accessibility element is: its role and subrole, as the walk, the cleaner, capture and
// both desktop backends name them.
//
// The walk and the cleaner match on these values; names ("AXStaticText", "AXLandmarkMain" ...)
// appear only where text is read or written (capture dumps, scenes, the cleaner's reasons), and
// one table gives both directions, so a dump written today reads back as the same values and is
// written again byte for byte. Those names are Orvak's stored vocabulary, not any desktop's: on
// Linux, AT-SPI's role numbers (with the "tag" and "xml-roles" attributes) are mapped onto these
// values in platform/linux/atspi_roles.cpp.
#pragma once

#include <cstdint>
#include <string_view>

namespace orvak {

enum class Role : std::uint8_t {
  unknown,  // no role, or a name the table does not hold; written "?"
  application,
  systemWide,
  window,
  webArea,
  group,
  staticText,
  textArea,
  textField,
  secureTextField,
  searchField,
  heading,
  link,
  list,
  outline,
  table,
  row,
  cell,
  browser,
  scrollArea,
  splitGroup,
  splitter,
  figure,
  image,
  button,
  menuButton,
  popUpButton,
  checkBox,
  radioButton,
  tabButton,
  tabGroup,
  slider,
  incrementor,
  comboBox,
  toolbar,
  menuBar,
  menuBarItem,
  menu,
  menuItem,
  scrollBar,
  disclosureTriangle,
  growArea,
  valueIndicator,
  busyIndicator,
  progressIndicator,
  colorWell,
  dateField,
  timeField,
};

enum class Subrole : std::uint8_t {
  unknown,  // a name the table does not hold; written "?"
  standardWindow,
  dialog,
  applicationDialog,
  applicationAlertDialog,
  documentArticle,
  sectionHeader,
  landmarkMain,
  landmarkNavigation,
  landmarkBanner,
  landmarkContentInfo,
  landmarkComplementary,
  landmarkSearch,
  landmarkRegion,
  searchField,
  tabButton,
  secureTextField,
  timeGroup,
  // A document's footnote, wherever the program shows it (a page's foot).
  footnote,
  // A program's status bar (line and column, encoding, a hint about the button under the mouse)
  // and a bar or notice over its document asking something of the user ("Set as default?"): the
  // program's furniture, never its document.
  statusBar,
  infoBar,
  // A presentation's document: the slide being shown, its title and text boxes, beside the
  // program's panes of slides and properties.
  presentation,
};

// The stored name ("AXStaticText"); "?" for unknown.
std::string_view name(Role role);
std::string_view name(Subrole subrole);
// The value a stored name stands for; unknown for "?" and for any name the table does not hold.
Role roleNamed(std::string_view name);
// The same, except that a subrole the table does not hold which says "secure" (in any letter
// case) reads as secureTextField: whatever a program calls secure is never read.
Subrole subroleNamed(std::string_view name);

}  // namespace orvak
