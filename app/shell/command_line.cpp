#include "app/shell/command_line.h"

#include "platform/bundle.h"

namespace orvak::shell {

std::optional<std::string> informationFor(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args.front();
  if (first == "--version" || first == "-v") return "orvak " + platform::bundle::shortVersion() + "\n";
  if (first != "--help" && first != "-h") return std::nullopt;
  return "Usage: orvak [--read | orvak://LINK...]\n"
         "\n"
         "Orvak reads the window in front of you aloud: double-tap Right Shift (or the key chosen\n"
         "in its settings) in any program, and it reads the page from where you are, highlighting\n"
         "the sentence it speaks. It runs once per login session and sits in the system tray.\n"
         "\n"
         "  orvak               start Orvak, or bring its window forward when it is running\n"
         "  orvak --read        start or stop a read in the running Orvak (for a keyboard shortcut)\n"
         "  orvak orvak://LINK  hand a link to the running Orvak\n"
         "  orvak --help        print this help and exit\n"
         "  orvak --version     print the version and exit\n"
         "\n"
         "Your library and settings are kept in ~/.local/share/Orvak and ~/.config/Orvak.\n"
         "See orvak(1).\n";
}

}  // namespace orvak::shell
