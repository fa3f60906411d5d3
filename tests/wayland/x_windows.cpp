#include "tests/wayland/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace orvak::test {

namespace {

using DisplayHandle = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

DisplayHandle open() { return DisplayHandle(XOpenDisplay(nullptr), &XCloseDisplay); }

}  // namespace

std::vector<ShownWindow> shownWindowsOf(pid_t pid) {
  std::vector<ShownWindow> out;
  const auto d = open();
  if (!d) return out;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d.get(), DefaultRootWindow(d.get()), &root, &parent, &children, &count)) return out;
  const Atom pidAtom = XInternAtom(d.get(), "_NET_WM_PID", False);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d.get(), children[i], &a) || a.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d.get(), children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      out.push_back({children[i], a.override_redirect != 0,
                     ax::Rect{static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.width),
                              static_cast<double>(a.height)}});
    }
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return out;
}

std::optional<Picture> pictureOf(unsigned long window) {
  const auto d = open();
  if (!d) return std::nullopt;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(d.get(), window, &a) || a.map_state != IsViewable) return std::nullopt;
  XImage* image = XGetImage(d.get(), window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Picture p{a.width, a.height, {}};
  p.pixels.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) p.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
  }
  XDestroyImage(image);
  return p;
}

}  // namespace orvak::test
