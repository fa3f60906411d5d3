// Opening the desktop's own settings program at a page (GNOME's, then KDE's).
#pragma once

#include <string>
#include <vector>

#include "platform/desktop_settings.h"

namespace orvak::platform {

// The commands that open `pane` in the settings programs we know, in the order they are tried.
std::vector<std::vector<std::string>> settingsCommands(SettingsPane pane);

// Starts the first of those commands whose program is installed, in its own session and without
// waiting for it; false when none is installed or it could not be started.
bool openDesktopSettings(SettingsPane pane);

}  // namespace orvak::platform
