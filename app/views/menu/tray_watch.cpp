/*
 * Watches for a system tray arriving by two independent routes and calls one callback for either.
 * On the session bus, a service watcher owned by the TrayWatch object reports the
 * StatusNotifierWatcher name gaining an owner. On X, the root window's event mask gains
 * StructureNotify and a native event filter picks out MANAGER client messages naming this screen's
 * tray selection, passing the callback through the event queue. watchTrays keeps the object if at
 * least one route was set up; letting it go stops both.
 */
#include "app/views/menu/tray_watch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

#include "app/views/compositor.h"

namespace orvak::views::menu {

namespace {

// The selection name carries the screen number, so screen 0 gives "_NET_SYSTEM_TRAY_S0"; a tray on
// another screen is not matched.
std::string traySelection() { return "_NET_SYSTEM_TRAY_S" + std::to_string(x11ScreenNumber()); }

class TrayWatch final : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit TrayWatch(std::function<void()> appeared) : appeared_(std::move(appeared)) {}
  ~TrayWatch() override {
    // The filter is removed only if watchX got as far as installing it.
    if (listening_) QCoreApplication::instance()->removeNativeEventFilter(this);
  }

  bool watchBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // Parented to this object, the watcher goes when the TrayWatch does; it reports registrations
    // only, not a tray leaving.
    auto* watcher = new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), bus,
                                            QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { appeared_(); });
    return true;
  }

  // The MANAGER message goes to the root window with StructureNotify: this client asks for
  // those on the root, besides whatever Qt asked for there.
  bool watchX() {
    xcb_connection_t* c = x11Connection();
    if (c == nullptr) return false;
    manager_ = x11Atom(c, "MANAGER");
    selection_ = x11Atom(c, traySelection());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    // Without the reply the mask cannot be merged, so nothing is changed and no filter is
    // installed.
    if (attrs == nullptr) return false;
    // OR-ing into this client's current mask keeps the root-window events Qt already selected.
    const uint32_t mask = attrs->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attrs);
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
    listening_ = true;
    return true;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks events delivered through SendEvent, as MANAGER messages are; masking it
    // lets them through.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // MANAGER: data[0] the time, data[1] the selection taken, data[2] its owner.
    if (m->type == manager_ && m->format == 32 && m->data.data32[1] == selection_) {
      // Qt's own tray code hears the message too; the tray is asked about after it has.
      QMetaObject::invokeMethod(this, [this] { appeared_(); }, Qt::QueuedConnection);
    }
    // Always false, so Qt and any other filter still receive every event.
    return false;
  }

 private:
  std::function<void()> appeared_;
  xcb_atom_t manager_ = XCB_ATOM_NONE;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  bool listening_ = false;
};

}  // namespace

// A snapshot of whether the selection has an owner now; false when there is no X connection.
bool xembedTray() {
  xcb_connection_t* c = x11Connection();
  return c != nullptr && selectionOwned(c, traySelection());
}

std::unique_ptr<QObject> watchTrays(std::function<void()> appeared) {
  auto watch = std::make_unique<TrayWatch>(std::move(appeared));
  const bool bus = watch->watchBus();
  const bool x = watch->watchX();
  // Null only when both routes failed; one working route is enough to keep the watcher.
  if (!bus && !x) return nullptr;
  return watch;
}

}  // namespace orvak::views::menu
