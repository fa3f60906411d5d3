// orvak: the application. Arguments are links to open (orvak://...) and --read (start or stop a
// read, for a desktop's keyboard shortcut); a second start hands them to the running instance and
// ends. --help and --version print and end. A developer option (--trigger, --export-iconset,
// --render-voice, --export-brand, --control) runs its mode instead.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/shell/application.h"
#include "app/shell/command_line.h"
#include "app/shell/developer_modes.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto text = orvak::shell::informationFor(args)) {
      std::fputs(text->c_str(), stdout);
      return 0;
    }
    if (const auto code = orvak::shell::runDeveloperMode(argc, argv, args)) return *code;
    // A mistyped option says so and ends, as command-line programs do, rather than starting
    // Orvak as if it had not been given.
    if (const auto line = orvak::shell::unknownOption(args)) {
      std::fprintf(stderr, "%s\n%s", line->c_str(), orvak::shell::usage().c_str());
      return 2;
    }
    return orvak::shell::run(argc, argv, args, {});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvak: %s\n", e.what());
    return 1;
  }
}
