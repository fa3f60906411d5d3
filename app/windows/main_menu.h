// The main window's menu bar: File, Edit, View and Help, their items and shortcuts. The windows build it from
// this table; what each action does is theirs.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvak::MainMenu {

enum class Action {
  separator,
  about,     // the name, version, what Orvak is, its licence and where the library lives
  help,      // the main window on Help & Shortcuts
  settings,  // the main window on General
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  selectAll,  // on the focused widget
  library,    // the main window on the highlights, models reloaded
  searchLibrary,  // the library's search field, from any page
  close,  // the active window
};

struct Item {
  std::string title;  // empty for a separator; "&" before the mnemonic's letter
  Action action = Action::separator;
  std::string key;  // a portable key sequence ("Ctrl+Shift+Z"); empty for none
};

struct Menu {
  std::string title;  // "&" before the mnemonic's letter
  std::vector<Item> items;
};

const std::vector<Menu>& menus();

// What "About Orvak" says: the version, what Orvak is, its licence and where the library is kept
// (shown from "~" under `home`).
std::string aboutText(const std::string& version, const std::filesystem::path& library,
                      const std::filesystem::path& home);

}  // namespace orvak::MainMenu
