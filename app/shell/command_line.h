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

// What the application does not know among `args` (asked once the developer modes have had their
// look): an option that is neither ours (--read, a developer mode with its arguments) nor one of
// Qt's own (-platform xcb, -session ID, ...) comes back as the line that says so; none when every
// argument is known. Links and other words are the running application's to judge.
std::optional<std::string> unknownOption(const std::vector<std::string>& args);

// The usage lines printed after such a line.
std::string usage();

}  // namespace orvak::shell
