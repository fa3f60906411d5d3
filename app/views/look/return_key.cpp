/*
 * Makes Return and Enter click the focused button across the application, through one event filter
 * installed on the QApplication. pressesOnReturn decides each key press and the filter clicks the
 * button it accepts. The filter is found again by its object name, so calling the installer more
 * than once adds nothing.
 */
#include "app/views/look/return_key.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace orvak::look {

namespace {

class ReturnPresses final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    // Anything else goes on to its receiver unchanged.
    if (event->type() != QEvent::KeyPress || !pressesOnReturn(receiver, *static_cast<QKeyEvent*>(event))) {
      return false;
    }
    // pressesOnReturn accepts only a QAbstractButton. Returning true consumes the key, so the
    // window's default button does not fire as well.
    static_cast<QAbstractButton*>(receiver)->click();
    return true;
  }
};

}  // namespace

bool pressesOnReturn(const QObject* receiver, const QKeyEvent& event) {
  if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) return false;
  // The keypad's Enter carries KeypadModifier, so that modifier alone is ignored; held keys
  // repeating do not click again.
  if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || event.isAutoRepeat()) return false;
  const auto* button = qobject_cast<const QAbstractButton*>(receiver);
  if (!button || button->isCheckable() || !button->isEnabled() || !button->isVisible() || !button->hasFocus()) {
    return false;
  }
  if (const auto* push = qobject_cast<const QPushButton*>(button); push && (push->autoDefault() || push->isDefault())) {
    return false;
  }
  return true;
}

void pressFocusedButtonsOnReturn() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  constexpr const char* kName = "orvakReturnPresses";
  // Without a QApplication, or with the rule already installed, nothing happens.
  if (!app || app->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
  // Parented to the application, which owns and deletes it.
  auto* rule = new ReturnPresses(app);
  rule->setObjectName(kName);
  app->installEventFilter(rule);
}

}  // namespace orvak::look
