// The session kind decides which Qt plugin Orvak's windows use and what the key watch can hear:
// a wrong call puts the pill on Wayland (a tiled window that takes the focus) or leaves a user's
// own choice of plugin overruled.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/display_session.h"

namespace orvak::platform {
namespace {

// Wraps a map as an environment lookup. The lambda owns its own copy of the map, so the lookup
// outlives the argument. An unset name gives nullopt, which differs from a variable set to empty
// text.
EnvLookup environment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
  };
}

// A `plugin` of nullopt means no Qt plugin is imposed, so Qt or the user chooses.
struct SessionCase {
  const char* what;
  std::map<std::string, std::string> env;
  DisplaySession session;
  std::optional<std::string> plugin;
  KeyReach reach;
};

// The cases cover three rules. A session counts as Wayland only when WAYLAND_DISPLAY is set and
// not empty, whatever XDG_SESSION_TYPE says. "xcb" is chosen only when DISPLAY is also set and
// QT_QPA_PLATFORM is not. With no display the plugin is "offscreen", and keys reach nowhere unless
// ORVAK_PLATFORM is "sim".
TEST(DisplaySession, PluginAndKeyReachFollowTheSession) {
  const SessionCase cases[] = {
      {"GNOME or Plasma on Wayland with XWayland",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       DisplaySession::wayland, "xcb", KeyReach::someWindows},
      {"a compositor without a session type (a test desktop)",
       {{"WAYLAND_DISPLAY", "wl-test"}, {"DISPLAY", ":3"}},
       DisplaySession::wayland, "xcb", KeyReach::someWindows},
      {"the user chose Qt's plugin",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"},
        {"QT_QPA_PLATFORM", "wayland"}},
       DisplaySession::wayland, std::nullopt, KeyReach::someWindows},
      {"Wayland without XWayland: no X server to put windows on",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
       DisplaySession::wayland, std::nullopt, KeyReach::someWindows},
      {"an X11 session", {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, DisplaySession::x11, std::nullopt,
       KeyReach::everywhere},
      {"a Wayland session's type inherited into a bare X server",
       {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":5"}},
       DisplaySession::x11, std::nullopt, KeyReach::everywhere},
      {"an empty WAYLAND_DISPLAY is no compositor",
       {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ":0"}},
       DisplaySession::x11, std::nullopt, KeyReach::everywhere},
      {"no display", {{"XDG_SESSION_TYPE", "tty"}}, DisplaySession::none, "offscreen", KeyReach::nowhere},
      {"no display, simulated keys", {{"ORVAK_PLATFORM", "sim"}}, DisplaySession::none, "offscreen",
       KeyReach::everywhere},
  };
  // The same lookup is given to all three functions, so they must agree on each environment.
  for (const auto& c : cases) {
    const auto env = environment(c.env);
    EXPECT_EQ(displaySession(env), c.session) << c.what;
    EXPECT_EQ(qtPlatformFor(env), c.plugin) << c.what;
    EXPECT_EQ(keyReach(env), c.reach) << c.what;
  }
}

}  // namespace
}  // namespace orvak::platform
