#include "app/views/look/focus_ring.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPen>
#include <algorithm>

#include "app/views/look/palette.h"

namespace orvak::look {

namespace {

constexpr const char* kKeyboardFocus = "orvakKeyboardFocus";

class FocusWatch final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      auto* w = static_cast<QWidget*>(watched);
      const bool keyboard = event->type() == QEvent::FocusIn &&
                            static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason;
      w->setProperty(kKeyboardFocus, keyboard);
      w->update();
    }
    return false;
  }
};

}  // namespace

void trackKeyboardFocus(QWidget& control) {
  control.installEventFilter(new FocusWatch(&control));
}

bool showsFocusRing(const QWidget& control) {
  return control.hasFocus() && control.property(kKeyboardFocus).toBool();
}

void paintFocusRing(QPainter& p, const QRectF& r, double radius) {
  paintFocusRing(p, r, radius, Margin::accent.color(), Margin::paper.color());
}

void paintFocusRing(QPainter& p, const QRectF& r, double radius, const QColor& ring, const QColor& inner) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(1);
  p.setBrush(Qt::NoBrush);
  // The accent, 2 wide so it never passes for a selected card's 1.5 border, with a line of paper
  // inside it: on a primary button's filled ink the accent alone is too close in lightness to tell.
  p.setPen(QPen(ring, 2));
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
  p.setPen(QPen(inner, 1));
  p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), std::max(0.0, radius - 2.5), std::max(0.0, radius - 2.5));
  p.restore();
}

}  // namespace orvak::look
