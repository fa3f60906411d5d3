#include "platform/linux/atspi_roles.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvak::atspi {

namespace {

// The walk's vocabulary, beside the interface's own role numbers (Role).
using AxRole = orvak::Role;

// ARIA roles (first word of "xml-roles") that carry a subrole of their own.
constexpr std::array<std::pair<std::string_view, Subrole>, 12> kXmlSubroles = {{
    {"navigation", Subrole::landmarkNavigation},
    {"banner", Subrole::landmarkBanner},
    {"contentinfo", Subrole::landmarkContentInfo},
    {"complementary", Subrole::landmarkComplementary},
    {"search", Subrole::landmarkSearch},
    {"main", Subrole::landmarkMain},
    {"region", Subrole::landmarkRegion},
    {"article", Subrole::documentArticle},
    {"dialog", Subrole::applicationDialog},
    {"alertdialog", Subrole::applicationAlertDialog},
    {"searchbox", Subrole::searchField},
    {"tab", Subrole::tabButton},
}};

std::optional<std::string> attribute(const std::map<std::string, std::string>& attributes, const char* key) {
  const auto it = attributes.find(key);
  if (it == attributes.end()) return std::nullopt;
  return it->second;
}

std::string firstXmlRole(const std::map<std::string, std::string>& attributes) {
  const auto roles = attribute(attributes, "xml-roles");
  return roles ? roles->substr(0, roles->find(' ')) : std::string();
}

std::optional<Subrole> xmlSubrole(const std::map<std::string, std::string>& attributes) {
  const std::string first = firstXmlRole(attributes);
  if (first.empty()) return std::nullopt;
  for (const auto& [aria, subrole] : kXmlSubroles) {
    if (first == aria) return subrole;
  }
  return std::nullopt;
}

// The roles whose reading depends on where the object is (a page or a toolkit) or on its states.
std::optional<AxRole> roleInContext(Role r, const std::map<std::string, std::string>& attributes, States states) {
  const bool web = attributes.contains("tag");
  switch (r) {
    case Role::dialog:
    case Role::alert:
    case Role::fileChooser:
      return web ? AxRole::group : AxRole::window;
    case Role::documentWeb:
    case Role::documentFrame:
    case Role::documentEmail:
      // An element a page gives the document role (a post's body in many templates) is a part of
      // that page: read with it, placed on screen with it, never taken for a page in a frame.
      return firstXmlRole(attributes) == "document" ? AxRole::group : AxRole::webArea;
    case Role::staticText: {
      // A text run has no tag; inline elements (emphasis, code ...) are groups of runs.
      const auto tag = attribute(attributes, "tag");
      return !tag || *tag == "::marker" ? AxRole::staticText : AxRole::group;
    }
    case Role::text:
    case Role::entry:
    case Role::editbar:
      // Toolkits differ on the role of a one-line field; its states tell.
      if (states.has(State::multiLine)) return AxRole::textArea;
      if (states.has(State::editable) || r != Role::text) return AxRole::textField;
      return AxRole::staticText;
    case Role::pageTab:
      // A web page's tab is a button; a toolkit's page tab holds its page (GTK puts a tabbed
      // editor's whole document inside it), which must be walked and kept.
      return web ? AxRole::radioButton : AxRole::group;
    default: return std::nullopt;
  }
}

// Windows, text and the parts a document is built of.
std::optional<AxRole> contentRole(Role r) {
  switch (r) {
    case Role::application: return AxRole::application;
    case Role::frame:
    case Role::window:
      return AxRole::window;
    case Role::heading: return AxRole::heading;
    case Role::link: return AxRole::link;
    case Role::label:
    case Role::caption:
      return AxRole::staticText;
    case Role::terminal: return AxRole::textArea;
    case Role::passwordText: return AxRole::secureTextField;
    case Role::list:
    case Role::listBox:
    case Role::descriptionList:
      return AxRole::list;
    // A form may wrap a whole page, and emphasis, marks, edits and a term or its description are
    // runs of a sentence: groups, whose text is read where it stands.
    case Role::form:
    case Role::descriptionTerm:
    case Role::descriptionValue:
    case Role::blockQuote:
    case Role::subscript:
    case Role::superscript:
    case Role::contentDeletion:
    case Role::contentInsertion:
    case Role::mark:
    case Role::header:
    case Role::footer:
      return AxRole::group;
    case Role::table:
    case Role::treeTable:
      return AxRole::table;
    case Role::tree: return AxRole::outline;
    case Role::tableRow:
    case Role::treeItem:
      return AxRole::row;
    case Role::tableCell:
    case Role::columnHeader:
    case Role::rowHeader:
    case Role::columnHeaderCell:
    case Role::rowHeaderCell:
      return AxRole::cell;
    case Role::image:
    case Role::icon:
    case Role::imageMap:
    case Role::canvas:
      return AxRole::image;
    default: return std::nullopt;
  }
}

// The controls a program is worked with.
std::optional<AxRole> controlRole(Role r) {
  switch (r) {
    case Role::pushButton:
    case Role::pushButtonMenu:
      return AxRole::button;
    case Role::toggleButton:
    case Role::checkBox:
      return AxRole::checkBox;
    case Role::radioButton: return AxRole::radioButton;
    case Role::comboBox: return AxRole::comboBox;
    case Role::menu:
    case Role::popupMenu:
      return AxRole::menu;
    case Role::menuBar: return AxRole::menuBar;
    case Role::menuItem:
    case Role::checkMenuItem:
    case Role::radioMenuItem:
    case Role::tearoffMenuItem:
      return AxRole::menuItem;
    case Role::scrollBar: return AxRole::scrollBar;
    case Role::scrollPane:
    case Role::viewport:
      return AxRole::scrollArea;
    case Role::slider: return AxRole::slider;
    case Role::spinButton: return AxRole::incrementor;
    case Role::progressBar:
    case Role::levelBar:
      return AxRole::progressIndicator;
    case Role::separator: return AxRole::splitter;
    case Role::splitPane: return AxRole::splitGroup;
    case Role::toolBar: return AxRole::toolbar;
    case Role::pageTabList: return AxRole::tabGroup;
    case Role::dateEditor: return AxRole::dateField;
    case Role::colorChooser: return AxRole::colorWell;
    default: return std::nullopt;
  }
}

AxRole baseRole(Role r, const std::map<std::string, std::string>& attributes, States states) {
  if (const auto role = roleInContext(r, attributes, states)) return *role;
  if (const auto role = contentRole(r)) return *role;
  if (const auto role = controlRole(r)) return *role;
  if (attribute(attributes, "tag") == "figure") return AxRole::figure;
  // An image that did not load (a mail's blocked picture) shows its alternative text in its place,
  // and Gecko then gives it the role of a section: it is still the page's image.
  if (attribute(attributes, "tag") == "img") return AxRole::image;
  return AxRole::group;
}

}  // namespace

