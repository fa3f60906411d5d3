#include "app/views/keyboard_state_events.h"

#include <QGuiApplication>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdlib>

namespace orvak::views {

namespace {

// The keyboard extension's SelectEvents request (X Keyboard Extension protocol, request 1) with the
// details of one event kind, the state's, built by hand: XCB's binding of the extension
// (libxcb-xkb) is not among our dependencies for this one request.
struct SelectStateDetails {
  std::uint8_t major = 0;     // filled in by XCB
  std::uint8_t minor = 1;     // SelectEvents
  std::uint16_t length = 0;   // filled in by XCB
  std::uint16_t deviceSpec = 0x100;  // the core keyboard
  std::uint16_t affectWhich = 1 << 2;  // the state's event
  std::uint16_t clear = 0;
  std::uint16_t selectAll = 0;
  std::uint16_t affectMap = 0;
  std::uint16_t map = 0;
  std::uint16_t affectState = 1 << 13;  // the pointer's buttons
  std::uint16_t stateDetails = 0;       // no longer told
};
static_assert(sizeof(SelectStateDetails) == 20);

}  // namespace

bool leaveButtonsOutOfKeyboardState() {
  if (qGuiApp == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return false;
  static xcb_extension_t keyboard = {"XKEYBOARD", 0};
  const auto* extension = xcb_get_extension_data(c, &keyboard);
  if (extension == nullptr || !extension->present) return false;
  // The selection belongs to the connection: asked on Qt's, it is Qt's. Only the buttons' part is
  // touched; the parts Qt asked for stay as they were.
  SelectStateDetails request;
  iovec parts[3] = {};
  parts[2] = {&request, sizeof request};
  const xcb_protocol_request_t kind = {1, &keyboard, request.minor, 1};
  const auto cookie = xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &kind);
  xcb_generic_error_t* error = xcb_request_check(c, xcb_void_cookie_t{cookie});
  const bool done = error == nullptr;
  free(error);
  return done;
}

}  // namespace orvak::views
