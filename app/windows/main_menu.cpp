#include "app/windows/main_menu.h"

#include "core/base/paths.h"

namespace orvak::MainMenu {

const std::vector<Menu>& menus() {
  using A = Action;
  const Item sep{};
  static const std::vector<Menu> table{
      // The menus of a Linux desktop application: no hiding the application (window managers
      // minimise windows from their own frame), the window's own commands under File.
      // "&" marks each title's mnemonic (Alt+F opens File), the letters GNOME and KDE programs use.
      {"&File", {{"&Settings…", A::settings, "Ctrl+,"}, sep, {"&Close Window", A::close, "Ctrl+W"}, {"&Quit", A::quit, "Ctrl+Q"}}},
      {"&Edit",
       {{"&Undo", A::undo, "Ctrl+Z"},
        {"&Redo", A::redo, "Ctrl+Shift+Z"},
        sep,
        {"Cu&t", A::cut, "Ctrl+X"},
        {"&Copy", A::copy, "Ctrl+C"},
        {"&Paste", A::paste, "Ctrl+V"},
        {"Select &All", A::selectAll, "Ctrl+A"}}},
      {"&View", {{"&Library", A::library, "Ctrl+L"}, {"&Search Library", A::searchLibrary, "Ctrl+F"}}},
      {"&Help", {{"Orvak &Help", A::help, "F1"}, sep, {"&About Orvak", A::about, ""}}},
  };
  return table;
}

std::string aboutText(const std::string& version, const std::filesystem::path& library,
                      const std::filesystem::path& home) {
  return "Orvak " + version +
         "\n\nReads the window in front of you aloud, highlighting each sentence as it speaks: double-tap "
         "the key in any program.\n\nLicence: proprietary, all rights reserved.\n\nYour library (highlights, "
         "notes, pages and documents) is kept on this computer in " +
         OrvakPaths::shownFromHome(library, home) + ".";
}

}  // namespace orvak::MainMenu
