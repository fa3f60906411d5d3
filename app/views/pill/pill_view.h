// The pill drawn from its model: the capsule with its glyph, texts, offer button and hover
// controls, or the notice card, inside a transparent margin. One custom-painted widget; the
// layout function places everything for painting and hit-testing alike.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/curves.h"
#include "app/pill/pill_model.h"
#include "app/views/look/ax_role.h"
#include "app/views/pill/pill_layout.h"

namespace orvak::views::pill {

class PillView : public QWidget {
 public:
  explicit PillView(PillModel& model, QWidget* parent = nullptr);

  // Call after every change of the model, with the change's curve.
  void modelChanged(std::optional<Curve> curve);
  // The pointer entered or left the pill.
  std::function<void(bool inside)> onHover;
  // Called after every layout, once the view has its new size, and when the capsule has eased to
  // its laid-out size.
  std::function<void()> onLayout;
  // Draw soft shadows (a compositor runs) or not.
  void setShadows(bool on);

  const Layout& layout() const { return layout_; }
  // The capsule or card as drawn now, in the view's coordinates (centred in the view).
  QRectF currentBody() const;
  // Where the layout's origin stands in the view (centred).
  QPointF origin() const;
  // Pins the time every moving piece is drawn at and ends every transition: pictures and tests.
  void freeze(double t);
  bool moving() const { return frames_.isActive(); }
  // Brings every running transition to its end at once (time itself keeps running).
  void settle();

  // What a click at `pos` would press: a control, the offer, the notice button, or nothing.
  enum class Target { none, back, playPause, skip, speed, highlight, note, stop, offer, notice };
  Target targetAt(QPointF pos) const;
  // The buttons a screen reader is offered, in the order drawn: the notice's, or the offer and,
  // while the read has them, the controls (shown to the pointer on hover, always there for a
  // screen reader).
  std::vector<Target> targets() const;
  // A button's name as spoken ("Pause", "Speed 1.25×"), and where it is drawn in the view (the
  // capsule while it is not drawn).
  QString targetName(Target target) const;
  QRectF targetRect(Target target) const;
  // Presses a button as a click on it does.
  void press(Target target) { run(target); }

  // The keyboard, for a read's buttons that the pointer alone would reach: given to the pill (it
  // grabs the keyboard from the window in front, which keeps its focus), Tab and the arrows move
  // between the buttons, Space and Return press the one with the focus, and Escape hands the
  // keyboard back; H and N press Highlight This Sentence and Save a Note…. False when the pill has
  // no button to offer.
  bool takeKeyboard();
  void giveBackKeyboard();
  // The button with the keyboard's focus; none while the pill does not hold the keyboard.
  Target keyTarget() const { return keyTarget_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TextWidths measure() const;
  void relayout();
  void updateFrames();
  double now() const;
  void run(Target target);
  void paintCapsule(QPainter& p, const QRectF& body);
  void paintExtras(QPainter& p, const Layout& layout, const PillState& s, const std::optional<std::string>& offer,
                   const QVariantAnimation* offerIn, const QVariantAnimation* controlsIn);
  void paintCard(QPainter& p);
  void paintGlyph(QPainter& p, const QRectF& r);
  void paintButtonFill(QPainter& p, const QRectF& r, Target t);
  void paintShadow(QPainter& p, const QRectF& body, double radius);
  // Moves the keyboard's focus to `target` and tells a screen reader.
  void setKeyTarget(Target target);
  // Tells a screen reader what changed as it changes, wherever the focus is: a read's start, the
  // play button's new name while it has the keyboard's focus, a highlight or note kept, a warning.
  void announce(const PillState& was);

  PillModel& model_;
  Layout layout_;
  std::optional<QSizeF> reported_;  // the size last given to `model.onSize`
  std::int64_t serial_ = -1;
  bool hadNotice_ = false;
  bool hadOffer_ = false;
  bool hadControls_ = false;
  bool shadows_ = true;
  Target pressed_ = Target::none;
  std::vector<Target> targetsTold_;
  Target over_ = Target::none;
  Target keyTarget_ = Target::none;
  std::optional<double> frozen_;
  double pingStart_ = 0;   // seconds, on the view's clock
  double pulseStart_ = 0;
  QElapsedTimer clock_;
  QTimer frames_;          // at most 60 a second, only while something moves
  QVariantAnimation shown_;     // 0 out .. 1 in
  QVariantAnimation textFade_;  // the text block after a change of serial
  QVariantAnimation offerIn_;
  QVariantAnimation controlsIn_;
  // A change of the capsule's size: from `from_` (view coordinates) to the new body.
  QVariantAnimation morph_;
  QRectF from_;
  struct Leaving {
    Layout layout;
    PillState state;
    std::optional<std::string> offer;
  };
  std::optional<Leaving> leaving_;
  PillState leavingState_;  // the state and offer as last drawn, for what leaves next
  std::optional<std::string> leavingOffer_;
  struct ShadowKey {
    QSizeF size;
    double radius = 0;
    qreal dpr = 1;
    bool operator==(const ShadowKey&) const = default;
  };
  QImage shadow_;  // the last shadow drawn, and what it was drawn for
  std::optional<ShadowKey> shadowFor_;
  look::Announcer announcer_{*this};
  PillState toldState_;       // the state as last told
  bool readTold_ = false;     // this read's start was told
  bool pressedPlay_ = false;  // the play button was pressed from the keyboard; its new name is told
};

}  // namespace orvak::views::pill
