// Orvak's pill on a Wayland desktop (GNOME's mutter with XWayland, Qt's Wayland plugin installed):
// it stays an X11 override-redirect window, shown where asked, and the Wayland window in front
// keeps the focus while it shows. As an ordinary Wayland window it would be tiled by the
// compositor and take the focus.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

struct XWindow {
  Window id;
  bool overrideRedirect;
};

// The mapped top-level X windows of a process.
std::vector<XWindow> shownWindowsOf(Display* d, pid_t pid) {
  std::vector<XWindow> out;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return out;
  const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
      out.push_back({children[i], a.override_redirect != 0});
    }
    if (data != nullptr) XFree(data);
  }
  if (children != nullptr) XFree(children);
  return out;
}

TEST(WaylandPill, ThePillIsAnX11WindowOverTheWaylandWindowInFrontAndTakesNoFocus) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  auto editor = test::startEditor("wayland");
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto editorInFront = [&] { return ax->application(editor.pid()).attribute(ax::attr::focusedWindow).ok(); };
  ASSERT_TRUE(keyboard->tapUntilInFront(30, editorInFront)) << "the editor never came to the front";

  // The real pill, stepping through its states; Qt left to choose its plugin as Orvak's start does.
  test::ChildProcess pill({ORVAK_DEV_BIN, "pill", "demo"}, {"QT_QPA_PLATFORM="}, true);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  std::vector<XWindow> shown;
  ASSERT_TRUE(test::pollUntil(30, [&] {
    shown = shownWindowsOf(d, pill.pid());
    return !shown.empty();
  })) << "no X11 window of the pill was shown: it went to the Wayland compositor";
  for (const auto& w : shown) EXPECT_TRUE(w.overrideRedirect) << "window " << w.id << " is managed, not placed";
  // Through its state changes, the editor keeps the focus.
  for (int i = 0; i < 3; ++i) {
    XSync(d, False);
    EXPECT_TRUE(test::pollUntil(2, editorInFront)) << "the pill took the focus";
    keyboard->tap(test::kEvdevLeftShift);
  }
  XCloseDisplay(d);
}

}  // namespace
}  // namespace orvak
