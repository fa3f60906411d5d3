#include "platform/linux/x11_front.h"

#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/text/text.h"

namespace orvak::x11 {

namespace {

struct FreeXcbReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

// Bounds on what another program's properties may make us read, in 32-bit units.
constexpr std::uint32_t kFrontTitleLongs = 1024;  // 4 KiB of title
constexpr std::uint32_t kFrontClassLongs = 256;

// The questions about one window, sent and not yet answered.
struct FrontAsks {
  xcb_get_property_cookie_t pid, windowClass, netName, name, opacity;
  xcb_get_geometry_cookie_t geometry;
  xcb_translate_coordinates_cookie_t place;
};

XcbReply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t asked) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<xcb_get_property_reply_t> r(xcb_get_property_reply(c, asked, &error));
  std::free(error);
  return r;
}

// The first value of a 32-bit property of `type`.
std::optional<std::uint32_t> firstCardinal(const xcb_get_property_reply_t* r, xcb_atom_t type) {
  if (!r || r->type != type || r->format != 32 || xcb_get_property_value_length(r) < 4) return std::nullopt;
  std::uint32_t v = 0;
  std::memcpy(&v, xcb_get_property_value(r), sizeof v);
  return v;
}

std::optional<std::string> propertyBytes(const xcb_get_property_reply_t* r) {
  if (!r || r->format != 8 || r->type == XCB_ATOM_NONE) return std::nullopt;
  return std::string(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<std::size_t>(xcb_get_property_value_length(r)));
}

FrontAsks askAbout(xcb_connection_t* c, xcb_window_t w, xcb_window_t root, const FrontQuery::Atoms& atoms) {
  return {
      xcb_get_property(c, 0, w, atoms.pid, XCB_ATOM_CARDINAL, 0, 1),
      xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, kFrontClassLongs),
      xcb_get_property(c, 0, w, atoms.name, XCB_GET_PROPERTY_TYPE_ANY, 0, kFrontTitleLongs),
      xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, kFrontTitleLongs),
      xcb_get_property(c, 0, w, atoms.opacity, XCB_ATOM_CARDINAL, 0, 1),
      xcb_get_geometry(c, w),
      xcb_translate_coordinates(c, w, root, 0, 0),
  };
}

void dropAnswers(xcb_connection_t* c, const FrontAsks& a) {
  for (const auto& p : {a.pid, a.windowClass, a.netName, a.name, a.opacity}) xcb_discard_reply(c, p.sequence);
  xcb_discard_reply(c, a.geometry.sequence);
  xcb_discard_reply(c, a.place.sequence);
}

FrontQuery::Front takeAnswers(xcb_connection_t* c, const FrontAsks& a, xcb_window_t w) {
  FrontQuery::Front f;
  f.window = w;
  if (const auto pid = firstCardinal(propertyReply(c, a.pid).get(), XCB_ATOM_CARDINAL); pid && *pid > 0) {
    f.pid = static_cast<pid_t>(*pid);
  }
  // "instance\0class\0", as XGetClassHint splits it.
  if (const auto cls = propertyBytes(propertyReply(c, a.windowClass).get())) {
    const std::size_t end = cls->find('\0');
    const std::string instance = cls->substr(0, end);
    std::string name = end == std::string::npos ? std::string() : cls->substr(end + 1);
    if (const std::size_t nul = name.find('\0'); nul != std::string::npos) name.resize(nul);
    f.windowClass = std::pair{instance, name};
  }
  auto netName = propertyBytes(propertyReply(c, a.netName).get());
  auto name = propertyBytes(propertyReply(c, a.name).get());
  if (auto title = netName ? std::move(netName) : std::move(name)) {
    // WM_NAME may be Latin-1 or compound text: whatever is not UTF-8 is repaired, never trusted.
    f.title = text::isValidUtf8(*title) ? std::move(*title) : text::repairUtf8(*title);
  }
  if (const auto opacity = firstCardinal(propertyReply(c, a.opacity).get(), XCB_ATOM_CARDINAL)) {
    f.alpha = static_cast<double>(*opacity) / 4294967295.0;
  }
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, a.geometry, &error));
  std::free(error);
  error = nullptr;
  const XcbReply<xcb_translate_coordinates_reply_t> place(xcb_translate_coordinates_reply(c, a.place, &error));
  std::free(error);
  if (geometry && place) {
    f.frame = ax::Rect{double(place->dst_x), double(place->dst_y), double(geometry->width), double(geometry->height)};
  }
  return f;
}

// Whether the window a geometry question was about still existed when it was answered.
bool windowExists(xcb_connection_t* c, xcb_get_geometry_cookie_t asked) {
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_get_geometry_reply_t> r(xcb_get_geometry_reply(c, asked, &error));
  std::free(error);
  return r != nullptr;
}

// The window's parent; none when the window is gone.
std::uint32_t parentOf(xcb_connection_t* c, xcb_query_tree_cookie_t asked) {
  xcb_generic_error_t* error = nullptr;
  const XcbReply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, asked, &error));
  std::free(error);
  return r ? r->parent : std::uint32_t{XCB_NONE};
}

