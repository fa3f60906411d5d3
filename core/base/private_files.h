// Orvak's own folders and files hold what the user listened to, their notes and their settings:
// readable by their owner only (folders 0700, files 0600), whatever the umask of the session.
#pragma once

#include <filesystem>
#include <system_error>

namespace orvak::private_files {

inline constexpr std::filesystem::perms folderMode = std::filesystem::perms::owner_all;
inline constexpr std::filesystem::perms fileMode =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// Creates `folder` owner-only, and every missing parent owner-only too (as the XDG base directory
// rules ask of ~/.local/share and ~/.local/state when they are missing). A folder that exists is
// left as it is: it may be the user's own. `ec` says why it could not.
void makeFolder(const std::filesystem::path& folder, std::error_code& ec);

// Takes every permission of group and others off `root` and, when it is a folder, off everything
// below it (links are not followed). Folders made by an older Orvak or under a looser umask are
// tightened with this at start. Never throws; what cannot be changed is left as it is.
void tighten(const std::filesystem::path& root);

}  // namespace orvak::private_files
