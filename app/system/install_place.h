// Whether this copy of Orvak is an installed one. Only an installed copy starts itself at login
// (the login item); a build tree or an unpacked download never does.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvak::installPlace {

// The running program (/proc/self/exe); empty when it cannot be read.
std::filesystem::path executable();

// The desktop entry an install puts in PREFIX/share/applications, named by the bundle identifier
// as the icons and the AppStream metainfo are.
std::string desktopEntryName();

// Whether `executable` is installed: under /usr, /opt or `home`/.local, where packages and
// `make install` put it, or in a prefix of the user's choice whose install put the desktop entry
// beside it (PREFIX/bin/orvak and PREFIX/share/applications/desktopEntryName()).
bool isInstalled(const std::filesystem::path& executable, const std::filesystem::path& home);

// What a copy started at launch is. A released copy that is not installed runs as it is: desktop
// accessibility is not granted per program, and the package manager updates the installed copy
// only, so nothing is offered, moved or relaunched; one log line tells where the updates go.
enum class Check { development, installed, elsewhere };
inline constexpr const char* kElsewhereLine =
    "install check: a released copy running from outside an installed location; install Orvak with its package to "
    "have it updated";

// `release` is the build's "OrvakRelease" entry (none when absent or not a Boolean); logs the line
// above for a copy found elsewhere.
Check check(std::optional<bool> release, const std::filesystem::path& executable, const std::filesystem::path& home);
// The same for this process: the build's entry, executable() and the home folder.
Check check();

}  // namespace orvak::installPlace
