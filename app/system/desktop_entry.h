// Writing desktop entry files (the autostart entry, the link handler).
#pragma once

#include <string>

namespace orvak::desktopEntry {

// A program path as one argument of an Exec value: quoted when it holds anything the format
// reserves, with the characters special inside quotes escaped, and "%" doubled (it starts a
// field code).
std::string execArgument(const std::string& path);

// Text as a value of the string type: backslashes, line breaks, tabs and a leading space escaped,
// so no value can end its line early or start another key.
std::string stringValue(const std::string& text);

}  // namespace orvak::desktopEntry
