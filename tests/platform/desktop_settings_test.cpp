// Which settings program a desktop's "Open … Settings" starts: its own, or none where we know
// none (and then no button offers it).
#include "platform/linux/desktop_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvak::platform {
namespace {

TEST(DesktopSettings, EachDesktopOpensItsOwnSettingsAndOthersNone) {
  using Commands = std::vector<std::vector<std::string>>;
  struct Case {
    const char* desktops;  // XDG_CURRENT_DESKTOP
    SettingsPane pane;
    Commands commands;
  };
  const Case cases[] = {
      {"GNOME", SettingsPane::sound, {{"gnome-control-center", "sound"}}},
      {"ubuntu:GNOME", SettingsPane::accessibility, {{"gnome-control-center", "universal-access"}}},
      {"KDE", SettingsPane::sound, {{"systemsettings", "kcm_pulseaudio"}}},
      {"XFCE", SettingsPane::sound, {{"pavucontrol"}}},
      {"XFCE", SettingsPane::accessibility, {}},
      {"LXQt", SettingsPane::sound, {}},
      {"", SettingsPane::sound, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktops);
    EXPECT_EQ(settingsCommands(c.pane, c.desktops), c.commands);
  }
}

}  // namespace
}  // namespace orvak::platform
