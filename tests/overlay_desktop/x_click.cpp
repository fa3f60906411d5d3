/*
 * Drives the X server through its XTest extension so tests can click, drag, move the pointer and
 * type as a user would, and reads back screen pixels, raises and focuses windows and sets the root
 * window's work area. Each function opens its own connection to the display named by the
 * environment, sends its requests, calls XSync so the server has handled them before it returns,
 * and closes the connection; no state is kept between calls. pressAndMove and release work as a
 * pair: the server keeps the primary button down between the two calls, each on its own
 * connection. Without a display each gives false or an empty vector.
 */
#include "tests/overlay_desktop/x_click.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <X11/extensions/XTest.h>

namespace orvak::views {

bool clickAt(int x, int y, unsigned button) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // Screen -1 moves the pointer on the screen it is already on; CurrentTime sends each event at
  // once, with no delay.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  // Waits until the server has processed the three events, so a caller that checks the screen next
  // sees their effect.
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool pressAndMove(int x0, int y0, int x1, int y1) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x0, y0, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  // The press is processed before the moves are sent, so the program sees the button down at the
  // starting point before any motion.
  XSync(display, False);
  // The midpoint, with integer division: from (10, 20) to (30, 60) the pointer passes (20, 40)
  // before it reaches the end.
  XTestFakeMotionEvent(display, -1, (x0 + x1) / 2, (y0 + y1) / 2, CurrentTime);
  XTestFakeMotionEvent(display, -1, x1, y1, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool release() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // Lets go of button 1 wherever the pointer is now; no motion is sent first.
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// Values come row by row, left to right, width times height of them: a 2 by 2 rectangle at (5, 5)
// gives (5,5), (6,5), (5,6), (6,6). They are raw pixel values in the root window's visual, not
// converted to colours.
std::vector<unsigned long> pixels(int x, int y, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return {};
  std::vector<unsigned long> out;
  // The server answers a rectangle reaching past the screen with an error that ends the program.
  const bool onScreen = x >= 0 && y >= 0 && width > 0 && height > 0 &&
                        x + width <= DisplayWidth(display, DefaultScreen(display)) &&
                        y + height <= DisplayHeight(display, DefaultScreen(display));
  // AllPlanes with ZPixmap asks for every bit of each pixel in one value, which XGetPixel then
  // reads.
  XImage* image = onScreen ? XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), AllPlanes, ZPixmap)
                           : nullptr;
  if (image != nullptr) {
    for (int row = 0; row < height; ++row) {
      // XGetPixel takes the column before the row, x before y.
      for (int column = 0; column < width; ++column) out.push_back(XGetPixel(image, column, row));
    }
    // The image's memory goes back to Xlib here; the vector already holds its own copies of the
    // values.
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return out;
}

bool moveTo(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool typeKeys(const std::vector<unsigned>& keycodes, const std::vector<unsigned>& held) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // Modifiers go down in the order given and, further on, come up in reverse: with held {Control,
  // Shift}, Control goes down first and comes up last.
  for (unsigned code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (unsigned code : keycodes) {
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// Searches only the root's direct children, in the order XQueryTree gives, bottom of the stack
// first, and stops at the first viewable one whose name holds `part` as an exact, case-sensitive
// substring; an empty `part` matches any window that has a name.
bool focusWindowNamed(const char* part) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  bool found = false;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      // Windows whose attributes can't be read, and any unmapped or hidden ones, are passed over.
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) continue;
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
        found = std::strstr(name, part) != nullptr;
        XFree(name);
      }
      if (found) {
        XRaiseWindow(display, children[i]);
        // RevertToParent hands the focus to the window's parent if the window later stops being
        // viewable.
        XSetInputFocus(display, children[i], RevertToParent, CurrentTime);
      }
    }
    // A tree with no children can leave the list null, so it is freed only when one was given.
    if (children != nullptr) XFree(children);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return found;
}

bool setWorkArea(int x, int y, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
  // A width of 0 removes the property whatever x, y and height hold.
  if (width == 0) {
    XDeleteProperty(display, DefaultRootWindow(display), workArea);
  } else {
    // Format 32 properties travel as longs, whatever their size on the wire.
    const long area[4] = {x, y, width, height};
    // Four cardinals in format 32: x, y, width and height of a single area.
    XChangeProperty(display, DefaultRootWindow(display), workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace orvak::views
