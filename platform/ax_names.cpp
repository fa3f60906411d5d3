/*
 * Translates attribute, query and action values to their stored names and back by searching three
 * constant tables of value-name pairs. Both directions read the same table, so an entry added once
 * works both ways. A value missing from its table is named "unknown", and text matching no name
 * gives nothing.
 */
#include "platform/ax_names.h"

#include <span>

namespace orvak::ax {

namespace {

// Pairs one enum value with its stored spelling.
template <class E>
struct Named {
  E value;
  std::string_view name;
};

// The one place the service's names are spelt.
constexpr Named<Attribute> kAttributes[] = {
    {Attribute::role, "AXRole"},
    {Attribute::subrole, "AXSubrole"},
    {Attribute::roleDescription, "AXRoleDescription"},
    {Attribute::children, "AXChildren"},
    {Attribute::parent, "AXParent"},
    {Attribute::window, "AXWindow"},
    {Attribute::position, "AXPosition"},
    {Attribute::size, "AXSize"},
    {Attribute::title, "AXTitle"},
    {Attribute::description, "AXDescription"},
    {Attribute::value, "AXValue"},
    {Attribute::numberOfCharacters, "AXNumberOfCharacters"},
    {Attribute::selectedTextRange, "AXSelectedTextRange"},
    {Attribute::selectedText, "AXSelectedText"},
    {Attribute::url, "AXURL"},
    {Attribute::domClassList, "AXDOMClassList"},
    {Attribute::domIdentifier, "AXDOMIdentifier"},
    {Attribute::flowsTo, "AXFlowsTo"},
    {Attribute::flowsFrom, "AXFlowsFrom"},
    {Attribute::pageInView, "AXPageInView"},
    {Attribute::parameterizedAttributeNames, "AXParameterizedAttributeNames"},
    {Attribute::hidden, "AXHidden"},
    {Attribute::showing, "AXShowing"},
    {Attribute::focused, "AXFocused"},
    {Attribute::elementBusy, "AXElementBusy"},
    {Attribute::windows, "AXWindows"},
    {Attribute::focusedWindow, "AXFocusedWindow"},
    {Attribute::mainWindow, "AXMainWindow"},
    {Attribute::focusedUIElement, "AXFocusedUIElement"},
    {Attribute::manualAccessibility, "AXManualAccessibility"},
    {Attribute::enhancedUserInterface, "AXEnhancedUserInterface"},
    {Attribute::toolkitName, "AXToolkitName"},
    {Attribute::toolkitVersion, "AXToolkitVersion"},
    {Attribute::focusedApplication, "AXFocusedApplication"},
};

constexpr Named<Query> kQueries[] = {
    {Query::stringForRange, "AXStringForRange"},
    {Query::attributedStringForRange, "AXAttributedStringForRange"},
    {Query::boundsForRange, "AXBoundsForRange"},
    {Query::rangeForPosition, "AXRangeForPosition"},
    {Query::lineForIndex, "AXLineForIndex"},
    {Query::elementForIndex, "AXElementForIndex"},
};

constexpr Named<Action> kActions[] = {
    {Action::press, "AXPress"},
    {Action::scrollToVisible, "AXScrollToVisible"},
};

// Returns the name of the first entry holding the value; with duplicate entries, the earlier one
// wins.
template <class E>
std::string_view nameIn(std::span<const Named<E>> table, E e) {
  for (const auto& n : table) {
    if (n.value == e) return n.name;
  }
  return "unknown";
}

// Compares text exactly, so "axrole" or "AXRole " finds nothing.
template <class E>
std::optional<E> valueIn(std::span<const Named<E>> table, std::string_view name) {
  for (const auto& n : table) {
    if (n.name == name) return n.value;
  }
  return std::nullopt;
}

}  // namespace

// The template argument is spelt out because deduction ignores the array-to-span conversion; with
// `E` given, the table converts to `std::span<const Named<E>>`.
std::string_view nameOf(Attribute a) { return nameIn<Attribute>(kAttributes, a); }
std::string_view nameOf(Query q) { return nameIn<Query>(kQueries, q); }
std::string_view nameOf(Action a) { return nameIn<Action>(kActions, a); }
std::optional<Attribute> attributeNamed(std::string_view name) { return valueIn<Attribute>(kAttributes, name); }
std::optional<Query> queryNamed(std::string_view name) { return valueIn<Query>(kQueries, name); }
std::optional<Action> actionNamed(std::string_view name) { return valueIn<Action>(kActions, name); }

}  // namespace orvak::ax
