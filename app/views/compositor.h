// Whether a compositing manager runs, so windows can be translucent with soft shadows; and the
// few X11 look-ups the views share (Qt's own connection, the screen, atoms, selections).
#pragma once

#include <xcb/xcb.h>

#include <string>

namespace orvak::views {

// True on Wayland and offscreen, and on X11 while a compositing manager holds the
// "_NET_WM_CM_S<screen>" selection; false on X11 without one. Needs a QGuiApplication.
bool compositorRunning();

// Qt's connection to the X server; none on other window systems.
xcb_connection_t* x11Connection();
// The screen DISPLAY names (":0.1" is screen 1).
int x11ScreenNumber();
// The atom of `name`; XCB_ATOM_NONE when `onlyIfExists` and nobody made it yet.
xcb_atom_t x11Atom(xcb_connection_t* c, const std::string& name, bool onlyIfExists = false);
// Whether some client owns the selection now.
bool selectionOwned(xcb_connection_t* c, const std::string& selection);

}  // namespace orvak::views
