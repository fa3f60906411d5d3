/*
 * Lets a widget take an accessibility role through two dynamic properties, read by an interface
 * factory installed on first use. With the leaf flag set, the widget shows no children to
 * assistive technology. Announcer speaks a sentence by registering a standalone notification
 * interface anchored to a widget and sending a show event for it. It keeps the newest kKept of
 * these and deletes the rest, and deletes those it still holds when it is destroyed.
 */
#include "app/views/look/ax_role.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QPointer>
#include <QWindow>

namespace orvak::look {

namespace {

constexpr const char* kRole = "orvakAxRole";
constexpr const char* kLeaf = "orvakAxLeaf";

class RoleAccessible final : public QAccessibleWidget {
 public:
  RoleAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
  // The flag is read on every call, so setting it later takes effect on an interface already made.
  bool leaf() const { return widget()->property(kLeaf).toBool(); }
  int childCount() const override { return leaf() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override { return leaf() ? nullptr : QAccessibleWidget::child(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return leaf() ? -1 : QAccessibleWidget::indexOfChild(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    return leaf() ? nullptr : QAccessibleWidget::childAt(x, y);
  }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object) {
  // Returning null leaves any widget without the role property to Qt's other factories.
  if (!object || !object->isWidgetType()) return nullptr;
  const QVariant role = object->property(kRole);
  if (!role.isValid()) return nullptr;
  return new RoleAccessible(static_cast<QWidget*>(object), static_cast<QAccessible::Role>(role.toInt()));
}

// One notice, holding its own sentence. Not a QObject: Qt keeps it by its id.
class NoticeAccessible final : public QAccessibleInterface {
 public:
  NoticeAccessible(QWidget* anchor, QString sentence) : anchor_(anchor), sentence_(std::move(sentence)) {}
  // The QPointer becomes null when the anchor is destroyed, and the notice then reports itself
  // invalid, with no name, window or rect.
  bool isValid() const override { return !anchor_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return anchor_ ? anchor_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override { return anchor_ && t == QAccessible::Name ? sentence_ : QString(); }
  void setText(QAccessible::Text, const QString&) override {}
  // A 1×1 rect at the anchor's top-left corner on screen gives the notice a place without covering
  // anything.
  QRect rect() const override { return anchor_ ? QRect(anchor_->mapToGlobal(QPoint(0, 0)), QSize(1, 1)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!anchor_ || !anchor_->isVisible()) s.invisible = true;
    return s;
  }

 private:
  QPointer<QWidget> anchor_;
  const QString sentence_;
};

}  // namespace

void setAccessibleRole(QWidget& widget, QAccessible::Role role, bool leaf) {
  // A function-local static is initialised once, so the factory is installed only on the first
  // call.
  static const bool installed = [] {
    QAccessible::installFactory(roleFactory);
    return true;
  }();
  (void)installed;
  widget.setProperty(kRole, static_cast<int>(role));
  widget.setProperty(kLeaf, leaf);
}

Announcer::Announcer(QWidget& anchor) : anchor_(anchor) {}

Announcer::~Announcer() {
  for (const QAccessible::Id id : told_) QAccessible::deleteAccessibleInterface(id);
}

void Announcer::say(const QString& sentence) {
  sentence_ = sentence;
  // The sentence is stored even when it is empty or no assistive technology is active; only then
  // is nothing registered.
  if (sentence.isEmpty() || !QAccessible::isActive()) return;
  const QAccessible::Id id = QAccessible::registerAccessibleInterface(new NoticeAccessible(&anchor_, sentence));
  told_.push_back(id);
  // Only the newest kKept notices stay registered; older ids are deleted first.
  while (told_.size() > kKept) {
    QAccessible::deleteAccessibleInterface(told_.front());
    told_.pop_front();
  }
  // What a notification that appears sends: screen readers speak a notification as it shows.
  QAccessibleEvent shown(QAccessible::accessibleInterface(id), QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace orvak::look
