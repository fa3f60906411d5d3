/*
 * Tracks which X windows the server reports wholly obscured, through one native event filter made
 * on first use, and answers whether a widget can be seen now. watchCovering must be called on a
 * window once it has a native handle, so the server starts sending visibility events for it. The
 * filter updates its set and forwards each real change to the matching QWindow. covered reads that
 * set, and canBeSeen combines it with the widget's shown, minimised and exposed state.
 */
#include "app/views/look/window_visibility.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <set>

namespace orvak::look {

namespace {

// Keeps which of our windows X reported wholly covered. Made once, on the main thread, when the
// first window is watched; lives as long as the application.
class Covering final : public QAbstractNativeEventFilter {
 public:
  // The lambda runs only at the first call; the filter is never deleted, so it stays installed for
  // the application's life.
  static Covering& instance() {
    static Covering* covering = [] {
      auto* c = new Covering;
      QCoreApplication::instance()->installNativeEventFilter(c);
      return c;
    }();
    return *covering;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks an event sent by another client, so it is masked off
    // before the type is compared.
    if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
    const auto* v = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
    const bool nowCovered = v->state == XCB_VISIBILITY_FULLY_OBSCURED;
    // An event that repeats the known state, such as partially obscured after unobscured, changes
    // nothing and sends no event.
    if (nowCovered == (covered_.count(v->window) != 0)) return false;
    if (nowCovered) {
      covered_.insert(v->window);
    } else {
      covered_.erase(v->window);
    }
    // The change is sent synchronously to each top-level window whose native id matches; the
    // filter then returns false, so Qt still handles the X event itself.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->handle() != nullptr && w->winId() == v->window) {
        QEvent changed(kVisibilityChanged);
        QCoreApplication::sendEvent(w, &changed);
      }
    }
    return false;
  }

  bool isCovered(WId id) const { return covered_.count(static_cast<xcb_window_t>(id)) != 0; }

 private:
  std::set<xcb_window_t> covered_;
};

}  // namespace

void watchCovering(QWindow& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (c == nullptr || window.handle() == nullptr) return;
  Covering::instance();
  const auto id = static_cast<xcb_window_t>(window.winId());
  // Added to the events Qt already asked for, which must stay.
  xcb_get_window_attributes_reply_t* attrs =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  if (attrs == nullptr) return;
  const uint32_t mask = attrs->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  // When the mask already holds the visibility bit, no write or flush is made.
  const bool had = (attrs->your_event_mask & XCB_EVENT_MASK_VISIBILITY_CHANGE) != 0;
  std::free(attrs);
  if (had) return;
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
}

bool covered(const QWindow& window) {
  return window.handle() != nullptr && Covering::instance().isCovered(window.winId());
}

bool canBeSeen(const QWidget& widget) {
  if (!widget.isVisible()) return false;
  const QWidget* top = widget.window();
  if (top->isMinimized()) return false;
  const QWindow* window = top->windowHandle();
  if (window == nullptr) return true;  // drawn into an image (pictures), not onto a screen
  // Both must hold: exposed as Qt reports it, and absent from the covered set.
  return window->isExposed() && !covered(*window);
}

void raiseWindow(QWidget& window) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  window.raise();
}

}  // namespace orvak::look
