// What kind of graphical session Orvak runs in, and what follows from it for its own windows and
// for hearing the trigger key.
//
// On a Wayland session Orvak's windows stay X11 windows through XWayland: only there can the pill
// and the band be override-redirect windows, placed exactly where asked and never taking the focus
// (a Wayland compositor places and focuses ordinary windows itself). What X cannot see there (keys
// while a Wayland window is in front, which window that is) comes from the accessibility service.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvak::platform {

enum class DisplaySession {
  x11,      // an X server and no Wayland compositor
  wayland,  // a Wayland compositor, with or without XWayland
  none,     // no display at all (a console, a test without a desktop)
};

// Reads one environment variable; none when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment.
EnvLookup processEnvironment();

// From XDG_SESSION_TYPE when it names x11 or wayland and a display of that kind is set; else
// from which display is set (WAYLAND_DISPLAY, then DISPLAY).
DisplaySession displaySession(const EnvLookup& env);

// The Qt platform plugin Orvak's windows must use, or none to leave Qt's own choice: "xcb" on a
// Wayland session with XWayland, "offscreen" without any display. A plugin the user chose
// (QT_QPA_PLATFORM) is always kept.
std::optional<std::string> qtPlatformFor(const EnvLookup& env);
// Sets QT_QPA_PLATFORM for this process from `qtPlatformFor`; call before the Qt application is
// made. Returns the session it found.
DisplaySession chooseQtPlatform();

// How much of the keyboard the trigger key's watch hears in this session.
enum class KeyReach {
  everywhere,   // X11: every key press, whatever window is in front
  someWindows,  // Wayland: while an X11 window is in front, and while a window whose toolkit
                // forwards its keys to the accessibility service is (GTK 3, Firefox, Qt)
  nowhere,      // no display: nothing is heard
};
KeyReach keyReach(const EnvLookup& env);

}  // namespace orvak::platform
