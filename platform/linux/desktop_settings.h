// Opening the desktop's own settings program at a page: GNOME's, KDE's, or on Xfce the sound
// mixer it ships with (pavucontrol).
#pragma once

#include <string>
#include <vector>

#include "platform/desktop_settings.h"

namespace orvak::platform {

// The commands that open `pane` in the settings program of the desktop named by `desktops`
// (XDG_CURRENT_DESKTOP: "GNOME", "KDE", "XFCE", colon-separated), in the order they are tried;
// none for a desktop whose own settings we do not know.
std::vector<std::vector<std::string>> settingsCommands(SettingsPane pane, const std::string& desktops);

// Whether this desktop's settings program for `pane` is installed: where it is not, nothing
// offers to open it.
bool canOpenDesktopSettings(SettingsPane pane);

// Starts the first of those commands whose program is installed, in its own session and without
// waiting for it; false when none is installed or it could not be started.
bool openDesktopSettings(SettingsPane pane);

}  // namespace orvak::platform
