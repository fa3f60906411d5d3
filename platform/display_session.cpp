#include "platform/display_session.h"

#include <cstdlib>

namespace orvak::platform {

namespace {

bool isSet(const EnvLookup& env, const char* name) {
  const auto v = env(name);
  return v && !v->empty();
}

}  // namespace

EnvLookup processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

DisplaySession displaySession(const EnvLookup& env) {
  const bool wayland = isSet(env, "WAYLAND_DISPLAY");
  const bool x11 = isSet(env, "DISPLAY");
  // The session type alone is not enough: a program started from a Wayland session into a bare
  // X server (a test desktop, ssh -X) inherits it without the compositor.
  const auto type = env("XDG_SESSION_TYPE");
  if (type == "wayland" && wayland) return DisplaySession::wayland;
  if (type == "x11" && x11) return DisplaySession::x11;
  if (wayland) return DisplaySession::wayland;
  if (x11) return DisplaySession::x11;
  return DisplaySession::none;
}

std::optional<std::string> qtPlatformFor(const EnvLookup& env) {
  if (isSet(env, "QT_QPA_PLATFORM")) return std::nullopt;
  switch (displaySession(env)) {
    case DisplaySession::none: return "offscreen";
    case DisplaySession::wayland:
      // Without XWayland there is no X server to put the windows on: Qt's own choice stands.
      if (isSet(env, "DISPLAY")) return "xcb";
      return std::nullopt;
    case DisplaySession::x11: return std::nullopt;
  }
  return std::nullopt;
}

DisplaySession chooseQtPlatform() {
  const auto env = processEnvironment();
  if (const auto plugin = qtPlatformFor(env)) setenv("QT_QPA_PLATFORM", plugin->c_str(), 1);
  return displaySession(env);
}

KeyReach keyReach(const EnvLookup& env) {
  const auto platform = env("ORVAK_PLATFORM");
  if (platform == "sim") return KeyReach::everywhere;  // simulated keys
  switch (displaySession(env)) {
    case DisplaySession::x11: return KeyReach::everywhere;
    case DisplaySession::wayland: return KeyReach::someWindows;
    case DisplaySession::none: return KeyReach::nowhere;
  }
  return KeyReach::nowhere;
}

}  // namespace orvak::platform
