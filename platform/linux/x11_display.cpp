#include "platform/linux/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "core/text/text.h"

namespace orvak::x11 {

namespace {

// X errors from windows that vanish between two requests (a window closing while we look) are
// expected: they are ignored instead of ending the process, Xlib's default.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// Bounds on what another program's properties may make us read.
constexpr long kMaxWindows = 4096;
constexpr long kMaxTitleLongs = 1024;  // 4 KiB of title
constexpr long kMaxSelectionLongs = 1 << 18;  // 1 MiB of selected text

// A window property as the server hands it over, freed with it.
struct Property {
  Atom type = None;
  int format = 0;           // 8, 16 or 32 bits an item
  unsigned long count = 0;  // items read
  unsigned long after = 0;  // bytes left past what was asked
  std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
};

// Up to `maxLongs` 32-bit units of `property` of `w` when it is of `type` (AnyPropertyType: of
// any), deleted as it is read when `remove`; none when the server refuses the request.
std::optional<Property> readProperty(Display* display, Window w, Atom property, long maxLongs, Atom type,
                                     bool remove = false) {
  Property p;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, w, property, 0, maxLongs, remove ? True : False, type, &p.type, &p.format,
                         &p.count, &p.after, &data) != Success) {
    return std::nullopt;
  }
  p.data.reset(data);
  return p;
}

}  // namespace

std::unique_ptr<Connection> Connection::open() {
  static const bool once = [] {
    XInitThreads();
    XSetErrorHandler(ignoreErrors);
    return true;
  }();
  (void)once;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return nullptr;
  return std::unique_ptr<Connection>(new Connection(d));
}

Connection::Connection(Display* d) : display_(d), root_(DefaultRootWindow(d)) {}

Connection::~Connection() { XCloseDisplay(display_); }

Atom Connection::atom(const char* name) { return XInternAtom(display_, name, False); }

std::vector<unsigned long> Connection::cardinals(Window w, Atom property, Atom type, long max) {
  std::vector<unsigned long> out;
  const auto p = readProperty(display_, w, property, max, type);
  if (p && p->data && p->type == type && p->format == 32) {
    // Xlib hands 32-bit properties over as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(p->data.get());
    out.assign(values, values + p->count);
  }
  return out;
}

bool Connection::hasWindowManager() {
  const auto check = cardinals(root_, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  if (check.empty() || check[0] == 0) return false;
  // A window manager that died leaves the property naming a window that is gone.
  XWindowAttributes attrs;
  return XGetWindowAttributes(display_, check[0], &attrs) != 0;
}

Window Connection::topLevelOf(Window w) {
  Window current = w;
  for (int depth = 0; depth < 64 && current != None && current != root_; ++depth) {
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, current, &rootReturn, &parent, &children, &count)) return None;
    if (children) XFree(children);
    if (parent == root_ || parent == None) return current;
    current = parent;
  }
  return current == root_ ? None : current;
}

std::optional<Window> Connection::activeWindow() {
  if (hasWindowManager()) {
    const auto active = cardinals(root_, atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (active.empty() || active[0] == 0) return std::nullopt;
    return static_cast<Window>(active[0]);
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  if (focus == PointerRoot) {
    // Keys go to the window under the pointer.
    Window rootReturn = None;
    Window child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, root_, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    focus = child;
  }
  if (focus == None || focus == root_) return std::nullopt;
  const Window top = topLevelOf(focus);
  if (top == None) return std::nullopt;
  return top;
}

std::vector<Window> Connection::topLevels() {
  std::vector<Window> out;
  if (hasWindowManager()) {
    auto list = cardinals(root_, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW, kMaxWindows);
    if (list.empty()) list = cardinals(root_, atom("_NET_CLIENT_LIST"), XA_WINDOW, kMaxWindows);
    for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(static_cast<Window>(*it));
  } else {
    Window rootReturn = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) {
      // The root's children come bottom to top.
      for (unsigned int i = count; i > 0 && out.size() < static_cast<std::size_t>(kMaxWindows); --i) {
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(display_, children[i - 1], &attrs)) continue;
        if (attrs.map_state != IsViewable || attrs.c_class == InputOnly) continue;
        out.push_back(children[i - 1]);
      }
      if (children) XFree(children);
    }
  }
  const Atom typeAtom = atom("_NET_WM_WINDOW_TYPE");
  const Atom desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
  const Atom dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
  std::erase_if(out, [&](Window w) {
    const auto types = cardinals(w, typeAtom, XA_ATOM, 8);
    return std::any_of(types.begin(), types.end(), [&](unsigned long t) { return t == desktop || t == dock; });
  });
  return out;
}

