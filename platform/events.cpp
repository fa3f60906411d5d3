#include "platform/events.h"

#include <array>
#include <utility>

namespace orvak::platform {

namespace {
constexpr std::array<std::pair<Modifiers::Key, const char*>, 7> kNames{{
    {Modifiers::shift, "shift"},
    {Modifiers::control, "control"},
    {Modifiers::alt, "alt"},
    {Modifiers::super, "super"},
    {Modifiers::function, "function"},
    {Modifiers::capsLock, "capsLock"},
    {Modifiers::numLock, "numLock"},
}};
}  // namespace

std::vector<std::string> Modifiers::names() const {
  std::vector<std::string> out;
  for (const auto& [key, name] : kNames) {
    if (has(key)) out.emplace_back(name);
  }
  return out;
}

Modifiers Modifiers::fromNames(const std::vector<std::string>& names) {
  Modifiers m;
  for (const auto& n : names) {
    for (const auto& [key, name] : kNames) {
      if (n == name) m.bits_ |= key;
    }
  }
  return m;
}

std::optional<Modifiers::Key> modifierOfKey(std::uint16_t keyCode) {
  switch (keyCode) {
    case kLeftSuper: case kRightSuper: return Modifiers::super;
    case kLeftShift: case kRightShift: return Modifiers::shift;
    case kLeftAlt: case kRightAlt: return Modifiers::alt;
    case kLeftControl: case kRightControl: return Modifiers::control;
    default: return std::nullopt;
  }
}

}  // namespace orvak::platform
