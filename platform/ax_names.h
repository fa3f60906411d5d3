// The names of what the accessibility interface is asked: attributes, text queries and actions.
//
// The service's own spelling ("AXRole", "AXBoundsForRange", "AXPress") lives in one table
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

// The names requests give, as the service spells them.
namespace attr {
// Of any element.
inline constexpr std::string_view role = "AXRole";  // a Role value
inline constexpr std::string_view subrole = "AXSubrole";  // a Subrole value
inline constexpr std::string_view roleDescription = "AXRoleDescription";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view parent = "AXParent";
inline constexpr std::string_view window = "AXWindow";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view description = "AXDescription";
inline constexpr std::string_view value = "AXValue";
inline constexpr std::string_view numberOfCharacters = "AXNumberOfCharacters";
inline constexpr std::string_view selectedTextRange = "AXSelectedTextRange";
inline constexpr std::string_view selectedText = "AXSelectedText";
inline constexpr std::string_view url = "AXURL";
inline constexpr std::string_view domClassList = "AXDOMClassList";
inline constexpr std::string_view domIdentifier = "AXDOMIdentifier";
inline constexpr std::string_view parameterizedAttributeNames = "AXParameterizedAttributeNames";
// States, as booleans.
inline constexpr std::string_view hidden = "AXHidden";
inline constexpr std::string_view showing = "AXShowing";
inline constexpr std::string_view focused = "AXFocused";
inline constexpr std::string_view elementBusy = "AXElementBusy";
// Of an application.
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view mainWindow = "AXMainWindow";
inline constexpr std::string_view focusedUIElement = "AXFocusedUIElement";
inline constexpr std::string_view manualAccessibility = "AXManualAccessibility";
inline constexpr std::string_view enhancedUserInterface = "AXEnhancedUserInterface";
// Of the system-wide element.
inline constexpr std::string_view focusedApplication = "AXFocusedApplication";
}  // namespace attr

// Parameterised attributes: the text queries.
namespace query {
inline constexpr std::string_view stringForRange = "AXStringForRange";
inline constexpr std::string_view attributedStringForRange = "AXAttributedStringForRange";
inline constexpr std::string_view boundsForRange = "AXBoundsForRange";
inline constexpr std::string_view rangeForPosition = "AXRangeForPosition";
inline constexpr std::string_view lineForIndex = "AXLineForIndex";
}  // namespace query

namespace action {
inline constexpr std::string_view press = "AXPress";
inline constexpr std::string_view scrollToVisible = "AXScrollToVisible";
}  // namespace action

}  // namespace orvak::ax
