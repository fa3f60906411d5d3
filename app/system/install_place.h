// Whether this copy of Orvak is an installed one. Only an installed copy starts itself at login
// (the login item); a build tree or an unpacked download never does.
#pragma once

#include <filesystem>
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

}  // namespace orvak::installPlace
