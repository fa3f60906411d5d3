#include "app/system/url_handler.h"

#include <cstdlib>
#include <sstream>

#include "app/system/desktop_entry.h"
#include "core/base/atomic_file.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/read_file.h"
#include "platform/process.h"

namespace orvak::UrlHandler {

namespace fs = std::filesystem;

namespace {

fs::path xdgFolder(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  // A variable that is unset or relative falls back to the folder under home.
  return (xdg != nullptr && fs::path(xdg).is_absolute()) ? fs::path(xdg) : OrvakPaths::home() / fallback;
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// The first word of an Exec value: quoted ("\"/a b/orvak\" %u", backslashes escaping) or not.
std::string firstWord(const std::string& exec) {
  std::string word;
  // Unquoted: everything up to the first space, or the whole value when there is none. Quoted: for
  // "/a b/orvak" %u the loop stops at the closing quote and yields /a b/orvak; an unclosed quote
  // takes the rest.
  if (exec.empty() || exec.front() != '"') return exec.substr(0, exec.find(' '));
  for (std::size_t i = 1; i < exec.size() && exec[i] != '"'; ++i) {
    // A backslash is dropped and the character after it kept, so an escaped quote does not end the
    // word.
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    word += exec[i];
  }
  return word;
}

// Whether the scheme's default is another entry than ours (an installed copy's).
bool anotherHandler() {
  const auto r = platform::runProcess({"xdg-mime", "query", "default", kMimeType}, std::nullopt, 10);
  // When xdg-mime is missing or fails, no other handler is assumed and `install` goes on to claim
  // the scheme.
  if (!r || r->status != 0) return false;
  const std::string current = trimmed(r->output.substr(0, r->output.find('\n')));
  return !current.empty() && current != kFileName;
}

bool removeEntry(const fs::path& file, const fs::path& mimeapps, const std::string& why) {
  std::error_code ec;
  // `fs::remove` returns false for a file already gone; that also counts as failure, so `setUp`
  // reports nothing removed.
  if (!fs::remove(file, ec) || ec) {
    Log::write("links: cannot remove " + file.string() + (ec ? ": " + ec.message() : std::string()));
    return false;
  }
  if (const auto text = readWholeFile(mimeapps)) {
    const std::string kept = withoutOurDefault(*text);
    // Only a changed text is written back; a failed rewrite is logged, but the entry still counts
    // as removed.
    if (kept != *text) {
      try {
        writeFileAtomically(mimeapps, kept);
      } catch (const fs::filesystem_error& e) {
        Log::write(std::string("links: cannot rewrite the defaults: ") + e.what());
      }
    }
  }
  Log::write("links: removed our entry for orvak:// (" + why + ")");
  return true;
}

}  // namespace

fs::path applicationsDir() { return xdgFolder("XDG_DATA_HOME", ".local/share") / "applications"; }

fs::path mimeappsFile() { return xdgFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list"; }

std::string entry(const fs::path& executable) {
  // TryExec: menus and link openers pass over the entry once the program is gone.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Orvak\n"
         "Comment=Reads windows aloud\n"
         "TryExec=" + desktopEntry::stringValue(executable.string()) + "\n"
         "Exec=" + desktopEntry::execArgument(executable.string()) + " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" + std::string(kMimeType) + ";\n";
}

std::optional<fs::path> programOf(const std::string& entryText) {
  std::istringstream in(entryText);
  std::optional<fs::path> exec;
  for (std::string line; std::getline(in, line);) {
    line = trimmed(line);
    // TryExec wins wherever it stands, even after an Exec line; only the first Exec line is kept
    // as the fallback.
    if (line.starts_with("TryExec=")) return fs::path(line.substr(8));
    if (line.starts_with("Exec=") && !exec) {
      const std::string word = firstWord(line.substr(5));
      if (!word.empty()) exec = fs::path(word);
    }
  }
  return exec;
}

std::string withoutOurDefault(const std::string& mimeapps) {
  std::istringstream in(mimeapps);
  std::string out;
  const std::string key = std::string(kMimeType) + "=";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key)) {
      std::string kept;
      std::istringstream handlers(trimmed(line.substr(key.size())));
      for (std::string h; std::getline(handlers, h, ';');) {
        // For x-scheme-handler/orvak=orvak.desktop;other.desktop; this keeps other.desktop; and
        // drops empty items from doubled separators.
        if (!h.empty() && h != kFileName) kept += h + ";";
      }
      // A line left with no handlers is dropped entirely rather than written with an empty value.
      if (kept.empty()) continue;
      line = key + kept;
    }
    out += line + "\n";
  }
  return out;
}

Outcome install(const fs::path& executable, const fs::path& dir) {
  const fs::path file = dir / kFileName;
  const std::string wanted = entry(executable);
  if (readWholeFile(file) == wanted) return Outcome::current;
  try {
    writeFileAtomically(file, wanted);
  } catch (const fs::filesystem_error& e) {
    Log::write(std::string("links: cannot write the desktop entry: ") + e.what());
    return Outcome::failed;
  }
  if (anotherHandler()) {
    Log::write("links: orvak:// stays with the installed Orvak; " + executable.string() + " takes them when asked by name");
    // The entry stays written so this copy can still be chosen by name, but the default is left
    // with the other handler.
    return Outcome::written;
  }
  const auto result = platform::runProcess({"xdg-mime", "default", kFileName, kMimeType}, std::nullopt, 10);
  if (!result || result->status != 0) {
    Log::write("links: xdg-mime could not make orvak:// ours");
  } else {
    Log::write("links: orvak:// opens " + executable.string());
  }
  return Outcome::written;
}

Outcome setUp(const fs::path& executable, bool installed, const fs::path& dir, const fs::path& mimeapps) {
  const fs::path file = dir / kFileName;
  bool removed = false;
  if (const auto text = readWholeFile(file)) {
    const auto program = programOf(*text);
    std::error_code ec;
    // A path that cannot be checked (an error in `ec`) also counts as gone.
    if (program && !fs::exists(*program, ec)) {
      removed = removeEntry(file, mimeapps, program->string() + " is gone");
    } else if (installed) {
      removed = removeEntry(file, mimeapps, "the installed entry takes them");
    }
  }
  if (installed) return removed ? Outcome::removed : Outcome::none;
  // A copy run from outside an install whose stale entry was just removed writes a fresh one, and
  // `install`'s outcome is returned rather than `removed`.
  return install(executable, dir);
}

}  // namespace orvak::UrlHandler
