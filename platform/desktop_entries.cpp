/*
 * Finds and lists the XDG desktop entries. applicationFolders gives the search order, the user's
 * folder first; readMainGroup reads only the [Desktop Entry] group into a key map; lookup picks a
 * key's value by the locale fallback; and listed drops hidden, deleted and non-application
 * entries. findDesktopEntry tries files named after the window first, then scans for a matching
 * StartupWMClass. installedApplications walks the folders recursively, the first folder to have an
 * id taking it, and sorts the result. The line and file caps bound the work on large or odd
 * systems.
 */
#include "platform/desktop_entries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace orvak::platform {

namespace fs = std::filesystem;

namespace {

// Lines past this count are never read, so keys that come later in a long entry are not seen.
constexpr std::size_t kMaxEntryLines = 400;
// Counted over all folders in one call and over every directory entry, not only .desktop files.
// Past it, findDesktopEntry gives nullopt and installedApplications returns what it has gathered
// so far, before its sort.
constexpr std::size_t kMaxEntriesScanned = 4000;
// Folders below "applications" (vendor folders such as "kde4/") are walked this deep at most.
constexpr int kMaxFolderDepth = 3;

// The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Only spaces and tabs are trimmed: "  Name = Files " splits at "=" into "Name" and "Files"; an
// all-blank string gives empty.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The order matters, since callers take the first folder that has a match: the user's folder
// ($XDG_DATA_HOME, else $HOME/.local/share), then each non-empty entry of $XDG_DATA_DIRS, so
// "a::b" yields two folders.
std::vector<fs::path> applicationFolders() {
  std::vector<fs::path> out;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home) {
    out.emplace_back(fs::path(home) / "applications");
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    out.emplace_back(fs::path(h) / ".local/share/applications");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::stringstream in(list);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (!dir.empty()) out.emplace_back(fs::path(dir) / "applications");
  }
  return out;
}

using Keys = std::map<std::string, std::string>;

// The main group's keys, the spaces around "=" dropped; none when the file cannot be read or has
// no main group.
std::optional<Keys> readMainGroup(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  Keys keys;
  bool inMain = false, sawMain = false;
  std::string line;
  for (std::size_t n = 0; n < kMaxEntryLines && std::getline(in, line); ++n) {
    // Drops the carriage return of CRLF files, which would otherwise stay on the value and on
    // group headers.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      // A second header ends the main group, so keys of later groups, such as actions, never mix
      // into it.
      if (inMain) break;
      inMain = sawMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain || line.empty() || line.starts_with("#")) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // emplace keeps the first of a repeated key.
    keys.emplace(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
  }
  if (!sawMain) return std::nullopt;
  return keys;
}

std::string unescaped(const std::string& v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A lone backslash at the end is kept as it is.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char c = v[++i];
    // Any other escaped character stands for itself, so "\\\\" gives one backslash.
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::optional<std::string> lookup(const Keys& keys, const std::string& key, const std::string& locale) {
  // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part in the match.
  std::string lang = locale, country, modifier;
  // Example "sr_YU.UTF-8@Latn": the modifier "Latn" comes off first, then ".UTF-8", leaving lang
  // "sr" and country "YU".
  if (const auto at = lang.find('@'); at != std::string::npos) {
    modifier = lang.substr(at + 1);
    lang.erase(at);
  }
  if (const auto dot = lang.find('.'); dot != std::string::npos) lang.erase(dot);
  if (const auto us = lang.find('_'); us != std::string::npos) {
    country = lang.substr(us + 1);
    lang.erase(us);
  }
  std::vector<std::string> tries;
  // An empty locale adds no tries, so only the plain key is looked up.
  if (!lang.empty()) {
    // Most specific first: for the example, sr_YU@Latn, sr_YU, sr@Latn, sr.
    if (!country.empty() && !modifier.empty()) tries.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) tries.push_back(lang + "_" + country);
    if (!modifier.empty()) tries.push_back(lang + "@" + modifier);
    tries.push_back(lang);
  }
  for (const auto& t : tries) {
    if (const auto it = keys.find(key + "[" + t + "]"); it != keys.end()) return unescaped(it->second);
  }
  if (const auto it = keys.find(key); it != keys.end()) return unescaped(it->second);
  return std::nullopt;
}

bool isTrue(const Keys& keys, const std::string& key) {
  const auto it = keys.find(key);
  // Only the exact text "true" counts; "True" or "1" read as false.
  return it != keys.end() && it->second == "true";
}

