// The names of what the accessibility interface is asked: attributes, text queries and actions.
//
// Requests, backends and tests name them by value (`ax::attr::role`, `ax::query::boundsForRange`,
// `ax::action::press`), so a misspelt name does not compile and a backend matches a number, not
// text. The names ("AXRole", "AXBoundsForRange", "AXPress") are Orvak's stored vocabulary, the
// words of capture dumps, scenes and logs, kept as they are so that old dumps still load; they
// are not AT-SPI's. One table holds them (`nameOf`, `attributeNamed` ...), read only where names
// are text. On Linux, platform/linux/atspi_element.cpp answers each value from AT-SPI's own
// interfaces (Accessible, Component, Text, Action ...), and platform/linux/atspi_roles.cpp maps
// AT-SPI's role numbers onto the vocabulary of core/page/role.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvak::ax {

enum class Attribute : std::uint8_t {
  // Of any element.
  role,  // a Role value
  subrole,  // a Subrole value
  roleDescription,
  children,
  parent,
  window,
  position,
  size,
  title,
  description,
  value,
  numberOfCharacters,
  selectedTextRange,
  selectedText,
  url,
  domClassList,
  domIdentifier,
  // The element this one's content flows on into (a document editor's next paragraph, which the
  // program hands out even while it lies off screen, past what the tree shows).
  flowsTo,
  // The element whose content flows on into this one: the paragraph before it, likewise.
  flowsFrom,
  // Of a document of pages: the page its program calls the one in view, counted from 1 (a number).
  pageInView,
  parameterizedAttributeNames,
  // States, as booleans.
  hidden,
  showing,
  focused,
  elementBusy,
  // Of an application.
  windows,
  focusedWindow,
  mainWindow,
  focusedUIElement,
  manualAccessibility,
  enhancedUserInterface,
  toolkitName,     // what the program's accessibility bridge calls its toolkit ("GTK", "Qt" ...)
  toolkitVersion,  // that toolkit's version ("3.24.38")
  // Of the system-wide element.
  focusedApplication,
};

// Parameterised attributes: the text queries.
enum class Query : std::uint8_t {
  stringForRange,
  attributedStringForRange,
  boundsForRange,
  rangeForPosition,
  lineForIndex,
  // The element standing in the text at a UTF-16 index: the embedded child (a paragraph of a
  // page, a link of a paragraph) whose replacement character is there; no value at a character
  // of the element's own text.
  elementForIndex,
};

enum class Action : std::uint8_t {
  press,
  scrollToVisible,
};

// "AXRole" and so on; "unknown" for a value outside the list.
std::string_view nameOf(Attribute a);
std::string_view nameOf(Query q);
std::string_view nameOf(Action a);
// The value of that exact name; none for any other text.
std::optional<Attribute> attributeNamed(std::string_view name);
std::optional<Query> queryNamed(std::string_view name);
std::optional<Action> actionNamed(std::string_view name);

// Short names for requests: `element.attribute(ax::attr::title)`.
namespace attr {
using enum Attribute;
}
namespace query {
using enum Query;
}
namespace action {
using enum Action;
}

}  // namespace orvak::ax
