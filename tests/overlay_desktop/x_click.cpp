#include "tests/overlay_desktop/x_click.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace orvak::views {

bool clickAt(int x, int y, unsigned button) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool dragFrom(int x0, int y0, int x1, int y1) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x0, y0, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XSync(display, False);
  // Through a point between the two, as a hand moves: some toolkits start a selection only once
  // the pointer moved with the button down.
  XTestFakeMotionEvent(display, -1, (x0 + x1) / 2, (y0 + y1) / 2, CurrentTime);
  XTestFakeMotionEvent(display, -1, x1, y1, CurrentTime);
  XSync(display, False);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool moveTo(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace orvak::views
