// What `orvak --help` and `orvak --version` print: the program answers them and ends, before
// anything of the application starts (a menu or a package tool asking must not open a window).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvak::shell {

// The text to print for `args` (the arguments after the program's name), or none when the
// application should start. Asked only when one of them is the first argument.
std::optional<std::string> informationFor(const std::vector<std::string>& args);

}  // namespace orvak::shell