std::optional<pid_t> Connection::pidOf(Window w) {
  const Atom pidAtom = atom("_NET_WM_PID");
  auto own = cardinals(w, pidAtom, XA_CARDINAL);
  if (!own.empty() && own[0] > 0) return static_cast<pid_t>(own[0]);
  // A reparenting window manager's frame holds the client a level or two down.
  std::vector<Window> level{w};
  for (int depth = 0; depth < 2; ++depth) {
    std::vector<Window> next;
    for (Window parentWindow : level) {
      Window rootReturn = None;
      Window parent = None;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(display_, parentWindow, &rootReturn, &parent, &children, &count)) continue;
      for (unsigned int i = 0; i < count && next.size() < 64; ++i) next.push_back(children[i]);
      if (children) XFree(children);
    }
    for (Window child : next) {
      auto pid = cardinals(child, pidAtom, XA_CARDINAL);
      if (!pid.empty() && pid[0] > 0) return static_cast<pid_t>(pid[0]);
    }
    level = std::move(next);
  }
  return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> Connection::windowClass(Window w) {
  XClassHint hint{};
  if (!XGetClassHint(display_, w, &hint)) return std::nullopt;
  std::pair<std::string, std::string> out{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

std::optional<ax::Rect> Connection::frameOf(Window w) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display_, w, &attrs)) return std::nullopt;
  int x = 0;
  int y = 0;
  Window child = None;
  if (!XTranslateCoordinates(display_, w, root_, 0, 0, &x, &y, &child)) return std::nullopt;
  return ax::Rect{double(x), double(y), double(attrs.width), double(attrs.height)};
}

double Connection::opacityOf(Window w) {
  const auto value = cardinals(w, atom("_NET_WM_WINDOW_OPACITY"), XA_CARDINAL);
  if (value.empty()) return 1.0;
  return static_cast<double>(value[0] & 0xffffffffUL) / 4294967295.0;
}

std::optional<std::string> Connection::titleOf(Window w) {
  const auto read = [&](Atom property) -> std::optional<std::string> {
    const auto p = readProperty(display_, w, property, kMaxTitleLongs, AnyPropertyType);
    if (!p || !p->data || p->format != 8) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(p->data.get()), p->count);
  };
  auto title = read(atom("_NET_WM_NAME"));
  if (!title) title = read(XA_WM_NAME);
  if (!title) return std::nullopt;
  // WM_NAME may be Latin-1 or compound text: whatever is not UTF-8 is repaired, never trusted.
  return text::isValidUtf8(*title) ? *title : text::repairUtf8(*title);
}

std::optional<pid_t> Connection::clientPidOf(Window w) {
  int event = 0;
  int error = 0;
  if (!XResQueryExtension(display_, &event, &error)) return std::nullopt;
  XResClientIdSpec spec{w, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display_, 1, &spec, &count, &ids) != Success) return std::nullopt;
  std::optional<pid_t> out;
  for (long i = 0; i < count && !out; ++i) {
    if (const pid_t p = XResGetClientPid(&ids[i]); p > 0) out = p;
  }
  XResClientIdsDestroy(count, ids);
  return out;
}

