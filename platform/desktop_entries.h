// Desktop entries: the .desktop files in the XDG applications folders ($XDG_DATA_HOME and
// $XDG_DATA_DIRS) by which launchers, the window backends and the settings name programs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvak::platform {

struct DesktopEntry {
  std::string id;    // the desktop-file id: the path under "applications" less ".desktop", "/" as "-"
  std::string name;  // its Name, in the user's language where the entry has one
  bool operator==(const DesktopEntry&) const = default;
};

// The desktop entry of a program, looked for in the applications folders of $XDG_DATA_HOME and
// $XDG_DATA_DIRS: a file named after the window's class, its instance or the executable (any
// case), else an entry whose StartupWMClass is the window's class.
std::optional<DesktopEntry> findDesktopEntry(const std::string& instance, const std::string& windowClass,
                                             const std::string& executable);

// An application a launcher would list.
struct InstalledApplication {
  std::string id;
  std::string name;         // localized
  std::string genericName;  // localized, may be empty ("Web Browser")
  std::string icon;         // an icon theme name or an absolute path, may be empty
  bool operator==(const InstalledApplication&) const = default;
};

// Every application entry of the applications folders, as launchers list them: an id is taken by
// the first folder that has it (the user's own first), entries that are hidden, deleted or not
// applications are left out, names in the user's language (LC_ALL, LC_MESSAGES, LANG). Sorted by
// name, then id. Bounded: at most a few thousand files are read.
std::vector<InstalledApplication> installedApplications();

// The locale a desktop entry's localized keys are chosen by ("de_DE.UTF-8" → "de_DE"), from
// LC_ALL, LC_MESSAGES and LANG in that order; empty for the C locale or none.
std::string entryLocale();

// The value of `key` in a desktop entry's main group for `locale` ("sr_YU@Latn"): Key[lang_COUNTRY@MODIFIER],
// Key[lang_COUNTRY], Key[lang@MODIFIER], Key[lang], else Key; escapes (\s \n \t \r \\) resolved.
// Exposed for tests: `lines` are the main group's lines.
std::optional<std::string> localizedValue(const std::vector<std::string>& lines, const std::string& key,
                                          const std::string& locale);

}  // namespace orvak::platform