// Whether a launcher lists the entry: an application that neither hides itself nor was deleted.
bool listed(const Keys& keys) {
  const auto type = keys.find("Type");
  // Type is required, but older entries leave it out; only another type rules an entry out.
  if (type != keys.end() && type->second != "Application") return false;
  return !isTrue(keys, "NoDisplay") && !isTrue(keys, "Hidden");
}

// The main group's Name and StartupWMClass; none when the file is not a readable entry or hides
// itself.
struct EntryFields {
  std::string name;
  std::string wmClass;
};
// Reads the locale from the environment on each call, since findDesktopEntry may try many files.
std::optional<EntryFields> readEntry(const fs::path& file) {
  const auto keys = readMainGroup(file);
  if (!keys || !listed(*keys)) return std::nullopt;
  const auto name = lookup(*keys, "Name", entryLocale());
  if (!name || name->empty()) return std::nullopt;
  EntryFields f{*name, {}};
  if (const auto it = keys->find("StartupWMClass"); it != keys->end()) f.wmClass = it->second;
  return f;
}

}  // namespace

std::string entryLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v == nullptr || *v == '\0') continue;
    const std::string value = v;
    // The C locale returns empty, so only untranslated keys are used.
    if (value == "C" || value == "POSIX" || value.starts_with("C.")) return {};
    return value;
  }
  return {};
}

std::optional<std::string> localizedValue(const std::vector<std::string>& lines, const std::string& key,
                                          const std::string& locale) {
  Keys keys;
  for (const auto& line : lines) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) keys.emplace(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
  }
  return lookup(keys, key, locale);
}

std::optional<DesktopEntry> findDesktopEntry(const std::string& instance, const std::string& windowClass,
                                             const std::string& executable) {
  const auto folders = applicationFolders();
  std::vector<std::string> names;
  for (const auto& n : {windowClass, instance, executable}) {
    // A name holding "/" is skipped, so each name stays a single file name within a folder. Each
    // name is tried as given and lowercased.
    if (n.empty() || n.find('/') != std::string::npos) continue;
    names.push_back(n);
    names.push_back(lower(n));
  }
  // Folder-major order: a name match in the user's folder wins over one in a system folder, and
  // the id returned is the name that matched.
  for (const auto& folder : folders) {
    for (const auto& n : names) {
      const fs::path file = folder / (n + ".desktop");
      if (auto f = readEntry(file)) return DesktopEntry{n, f->name};
    }
  }
  if (windowClass.empty()) return std::nullopt;
  const std::string wanted = lower(windowClass);
  std::size_t scanned = 0;
  for (const auto& folder : folders) {
    std::error_code ec;
    // The error_code form lets a missing or unreadable folder end its loop without throwing. This
    // scan does not descend into subfolders.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      if (++scanned > kMaxEntriesScanned) return std::nullopt;
      if (it->path().extension() != ".desktop") continue;
      const auto f = readEntry(it->path());
      if (f && !f->wmClass.empty() && lower(f->wmClass) == wanted) {
        return DesktopEntry{it->path().stem().string(), f->name};
      }
    }
  }
  return std::nullopt;
}

std::vector<InstalledApplication> installedApplications() {
  const std::string locale = entryLocale();
  std::vector<InstalledApplication> apps;
  // Every id a folder had, listed or not: a deleted or hidden entry of the user's own folder hides
  // the system's entry of the same id.
  std::set<std::string> taken;
  std::size_t scanned = 0;
  for (const auto& folder : applicationFolders()) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      // Entries at depth 3 are still visited, but their folders are not entered.
      if (it.depth() >= kMaxFolderDepth) it.disable_recursion_pending();
      if (++scanned > kMaxEntriesScanned) return apps;
      const fs::path& file = it->path();
      if (file.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
      // A relative path "kde4/okular.desktop" becomes the id "kde4-okular".
      std::string id = file.lexically_relative(folder).replace_extension().string();
      std::replace(id.begin(), id.end(), '/', '-');
      if (!taken.insert(id).second) continue;
      const auto keys = readMainGroup(file);
      if (!keys || !listed(*keys)) continue;
      const auto name = lookup(*keys, "Name", locale);
      if (!name || name->empty()) continue;
      apps.push_back({id, *name, lookup(*keys, "GenericName", locale).value_or(""),
                      lookup(*keys, "Icon", locale).value_or("")});
    }
  }
  // Case-insensitive by name, with the id breaking ties; lower is recomputed at each comparison.
  std::sort(apps.begin(), apps.end(), [](const InstalledApplication& a, const InstalledApplication& b) {
    return std::forward_as_tuple(lower(a.name), a.id) < std::forward_as_tuple(lower(b.name), b.id);
  });
  return apps;
}

}  // namespace orvak::platform
