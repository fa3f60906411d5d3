#include "app/views/keyboard_state_events.h"

#include <QGuiApplication>

// After Qt's headers: Xlib's macros (None, Bool, Status) clash with names of Qt's.
#include <X11/XKBlib.h>

namespace orvak::views {

bool leaveButtonsOutOfKeyboardState() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  if (display == nullptr) return false;
  // The selection belongs to the connection, not to Xlib or XCB: asked on Qt's display, it is
  // Qt's. Only the buttons' part is touched; the parts Qt asked for stay as they were.
  const bool done = XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbPointerButtonMask, 0) == True;
  XFlush(display);
  return done;
}

}  // namespace orvak::views
