// Which program the desktop hands orvak:// links to. An installed copy's desktop entry takes them
// (the package's, or the one `make install` writes, each naming the scheme's MIME type): a start
// of an installed copy writes nothing. A copy run from elsewhere (a build tree, an unpacked
// download) writes a per-user entry, $XDG_DATA_HOME/applications/orvak.desktop, starting itself
// with the link, made the scheme's default only while no installed entry is; and any start
// removes that entry, with its default, once the program it starts is gone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvak::UrlHandler {

inline constexpr const char* kFileName = "orvak.desktop";
inline constexpr const char* kMimeType = "x-scheme-handler/orvak";

// $XDG_DATA_HOME/applications (default ~/.local/share/applications).
std::filesystem::path applicationsDir();
// $XDG_CONFIG_HOME/mimeapps.list (default ~/.config/mimeapps.list): where xdg-mime keeps the
// user's defaults.
std::filesystem::path mimeappsFile();
// The entry that starts `executable` for a link.
std::string entry(const std::filesystem::path& executable);
// The program an entry of ours starts (TryExec, else the first word of Exec); none when it names
// none.
std::optional<std::filesystem::path> programOf(const std::string& entryText);
// `mimeapps` (a mimeapps.list text) without orvak.desktop among the scheme's handlers.
std::string withoutOurDefault(const std::string& mimeapps);

enum class Outcome { current, written, failed, removed, none };
// Writes the entry into `dir` unless it already holds exactly that; when written, asks xdg-mime
// to make it the scheme's default unless another entry is (a missing xdg-mime is logged, not
// fatal).
Outcome install(const std::filesystem::path& executable, const std::filesystem::path& dir = applicationsDir());
// What a start does: `installed` copies remove an entry of ours (theirs is the package's or the
// install's), others install it; both remove one whose program is gone first. `removed` when an
// entry went and none was written, `none` when there was nothing to do.
Outcome setUp(const std::filesystem::path& executable, bool installed,
              const std::filesystem::path& dir = applicationsDir(),
              const std::filesystem::path& mimeapps = mimeappsFile());

}  // namespace orvak::UrlHandler