std::optional<platform::Workspace::HeldSelection> Connection::primarySelectionOf(pid_t pid, double seconds) {
  // GTK owns a selection with a window of its own off screen, which carries the process's id;
  // Qt's and Chromium's owner windows carry none, and the server is asked whose window it is.
  const Window owner = XGetSelectionOwner(display_, XA_PRIMARY);
  if (owner == None) return std::nullopt;
  auto ownerPid = pidOf(owner);
  if (!ownerPid) ownerPid = clientPidOf(owner);
  if (ownerPid != pid) return std::nullopt;
  const Window requestor = XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display_, requestor, PropertyChangeMask);
  const Atom into = atom("ORVAK_PRIMARY");
  // The next event of `type` for the requestor that `wanted` takes, waited for up to `seconds`.
  const auto await = [&](int type, const auto& wanted) -> std::optional<XEvent> {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    XEvent event;
    for (;;) {
      while (XCheckTypedWindowEvent(display_, requestor, type, &event)) {
        if (wanted(event)) return event;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left)) > 0) XEventsQueued(display_, QueuedAfterReading);
    }
  };
  struct Answer {
    std::string bytes;
    int format = 0;
    Atom type = None;
  };
  // The owner's answer for `target`; none when refused or not waited for.
  const auto convert = [&](Atom target, long maxLongs) -> std::optional<Answer> {
    XConvertSelection(display_, XA_PRIMARY, target, into, requestor, CurrentTime);
    XFlush(display_);
    const auto answer = await(SelectionNotify, [&](const XEvent& e) { return e.xselection.target == target; });
    if (!answer || answer->xselection.property == None) return std::nullopt;
    std::optional<Answer> out;
    const auto p = readProperty(display_, requestor, into, maxLongs, AnyPropertyType, /*remove=*/true);
    if (p && p->data && p->after == 0 && p->type != atom("INCR")) {
      // Xlib hands 32-bit items as longs.
      const std::size_t size =
          p->format == 32 ? p->count * sizeof(long) : p->count * static_cast<std::size_t>(p->format / 8);
      out = Answer{std::string(reinterpret_cast<const char*>(p->data.get()), size), p->format, p->type};
    }
    return out;
  };

  std::optional<platform::Workspace::HeldSelection> held;
  const Atom utf8 = atom("UTF8_STRING");
  if (const auto answer = convert(utf8, kMaxSelectionLongs);
      answer && answer->format == 8 && (answer->type == utf8 || answer->type == XA_STRING)) {
    held = platform::Workspace::HeldSelection{
        text::isValidUtf8(answer->bytes) ? answer->bytes : text::repairUtf8(answer->bytes), std::nullopt};
  }
  // When the owner took the selection, on the server's clock, against the server's time now (the
  // time of a change to a property of our own).
  const auto stamp = held ? convert(atom("TIMESTAMP"), 1) : std::nullopt;
  if (stamp && stamp->format == 32 && stamp->bytes.size() >= sizeof(long)) {
    long taken = 0;
    std::memcpy(&taken, stamp->bytes.data(), sizeof(long));
    const Atom clock = atom("ORVAK_NOW");
    const unsigned char nothing = 0;
    XChangeProperty(display_, requestor, clock, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XFlush(display_);
    const auto now = await(PropertyNotify, [&](const XEvent& e) { return e.xproperty.atom == clock; });
    // Server times are milliseconds that wrap in 32 bits; a time after now is no answer.
    const auto held32 = static_cast<std::uint32_t>(now ? now->xproperty.time - static_cast<Time>(taken) : 0);
    if (now && taken != CurrentTime && held32 < (1U << 31)) held->heldForMs = held32;
  }
  // Nothing of the requestor is left queued once it is gone.
  XSync(display_, False);
  XEvent left;
  while (XCheckWindowEvent(display_, requestor, PropertyChangeMask, &left) ||
         XCheckTypedWindowEvent(display_, requestor, SelectionNotify, &left)) {
  }
  XDestroyWindow(display_, requestor);
  XFlush(display_);
  return held;
}

}  // namespace orvak::x11
