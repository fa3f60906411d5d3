#include "app/views/look/controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/views/look/appearance.h"
#include "app/views/look/curves.h"
#include "app/views/look/focus_ring.h"
#include "app/views/look/painting.h"
#include "app/views/look/palette.h"
#include "app/views/look/symbols.h"
#include "app/views/look/text_styles.h"

namespace orvak::look {
namespace {

QPainterPath capsule(const QRectF& r) {
  QPainterPath path;
  path.addRoundedRect(r, r.height() / 2, r.height() / 2);
  return path;
}

}  // namespace

// ---- MarginButton ----

MarginButton::MarginButton(const QString& text, bool primary, QWidget* parent)
    : QAbstractButton(parent), primary_(primary), ticker_(this, primary ? kShineCycle - kShineRest : 0) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  trackKeyboardFocus(*this);
}

double MarginButton::opacity(bool enabled, bool pressed) {
  if (!enabled) {
    return 0.38;
  }
  return pressed ? 0.75 : 1.0;
}

// The symbol's side and its gap to the text.
constexpr double kSymbolSide = 11, kSymbolGap = 6;

void MarginButton::setSymbol(const QString& name) {
  symbol_ = name;
  updateGeometry();
  update();
}

QSize MarginButton::sizeHint() const {
  const QFontMetricsF m(buttonFont(primary_));
  const double symbol = symbol_.isEmpty() ? 0 : kSymbolSide + kSymbolGap;
  // As tall as designed, taller only where the desktop's larger font needs it.
  return {int(std::ceil(m.horizontalAdvance(text()) + symbol + 2 * 16)), std::max(kHeight, int(std::ceil(m.height())) + 12)};
}

double MarginButton::sheenTime() const {
  if (ticker_.frozen()) return ticker_.now();
  // One sweep from where the cycle's rest ends; resting, the sheen is off to the left.
  return ticker_.wanted() ? kShineRest + ticker_.phaseTime() : 0.0;
}

void MarginButton::enterEvent(QEnterEvent* event) {
  if (showsSheen() && !ticker_.wanted()) ticker_.play(kShineCycle - kShineRest);
  QAbstractButton::enterEvent(event);
}

bool MarginButton::hitButton(const QPoint& pos) const { return capsule(QRectF(rect())).contains(pos); }

void MarginButton::changeEvent(QEvent* event) {
  // A disabled button has no sheen, so it needs no frames either.
  if (event->type() == QEvent::EnabledChange) {
    update();
  }
  QAbstractButton::changeEvent(event);
}

void MarginButton::paintEvent(QPaintEvent*) {
  // The button fades as a whole: drawn into a layer first, so the fill and the border that
  // overlap it do not add up to more than the button's opacity.
  const qreal dpr = devicePixelRatioF();
  QImage layer((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(dpr);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const auto shape = capsule(r);
    if (primary_) {
      p.fillPath(shape, Margin::ink.color());
    } else {
      QColor fill = Margin::card.color();
      fill.setAlphaF(fill.alphaF() * 0.6f);
      p.fillPath(shape, fill);
    }
    p.setFont(buttonFont(primary_));
    const QColor ink = primary_ ? Margin::onInk.color() : Margin::ink.color();
    p.setPen(ink);
    if (symbol_.isEmpty()) {
      p.drawText(r, Qt::AlignCenter, text());
    } else {
      const double textWidth = QFontMetricsF(p.font()).horizontalAdvance(text());
      const double left = (r.width() - (kSymbolSide + kSymbolGap + textWidth)) / 2;
      paintSymbol(p, symbol_, QRectF(left, (r.height() - kSymbolSide) / 2, kSymbolSide, kSymbolSide), ink);
      p.drawText(QRectF(left + kSymbolSide + kSymbolGap, 0, textWidth + 1, r.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    if (showsSheen()) {
      p.save();
      p.setClipPath(shape);
      paintShine(p, r, sheenTime());
      p.restore();
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(primary_ ? Margin::ink.color() : Margin::line.color(), 1));
    p.drawPath(capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
  }
  QPainter p(this);
  p.setOpacity(opacity(isEnabled(), isDown()));
  p.drawImage(QPointF(0, 0), layer);
  if (showsFocusRing(*this)) paintFocusRing(p, QRectF(rect()), height() / 2.0);
}

// ---- OrbitSwitch ----

namespace {

class SwitchAccessible : public QAccessibleWidget {
 public:
  // A check box: Qt has no toggle-button role, and screen readers say a check box's state with
  // its name ("Sounds, check box, checked"), where a push button's would go unsaid.
  explicit SwitchAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::CheckBox) {}
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    return s;
  }
  QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& name) override {
    if (name != toggleAction() && name != pressAction()) {
      QAccessibleWidget::doAction(name);
    } else if (button()->isEnabled()) {
      button()->click();
    }
  }
  // One element: whatever the switch might hold stays out of the tree.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

constexpr const char* kChoiceRole = "orvakChoiceRole";

class ChoiceAccessible : public QAccessibleWidget {
 public:
  ChoiceAccessible(QAbstractButton* button, QAccessible::Role role) : QAccessibleWidget(button, role) {}
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = button()->isChecked();
    s.selectable = true;
    s.selected = button()->isChecked();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    QString text = QAccessibleWidget::text(t);
    if (t == QAccessible::Name && text.isEmpty()) text = button()->text();
    return text;
  }
  QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& name) override {
    if (name != pressAction()) {
      QAccessibleWidget::doAction(name);
    } else if (button()->isEnabled()) {
      button()->click();
    }
  }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
};

constexpr const char* kNamedCombo = "orvakNamedCombo";

class NamedComboAccessible : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && !combo()->accessibleName().isEmpty()) return combo()->accessibleName();
    if (t == QAccessible::Name || t == QAccessible::Value) return combo()->currentText();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = combo()->view() && combo()->view()->isVisible();
    return s;
  }
  // The list of choices, as Qt's own drop-down list has it.
  int childCount() const override { return combo()->view() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 && combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && combo()->view() && child->object() == combo()->view() ? 0 : -1;
  }
  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) {
      combo()->showPopup();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }
};