bool mappingReadsStates(std::uint32_t role) {
  const Role r = static_cast<Role>(role);
  return r == Role::text || r == Role::entry || r == Role::editbar;
}

MappedRole mapRole(std::uint32_t role, const std::map<std::string, std::string>& attributes, States states) {
  const Role r = static_cast<Role>(role);
  MappedRole m{baseRole(r, attributes, states), std::nullopt};
  if (m.role == AxRole::window) {
    m.subrole = r == Role::frame || r == Role::window ? Subrole::standardWindow : Subrole::dialog;
    return m;
  }
  m.subrole = xmlSubrole(attributes);
  if (!m.subrole) {
    if (r == Role::article) m.subrole = Subrole::documentArticle;
    if (r == Role::dialog || r == Role::fileChooser) m.subrole = Subrole::applicationDialog;
    if (r == Role::alert) m.subrole = Subrole::applicationAlertDialog;
    if (r == Role::pageTab && m.role == AxRole::radioButton) m.subrole = Subrole::tabButton;
    // A page's own header and footer come as landmarks, named by ARIA; one without that name
    // heads or closes a section of the page (its byline and date stay with the article), while a
    // document's running header and footer repeat on every page and are not its text.
    const bool web = attributes.contains("tag");
    if (r == Role::header) m.subrole = web ? Subrole::sectionHeader : Subrole::landmarkBanner;
    if (r == Role::footer && !web) m.subrole = Subrole::landmarkContentInfo;
    if (r == Role::footnote) m.subrole = Subrole::footnote;
    // A toolkit's status bar and its bars and notices over the document are the program's own
    // furniture. A page's are its live regions ("status", "alert"), which may hold its text: only
    // a toolkit's are marked.
    if (r == Role::statusBar && !web) m.subrole = Subrole::statusBar;
    if ((r == Role::infoBar || r == Role::notification) && !web) m.subrole = Subrole::infoBar;
    if (r == Role::documentPresentation) m.subrole = Subrole::presentation;
  }
  // A search box is a text field whatever ARIA adds.
  if (m.subrole == Subrole::searchField && m.role != AxRole::textField) m.subrole.reset();
  return m;
}

}  // namespace orvak::atspi