// How deep a focused window may sit under its top-level window, as the old way looked.
constexpr int kMaxDepth = 64;

}  // namespace

std::unique_ptr<FrontQuery> FrontQuery::open() {
  int screen = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen);
  if (!c || xcb_connection_has_error(c)) {
    if (c) xcb_disconnect(c);
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  return std::unique_ptr<FrontQuery>(new FrontQuery(c, it.data->root));
}

FrontQuery::FrontQuery(xcb_connection_t* c, std::uint32_t root) : c_(c), root_(root) {
  atoms_ = {atom("_NET_SUPPORTING_WM_CHECK"), atom("_NET_ACTIVE_WINDOW"), atom("_NET_WM_PID"), atom("_NET_WM_NAME"),
            atom("_NET_WM_WINDOW_OPACITY")};
}

FrontQuery::~FrontQuery() { xcb_disconnect(c_); }

std::uint32_t FrontQuery::atom(const char* name) {
  const auto asked = xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  const XcbReply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c_, asked, nullptr));
  return r ? r->atom : std::uint32_t{XCB_ATOM_NONE};
}

std::optional<FrontQuery::Front> FrontQuery::ask() {
  if (xcb_connection_has_error(c_)) return std::nullopt;
  // The manager's check window and the active window, the keyboard focus and the windows that held
  // it up to the root at the last ask, with the facts of the window in front then and a look that
  // the manager's check window then still exists: all in one flight.
  const auto checkAsked = xcb_get_property(c_, 0, root_, atoms_.check, XCB_ATOM_WINDOW, 0, 1);
  const std::optional<xcb_get_geometry_cookie_t> checkAlive =
      check_ ? std::optional(xcb_get_geometry(c_, check_)) : std::nullopt;
  const auto activeAsked = xcb_get_property(c_, 0, root_, atoms_.active, XCB_ATOM_WINDOW, 0, 1);
  const auto focusAsked = xcb_get_input_focus(c_);
  std::vector<xcb_query_tree_cookie_t> chainAsked;
  chainAsked.reserve(chain_.size());
  for (const std::uint32_t w : chain_) chainAsked.push_back(xcb_query_tree(c_, w));
  const std::optional<FrontAsks> ahead = guess_ ? std::optional(askAbout(c_, guess_, root_, atoms_)) : std::nullopt;
  ++roundTrips_;

  const auto check = firstCardinal(propertyReply(c_, checkAsked).get(), XCB_ATOM_WINDOW).value_or(0);
  bool alive = checkAlive && windowExists(c_, *checkAlive) && check == check_;
  if (checkAlive && !alive && check == check_) gone_ = check_;
  const auto active = firstCardinal(propertyReply(c_, activeAsked).get(), XCB_ATOM_WINDOW).value_or(0);
  const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(c_, focusAsked, nullptr));
  // The focus is still in the window that held it at the last ask, and that window still sits
  // where it sat, up to the root.
  bool chainHolds = focus && !chain_.empty() && focus->focus == chain_.front();
  for (std::size_t i = 0; i < chainAsked.size(); ++i) {
    const std::uint32_t parent = parentOf(c_, chainAsked[i]);
    chainHolds = chainHolds && parent == (i + 1 < chain_.size() ? chain_[i + 1] : root_);
  }
  // A manager that died leaves its check property naming a window that is gone: a check window not
  // looked at yet is looked at, one found gone is not again.
  if (check != 0 && check != check_ && check != gone_) {
    ++roundTrips_;
    alive = windowExists(c_, xcb_get_geometry(c_, check));
    if (!alive) gone_ = check;
  }
  check_ = alive ? check : 0;

  std::uint32_t front = 0;
  if (alive) {
    front = active;
    chain_.clear();
  } else if (chainHolds) {
    front = chain_.back();
  } else if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT &&
             focus->focus != root_) {
    // Without a manager the window holding the keyboard focus stands for the active one: the
    // top-level window that holds it, a child of the root.
    chain_ = {focus->focus};
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      ++roundTrips_;
      const std::uint32_t parent = parentOf(c_, xcb_query_tree(c_, chain_.back()));
      if (parent == XCB_NONE) {
        chain_.clear();
        break;
      }
      if (parent == root_) break;
      chain_.push_back(parent);
    }
    if (!chain_.empty() && chain_.size() <= static_cast<std::size_t>(kMaxDepth)) front = chain_.back();
  }
  if (!alive && !chainHolds && front == 0) chain_.clear();
  if (front == 0) {
    // No manager and the focus following the pointer, or nothing in front: the caller's to ask.
    if (ahead) dropAnswers(c_, *ahead);
    guess_ = 0;
    return std::nullopt;
  }
  if (ahead && front == guess_) return takeAnswers(c_, *ahead, front);
  if (ahead) dropAnswers(c_, *ahead);
  // Another window came to the front since the last ask: asked now, and guessed next time.
  guess_ = front;
  ++roundTrips_;
  return takeAnswers(c_, askAbout(c_, front, root_, atoms_), front);
}

}  // namespace orvak::x11
