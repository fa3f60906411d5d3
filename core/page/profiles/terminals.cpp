// Terminals: the VTE terminals (GNOME's, Xfce's, MATE's ...) and Konsole. They read as the default
// until their own traits are filled in.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

constexpr std::string_view kVteTerminals[] = {
    "org.gnome.Terminal", "gnome-terminal", "xfce4-terminal", "org.xfce.terminal", "mate-terminal",
    "tilix",              "com.gexperts.Tilix", "terminator",  "lxterminal",        "org.gnome.Console",
    "kgx",                "guake",             "sakura",      "roxterm",           "terminology"};
constexpr std::string_view kKonsole[] = {"org.kde.konsole", "konsole"};

constexpr ReadingProfile terminal(std::string_view name) {
  ReadingProfile p;
  p.name = name;
  p.family = ProgramFamily::terminal;
  return p;
}

}  // namespace

extern constinit const Rule kTerminalVte = {terminal("terminal-vte"),
                                  [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kVteTerminals); }};

extern constinit const Rule kTerminalKonsole = {terminal("terminal-konsole"),
                                      [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kKonsole); }};

}  // namespace orvak::profiles
