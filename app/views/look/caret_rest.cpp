/*
 * One application-wide filter rests the caret: a single-shot timer of `seconds` sets the flash
 * time to zero, and each key, click, focus or input-method event restores the blink time read at
 * construction and restarts the timer.
 */
#include "app/views/look/caret_rest.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTimer>

namespace orvak::look {

namespace {

class CaretRest final : public QObject {
 public:
  explicit CaretRest(double seconds) : QObject(qApp), blink_(QApplication::cursorFlashTime()) {
    rest_.setSingleShot(true);
    rest_.setInterval(int(seconds * 1000));
    connect(&rest_, &QTimer::timeout, this, [] { QApplication::setCursorFlashTime(0); });
    qApp->installEventFilter(this);
    rest_.start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::FocusIn ||
        type == QEvent::InputMethod) {
      if (QApplication::cursorFlashTime() != blink_) QApplication::setCursorFlashTime(blink_);
      rest_.start();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int blink_;
  QTimer rest_;
};

}  // namespace

void restCaretWhenIdle(double seconds) {
  // Once made, the rest is parented to qApp and later calls do nothing, whatever their `seconds`;
  // a call made before the QApplication exists makes nothing.
  static CaretRest* rest = nullptr;
  if (rest == nullptr && qApp != nullptr) rest = new CaretRest(seconds);
}

}  // namespace orvak::look
