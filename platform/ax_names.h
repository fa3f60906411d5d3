// The names of what the accessibility interface is asked: attributes, text queries and actions.
//
// Requests, backends and tests name them by value (`ax::attr::role`, `ax::query::boundsForRange`,
// `ax::action::press`), so a misspelt name does not compile and a backend matches a number, not
// text. The service's own spelling ("AXRole", "AXBoundsForRange", "AXPress") lives in one table
// (`nameOf`, `attributeNamed` ...), read only where names are text: scenes, logs and dumps.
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
inline constexpr Attribute role = Attribute::role;
inline constexpr Attribute subrole = Attribute::subrole;
inline constexpr Attribute roleDescription = Attribute::roleDescription;
inline constexpr Attribute children = Attribute::children;
inline constexpr Attribute parent = Attribute::parent;
inline constexpr Attribute window = Attribute::window;
inline constexpr Attribute position = Attribute::position;
inline constexpr Attribute size = Attribute::size;
inline constexpr Attribute title = Attribute::title;
inline constexpr Attribute description = Attribute::description;
inline constexpr Attribute value = Attribute::value;
inline constexpr Attribute numberOfCharacters = Attribute::numberOfCharacters;
inline constexpr Attribute selectedTextRange = Attribute::selectedTextRange;
inline constexpr Attribute selectedText = Attribute::selectedText;
inline constexpr Attribute url = Attribute::url;
inline constexpr Attribute domClassList = Attribute::domClassList;
inline constexpr Attribute domIdentifier = Attribute::domIdentifier;
inline constexpr Attribute parameterizedAttributeNames = Attribute::parameterizedAttributeNames;
inline constexpr Attribute hidden = Attribute::hidden;
inline constexpr Attribute showing = Attribute::showing;
inline constexpr Attribute focused = Attribute::focused;
inline constexpr Attribute elementBusy = Attribute::elementBusy;
inline constexpr Attribute windows = Attribute::windows;
inline constexpr Attribute focusedWindow = Attribute::focusedWindow;
inline constexpr Attribute mainWindow = Attribute::mainWindow;
inline constexpr Attribute focusedUIElement = Attribute::focusedUIElement;
inline constexpr Attribute manualAccessibility = Attribute::manualAccessibility;
inline constexpr Attribute enhancedUserInterface = Attribute::enhancedUserInterface;
inline constexpr Attribute focusedApplication = Attribute::focusedApplication;
}  // namespace attr

namespace query {
inline constexpr Query stringForRange = Query::stringForRange;
inline constexpr Query attributedStringForRange = Query::attributedStringForRange;
inline constexpr Query boundsForRange = Query::boundsForRange;
inline constexpr Query rangeForPosition = Query::rangeForPosition;
inline constexpr Query lineForIndex = Query::lineForIndex;
}  // namespace query

namespace action {
inline constexpr Action press = Action::press;
inline constexpr Action scrollToVisible = Action::scrollToVisible;
}  // namespace action

}  // namespace orvak::ax
