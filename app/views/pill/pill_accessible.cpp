/*
 * Exposes each PillView to Qt's accessibility layer. A factory turns any PillView into a grouping
 * interface whose children are the view's current targets. Each child is a small button interface,
 * created the first time it is asked for and registered with Qt once per target kind. Names,
 * rectangles, focus and pressing all defer to the view's targetName, targetRect, keyTarget and
 * press, so a reader always gets what is drawn now. installPillAccessibility registers the factory
 * once.
 */
#include "app/views/pill/pill_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>
#include <map>

#include "app/views/pill/pill_view.h"

namespace orvak::views::pill {

namespace {

using Target = PillView::Target;

// One drawn button. Not a QObject: Qt keeps it by its id once registered, and the pill's own
// interface makes one per kind of button and hands it out again.
class ButtonAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  ButtonAccessible(PillView* view, Target target) : view_(view), target_(target) {}

  // Validity follows the QPointer: once the view is destroyed it reads null, and every accessor
  // below then returns an empty value instead of touching the view.
  bool isValid() const override { return !view_.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return view_ && t == QAccessible::Name ? view_->targetName(target_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  // Target rectangles are in the view's coordinates. toAlignedRect rounds outward, so (10.3, 5,
  // 20, 20) becomes (10, 5, 21, 20), and only the top-left corner is mapped to the screen because
  // the size is unchanged.
  QRect rect() const override {
    if (!view_) return {};
    const QRect r = view_->targetRect(target_).toAlignedRect();
    return QRect(view_->mapToGlobal(r.topLeft()), r.size());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    // Both a vanished view and a hidden one count as invisible.
    if (!view_ || !view_->isVisible()) s.invisible = true;
    // Reachable by the keyboard once the pill holds it (PillView::takeKeyboard).
    s.focusable = true;
    s.focused = view_ && view_->keyTarget() == target_;
    return s;
  }
  // Only the action interface is offered; Qt reaches doAction through this cast.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  // Any action name other than press is ignored.
  void doAction(const QString& name) override {
    if (view_ && name == pressAction()) view_->press(target_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<PillView> view_;
  Target target_;
};

class PillAccessible final : public QAccessibleWidget {
 public:
  explicit PillAccessible(PillView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
  // The button interfaces are registered with Qt by id, so they are released through those ids
  // when the group goes away.
  ~PillAccessible() override {
    for (const auto& [target, id] : buttons_) QAccessible::deleteAccessibleInterface(id);
  }
  PillView* view() const { return static_cast<PillView*>(widget()); }
  // The children follow view()->targets() as it is now, so every call re-reads it rather than
  // caching the order.
  int childCount() const override { return int(view()->targets().size()); }
  QAccessibleInterface* child(int index) const override {
    const auto targets = view()->targets();
    if (index < 0 || index >= int(targets.size())) return nullptr;
    return button(targets[std::size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto targets = view()->targets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // Identity comparison works because button() hands back the same registered interface for a
      // target every time. It may register one as a side effect.
      if (button(targets[i]) == child) return int(i);
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Screen coordinates are mapped back into the view; Target::none means no button lies there.
    const Target t = view()->targetAt(view()->mapFromGlobal(QPoint(x, y)));
    return t == Target::none ? nullptr : button(t);
  }

 private:
  // Builds each target's interface on first request and returns it by id afterwards. The map is
  // mutable because Qt's child queries are const.
  QAccessibleInterface* button(Target target) const {
    auto it = buttons_.find(target);
    if (it == buttons_.end()) {
      it = buttons_.emplace(target, QAccessible::registerAccessibleInterface(new ButtonAccessible(view(), target))).first;
    }
    return QAccessible::accessibleInterface(it->second);
  }
  mutable std::map<Target, QAccessible::Id> buttons_;
};

// Qt offers every object to the factory; anything that is not a PillView gets nullptr, so other
// factories can still handle it.
QAccessibleInterface* pillFactory(const QString&, QObject* object) {
  if (auto* view = dynamic_cast<PillView*>(object)) return new PillAccessible(view);
  return nullptr;
}

}  // namespace

void installPillAccessibility() {
  // A function-local static is initialised once per process, so repeated calls never install the
  // factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(pillFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace orvak::views::pill