// Our widgets carry no meta-object of their own, so the object's type decides, not its class name.
QAccessibleInterface* lookAccessibleFactory(const QString&, QObject* object) {
  if (auto* combo = qobject_cast<QComboBox*>(object); combo && combo->property(kNamedCombo).toBool()) {
    return new NamedComboAccessible(combo);
  }
  if (auto* sw = dynamic_cast<OrbitSwitch*>(object)) {
    return new SwitchAccessible(sw);
  }
  if (auto* button = dynamic_cast<QAbstractButton*>(object)) {
    const QVariant role = button->property(kChoiceRole);
    if (role.isValid()) return new ChoiceAccessible(button, static_cast<QAccessible::Role>(role.toInt()));
  }
  return nullptr;
}

}  // namespace

void installLookAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(lookAccessibleFactory);
    return true;
  }();
  (void)installed;
}

void setChoiceRole(QAbstractButton& button, QAccessible::Role role) {
  installLookAccessibility();
  button.setProperty(kChoiceRole, static_cast<int>(role));
  // A name or a check set before made Qt's own interface already (Qt makes one for every change
  // it is told of): it goes, and the next question makes ours.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&button); made && made->role() != role) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

void nameComboBox(QComboBox& combo, const QString& name) {
  installLookAccessibility();
  combo.setProperty(kNamedCombo, true);
  combo.setAccessibleName(name);
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&combo);
      made && dynamic_cast<NamedComboAccessible*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

void makeRadioCard(QAbstractButton& card) {
  card.setCheckable(true);
  card.setAutoExclusive(true);
  setChoiceRole(card, QAccessible::RadioButton);
}

void setRadioCardChecked(QAbstractButton& card, bool checked) {
  if (card.isChecked() == checked) return;
  // The last checked card of an exclusive group refuses to be unchecked on its own.
  const bool exclusive = card.autoExclusive();
  card.setAutoExclusive(false);
  card.setChecked(checked);
  card.setAutoExclusive(exclusive);
}

void keepOneTabStop(const std::vector<QAbstractButton*>& group) {
  QAbstractButton* stop = nullptr;
  for (QAbstractButton* card : group) {
    if (card->isChecked()) stop = card;
  }
  for (QAbstractButton* card : group) {
    if (!stop && card->isEnabled()) stop = card;
  }
  for (QAbstractButton* card : group) card->setFocusPolicy(card == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

OrbitSwitch::OrbitSwitch(QWidget* parent) : QAbstractButton(parent) {
  installLookAccessibility();
  setCheckable(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  trackKeyboardFocus(*this);
  slide_.setEasingCurve(easing(Curve::ease));
  slide_.setDuration(durationMs(Curve::ease));
  connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    knob_ = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::toggled, this, [this](bool on) { follow(on); });
}

void OrbitSwitch::checkStateSet() {
  // Every change of the check, its signals blocked or not (a setting changed elsewhere), is told
  // to a screen reader; the toggled signal alone would miss the quiet ones.
  if (isChecked() == told_) return;
  told_ = isChecked();
  QAccessible::State changed;
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void OrbitSwitch::follow(bool on) {
  slide_.stop();
  const double target = on ? 1.0 : 0.0;
  if (reducedMotion() || !isVisible()) {
    knob_ = target;
    update();
    return;
  }
  slide_.setStartValue(knob_);
  slide_.setEndValue(target);
  slide_.start();
}

bool OrbitSwitch::hitButton(const QPoint& pos) const { return capsule(QRectF(0, 0, 38, 22)).contains(pos); }

void OrbitSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, 0, 38, 22);
  if (isChecked()) {
    QLinearGradient g(track.topLeft(), track.topRight());
    g.setColorAt(0, Orbit::glowTop.color());
    g.setColorAt(1, Orbit::glowBottom.color());
    p.fillPath(capsule(track), g);
  } else {
    p.fillPath(capsule(track), Margin::line.color());
  }
  const QRectF knob(2 + knob_ * (38 - 22), 2, 18, 18);
  p.setPen(Qt::NoPen);
  // A soft shadow: black at 25 %, one pixel down.
  p.setBrush(QColor(0, 0, 0, 64));
  p.drawEllipse(knob.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
  // On a dark look the card colour is as dark as the empty track: the knob of a switch that is
  // off would vanish into it, so it takes the faint ink there.
  const bool darkOff = !isChecked() && appearance() == Appearance::dark;
  p.setBrush(darkOff ? Margin::ink3.color() : Margin::card.color());
  p.drawEllipse(knob);
  if (showsFocusRing(*this)) paintFocusRing(p, track, 11);
}

}  // namespace orvak::look
