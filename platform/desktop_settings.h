// The desktop's own settings, as far as Orvak sends the user there: the pages of the settings
// program that turn on accessibility support or pick the microphone. Opening one is the desktop's
// (platform/linux/desktop_settings.h); whether this kind of session lets a program watch the
// keyboard as a whole is platform/display_session.h's.
#pragma once

namespace orvak::platform {

enum class SettingsPane { accessibility, sound };

}  // namespace orvak::platform
