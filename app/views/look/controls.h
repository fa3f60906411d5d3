// The two controls of the shared look: the capsule push button and the switch.
#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QVariantAnimation>
#include <vector>

#include "app/views/look/motion.h"

namespace orvak::look {

// A capsule button: primary ones are filled with ink and carry the sheen while enabled, which
// sweeps across once when the button appears and when the pointer comes over it; secondary ones
// are a pale card with a hairline border.
class MarginButton : public QAbstractButton {
 public:
  // Every capsule button's height; the stock fields beside them take it too.
  static constexpr int kHeight = 30;

  MarginButton(const QString& text, bool primary, QWidget* parent = nullptr);
  bool primary() const { return primary_; }
  // A symbol of our set drawn before the text ("play-solid"), in the text's colour; empty for none.
  void setSymbol(const QString& name);
  const QString& symbol() const { return symbol_; }
  // The whole button's opacity: 0.38 disabled, 0.75 pressed, else 1.
  static double opacity(bool enabled, bool pressed);
  // The sheen runs only on an enabled primary button.
  bool showsSheen() const { return primary_ && isEnabled(); }
  FrameTicker& ticker() { return ticker_; }
  QSize sizeHint() const override;
  // The time the sheen is drawn at (shineOffset): mid-sweep while one runs, else resting.
  double sheenTime() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void changeEvent(QEvent* event) override;

 private:
  bool primary_;
  QString symbol_;
  FrameTicker ticker_;
};

// An on/off switch drawn as a 38 x 22 track with a knob; one accessible element, a check box
// checked while the switch is on. Its name is the setting it stands for: the row it sits in
// gives it one (settings::MRow), else set it.
class OrbitSwitch : public QAbstractButton {
 public:
  explicit OrbitSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {38, 22}; }
  // Where the knob stands, 0 off to 1 on; moves with the ease curve unless motion is reduced.
  double knob() const { return knob_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool hitButton(const QPoint& pos) const override;
  void checkStateSet() override;

 private:
  void follow(bool on);
  double knob_ = 0;
  bool told_ = false;  // the check last told to accessibility
  QVariantAnimation slide_;
};

// Makes OrbitSwitch report itself to accessibility as a check box with its state, and the
// buttons given a choice role as that role. Called once by whoever makes the application object
// (the views install it on first use too).
void installLookAccessibility();

// A checkable button of ours that stands for one choice among several reports itself as `role`
// (a page tab of the sidebar, a radio button for a voice or a speed) rather than as a check box:
// checked, and selected, while it is the one chosen; pressing it chooses it. Call before the
// button is first shown.
void setChoiceRole(QAbstractButton& button, QAccessible::Role role);

// Names a drop-down list for screen readers by what it chooses ("Keep listened pages"): Qt's own
// reports a drop-down list on Linux by its current value alone. The value stays its value, its
// list its child, and its actions open the list.
void nameComboBox(QComboBox& combo, const QString& name);

// Cards that stand for one choice among their siblings, kept as a radio group: checkable and
// exclusive among themselves (the arrow keys move the focus and the choice between them, as in a
// group of radio buttons), reported as radio buttons.
void makeRadioCard(QAbstractButton& card);
// Checks or unchecks a radio card whatever its siblings hold: with none chosen (a stored value
// outside the choices) every card is unchecked.
void setRadioCardChecked(QAbstractButton& card, bool checked);
// One Tab stop for the whole group, at the chosen card (the first enabled one while none is):
// Tab moves past the group and the arrows move inside it.
void keepOneTabStop(const std::vector<QAbstractButton*>& group);

}  // namespace orvak::look
