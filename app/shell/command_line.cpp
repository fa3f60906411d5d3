#include "app/shell/command_line.h"

#include <set>
#include <string_view>

#include "platform/bundle.h"

namespace orvak::shell {

std::optional<std::string> informationFor(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string& first = args.front();
  if (first == "--version" || first == "-v") return "orvak " + platform::bundle::shortVersion() + "\n";
  if (first != "--help" && first != "-h") return std::nullopt;
  return usage() + "\n" +
         "Your library and settings are kept in ~/.local/share/Orvak and ~/.config/Orvak.\n"
         "See orvak(1).\n";
}

std::string usage() {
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
         "  orvak --version     print the version and exit\n";
}

namespace {

// Qt's own options (QGuiApplication, QApplication, the X11 platform), which Qt takes from the
// command line itself; the first set takes a value. A session manager restarts programs with
// -session.
const std::set<std::string_view> kQtValued = {"platform",       "platformpluginpath", "platformtheme", "plugin",
                                              "qwindowgeometry", "qwindowicon",       "qwindowtitle",  "session",
                                              "style",           "stylesheet",        "display",       "geometry",
                                              "title",           "icon",              "name",          "visual",
                                              "qmljsdebugger"};
const std::set<std::string_view> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
// The developer modes: known names, missing their arguments when they come this far.
const std::set<std::string_view> kModes = {"--trigger", "--export-iconset", "--render-voice", "--export-brand",
                                           "--control"};

}  // namespace

std::optional<std::string> unknownOption(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() < 2 || a[0] != '-' || a == "--read" || a.starts_with("--activation-token=")) continue;
    if (kModes.contains(a)) return "orvak: " + a + " needs its arguments";
    // Qt's options come with one dash or two, a value after them or after "=".
    std::string_view name(a);
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    const std::string_view bare = name.substr(0, name.find('='));
    if (kQtFlags.contains(bare)) continue;
    if (kQtValued.contains(bare)) {
      if (bare.size() == name.size()) ++i;  // the value is the next argument
      continue;
    }
    return "orvak: unknown option " + a;
  }
  return std::nullopt;
}

}  // namespace orvak::shell
