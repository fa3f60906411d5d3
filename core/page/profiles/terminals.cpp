// Terminals: the VTE terminals (GNOME's, Xfce's, MATE's ...) and Konsole. A terminal's text is
// its screen's rows: a paragraph that did not fit one row goes on in the next, so rows are
// joined into paragraphs. Its cursor is where the program running in it writes next (a pager
// keeps it on its status line, below the page), never where the reader is: a read starts at the
// selection, a click, or the first row on screen. Konsole's screen reaches the accessibility
// service as rows of text as VTE's does.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

// Terminology is left out: it draws its screen with EFL, not VTE, and what it shows the
// accessibility service has not been seen.
constexpr std::string_view kVteTerminals[] = {
    "org.gnome.Terminal", "gnome-terminal", "xfce4-terminal", "org.xfce.terminal", "mate-terminal",
    "tilix",              "com.gexperts.Tilix", "terminator",  "lxterminal",        "org.gnome.Console",
    "kgx",                "guake",             "sakura",      "roxterm"};
constexpr std::string_view kKonsole[] = {"org.kde.konsole", "konsole"};

constexpr ReadingProfile terminal(std::string_view name) {
  ReadingProfile p;
  p.name = name;
  p.family = ProgramFamily::terminal;
  // What is read is the screen: the rows scrolled off it are not read on to.
  p.mayShowOnlyTheView = false;
  p.clickFindsCharacter = true;
  p.rowsAreHardWrapped = true;
  p.caretIsReadingPlace = false;
  return p;
}

}  // namespace

constinit const Rule Rules::kTerminalVte = {[] {
                                              ReadingProfile p = terminal("terminal-vte");
                                              p.selectionFromPrimary = true;
                                              return p;
                                            }(),
                                  [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kVteTerminals); }};

// Konsole counts every place in its text, a selection's included, as a cell of a full screen, and
// places a cell from its view's corner; it answers every point with its first cell. A mouse
// selection in it is the desktop's primary selection, as in VTE.
constinit const Rule Rules::kTerminalKonsole = {[] {
                                                  ReadingProfile p = terminal("terminal-konsole");
                                                  p.tree.countsTextInCells = true;
                                                  p.selectionFromPrimary = true;
                                                  return p;
                                                }(),
                                                [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kKonsole); }};

}  // namespace orvak::profiles
