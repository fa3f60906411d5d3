/*
 * Tells whether a compositing manager runs by asking the X server, over Qt's own xcb connection,
 * whether the screen's _NET_WM_CM_S selection has an owner. Other window systems are taken to
 * composite.
 */
#include "app/views/compositor.h"

#include <QGuiApplication>

#include <cstdlib>
#include <string>

namespace orvak::views {

xcb_connection_t* x11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

int x11ScreenNumber() {
  // The screen of DISPLAY (":0.1" is screen 1), as the EWMH selections name it.
  int screen = 0;
  if (const char* display = std::getenv("DISPLAY"); display != nullptr) {
    const std::string d(display);
    // The dot must follow the last colon: "host:0.1" gives 1, while "host:0" and "a.b:0" give 0. A
    // value without a colon gives 0, because npos exceeds any dot position.
    if (const auto dot = d.rfind('.'); dot != std::string::npos && dot > d.rfind(':')) {
      screen = std::atoi(d.c_str() + dot + 1);
    }
  }
  return screen;
}

xcb_atom_t x11Atom(xcb_connection_t* c, const std::string& name, bool onlyIfExists) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, uint16_t(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  // xcb replies belong to the caller and are released with `free`; a null reply from a failed
  // request yields `XCB_ATOM_NONE`.
  std::free(reply);
  return atom;
}

bool selectionOwned(xcb_connection_t* c, const std::string& selection) {
  const xcb_atom_t atom = x11Atom(c, selection, true);
  if (atom == XCB_ATOM_NONE) return false;  // nobody ever made the atom: nobody owns it
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
  const bool owned = owner != nullptr && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
}

bool compositorRunning() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
  xcb_connection_t* c = x11Connection();
  return c != nullptr && selectionOwned(c, "_NET_WM_CM_S" + std::to_string(x11ScreenNumber()));
}

}  // namespace orvak::views
