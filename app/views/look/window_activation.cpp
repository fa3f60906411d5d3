#include "app/views/look/window_activation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/views/look/window_visibility.h"

namespace orvak::look {

namespace {

// One token at a time, on the main thread: a later start replaces an unused one.
std::optional<std::string>& pendingToken() {
  static std::optional<std::string> token;
  return token;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t a = reply->atom;
  std::free(reply);
  return a;
}

// The request a program sends (source 1) for its own window, as the window manager's activation
// rules expect: with the time the user asked, the token naming the start that asked.
void askWindowManager(QWidget& window, const std::optional<std::string>& token) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c == nullptr || window.windowHandle() == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (screen == nullptr) return;
  if (token) {
    // Where the window manager matches an activation with its launch (XWayland windows too).
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_STARTUP_ID"), atom(c, "UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(token->size()), token->data());
  }
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = id;
  e.type = atom(c, "_NET_ACTIVE_WINDOW");
  e.data.data32[0] = 1;  // a program asking for its own window
  e.data.data32[1] = token ? startupTime(*token).value_or(XCB_CURRENT_TIME) : XCB_CURRENT_TIME;
  e.data.data32[2] = XCB_NONE;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

}  // namespace

void setActivationToken(std::optional<std::string> token) { pendingToken() = std::move(token); }

std::optional<std::uint32_t> startupTime(const std::string& startupId) {
  const auto at = startupId.rfind("_TIME");
  if (at == std::string::npos) return std::nullopt;
  const char* digits = startupId.c_str() + at + 5;
  if (*digits < '0' || *digits > '9') return std::nullopt;
  char* end = nullptr;
  const unsigned long long t = std::strtoull(digits, &end, 10);
  if (*end != '\0' || t > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(t);
}

void bringForward(QWidget& window) {
  const std::optional<std::string> token = std::move(pendingToken());
  pendingToken().reset();
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  raiseWindow(window);
  window.activateWindow();
  if (QGuiApplication::platformName() == QLatin1String("xcb")) askWindowManager(window, token);
}

}  // namespace orvak::look
