/*
 * Draws the pill, either a capsule or a notice card, and turns pointer and keyboard input into the
 * model's actions. Each model change goes through modelChanged, which starts the needed
 * animations: in/out, text fade, offer and controls slide-in, and the size morph. It then calls
 * relayout, which measures the texts with the view's fonts, passes them to layOut, reports a
 * changed size and tells screen readers when buttons come or go. Painting, hit-testing and the
 * focus ring all read the same Layout shifted by origin(). A 16 ms timer redraws only while bars,
 * a ping or a warning pulse move. The keyboard, once taken, walks the buttons in the order
 * targets() lists them.
 */
#include "app/views/pill/pill_view.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/menu/status_menu.h"
#include "app/views/look/appearance.h"
#include "app/views/look/curves.h"
#include "app/views/look/focus_ring.h"
#include "app/views/look/motion.h"
#include "app/views/look/painting.h"
#include "app/views/look/palette.h"
#include "app/views/look/qstring.h"
#include "app/views/look/symbols.h"
#include "app/views/look/text_styles.h"
#include "app/views/pill/pill_accessible.h"
#include "app/views/pill/pill_motion.h"

namespace orvak::views::pill {
namespace {

namespace Orbit = look::Orbit;

// measure() and the paint methods both take their fonts from these functions, so the measured
// widths match the drawn text; changing a font here changes both.
QFont stateFont() { return look::systemFont(14, QFont::Medium); }
QFont subFont() { return look::systemFont(14); }
QFont offerFont() { return look::systemFont(13.5, QFont::DemiBold); }
QFont progressFont() { return look::digitsFont(12); }
QFont speedFont() { return look::digitsFont(12, QFont::DemiBold); }
QFont noticeSubFont() { return look::systemFont(12.5); }
QFont noticeTitleFont() { return look::systemFont(13, QFont::DemiBold); }

// Used only on the notice card: kEmber for the warning disc and its ring, kMarkInk for the warning
// symbol, kNoticeInk for the button's icon and title.
const QColor kEmber(196, 85, 62);
const QColor kMarkInk(255, 247, 234);
const QColor kNoticeInk(23, 19, 14);
const QString kMiddleDot = QStringLiteral("·");

using look::qs;

QColor withAlpha(QColor c, double a) {
  c.setAlphaF(float(c.alphaF() * a));
  return c;
}

// A soft shadow of a rounded shape: black at 42 %, blur 18, 14 down, made by blurring the
// shape's alpha three times with a box (close to a Gaussian).
QImage shadowImage(QSizeF body, double radius, qreal dpr) {
  // Room for the blur to spread past the shape. paintShadow draws the image 20 up and 20 left to
  // undo this pad, so the two numbers must change together.
  const int pad = 20;
  // The size is in device pixels. A 200 x 40 body at dpr 2 gives (240 x 80) * 2 = 480 x 160.
  const QSize size((QSizeF(body.width() + 2 * pad, body.height() + 2 * pad) * dpr).toSize());
  QImage img(size, QImage::Format_Alpha8);
  img.fill(0);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.setPen(Qt::NoPen);
    // 0.42 * 255 truncates to alpha 107.
    p.setBrush(QColor(0, 0, 0, int(0.42 * 255)));
    p.drawRoundedRect(QRectF(pad, pad, body.width(), body.height()), radius, radius);
  }
  // The box radius is scaled to device pixels: 6 at dpr 1 (a 13-pixel box), 12 at dpr 2. The floor
  // of 1 keeps a 3-pixel box at very small ratios.
  const int r = std::max(1, int(std::lround(6 * dpr)));  // three passes of 6: about blur 18
  const int w = img.width(), h = img.height();
  // Holds a copy of the row or column being blurred, because each pixel is written back in place
  // while later sums still need the unblurred values. It is sized to the longer side so it serves
  // both passes.
  std::vector<int> line(std::max(w, h));
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      uchar* row = img.scanLine(y);
      for (int x = 0; x < w; ++x) line[x] = row[x];
      int sum = 0;
      // The first window spans [-r, r] around x = 0. Pixels outside the image count as zero, so
      // the edges fade toward transparent.
      for (int x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? line[x] : 0;
      for (int x = 0; x < w; ++x) {
        // Writes the window's average, then slides the window one pixel right by adding line[x + r
        // + 1] and dropping line[x - r]. The cost per row does not depend on r.
        row[x] = uchar(sum / (2 * r + 1));
        const int out = x - r, in = x + r + 1;
        sum += (in < w ? line[in] : 0) - (out >= 0 ? line[out] : 0);
      }
    }
    // The same running box, this time down each column.
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) line[y] = img.scanLine(y)[x];
      int sum = 0;
      for (int y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? line[y] : 0;
      for (int y = 0; y < h; ++y) {
        img.scanLine(y)[x] = uchar(sum / (2 * r + 1));
        const int out = y - r, in = y + r + 1;
        sum += (in < h ? line[in] : 0) - (out >= 0 ? line[out] : 0);
      }
    }
  }
  // Turns the alpha mask into premultiplied black. With zero colour channels, qRgba(0, 0, 0, a) is
  // already a valid premultiplied pixel.
  QImage argb(size, QImage::Format_ARGB32_Premultiplied);
  argb.fill(Qt::transparent);
  for (int y = 0; y < h; ++y) {
    const uchar* a = img.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(argb.scanLine(y));
    for (int x = 0; x < w; ++x) out[x] = qRgba(0, 0, 0, a[x]);
  }
  // With the ratio set, drawImage places the image at its logical size.
  argb.setDevicePixelRatio(dpr);
  return argb;
}

}  // namespace

PillView::PillView(PillModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  installPillAccessibility();
  setMouseTracking(true);
  // The margin around the capsule or card stays see-through.
  setAttribute(Qt::WA_TranslucentBackground);
  // The view never takes focus through the focus chain; takeKeyboard grabs the keyboard
  // explicitly.
  setFocusPolicy(Qt::NoFocus);
  // now() counts seconds from here unless the view is frozen.
  clock_.start();
  frames_.setInterval(16);  // at most 60 frames a second
  // Each tick repaints, then asks updateFrames whether anything still moves, so the timer stops
  // itself once the motion ends.
  connect(&frames_, &QTimer::timeout, this, [this] {
    update();
    updateFrames();
  });
  // All five animations run from 0 to 1 and repaint on every value.
  for (QVariantAnimation* a : {&shown_, &textFade_, &offerIn_, &controlsIn_, &morph_}) {
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
  // shown_ rests at the model's current visibility. modelChanged compares against its end value,
  // so it animates only when visibility flips.
  shown_.setStartValue(model_.shown() ? 1.0 : 0.0);
  shown_.setEndValue(model_.shown() ? 1.0 : 0.0);
  // shown_ is left out here because modelChanged gives it the curve of each change.
  for (QVariantAnimation* a : {&textFade_, &offerIn_, &controlsIn_, &morph_}) {
    a->setEasingCurve(look::easing(Curve::ease));
    a->setDuration(look::durationMs(Curve::ease));
  }
  // The window's shape follows the capsule to its laid-out size.
  connect(&morph_, &QVariantAnimation::finished, this, [this] {
    if (onLayout) {
      onLayout();
    }
  });
  // Run once here so layout_, the size and the accessible name exist before the first paint.
  relayout();
}

QPointF PillView::origin() const {
  // The layout is centred in the widget and floored to whole pixels. A 300-wide widget holding a
  // 251-wide layout gets x = floor(24.5) = 24. targetAt subtracts this same offset.
  return {std::floor((width() - layout_.size.width()) / 2), std::floor((height() - layout_.size.height()) / 2)};
}

QRectF PillView::currentBody() const {
  const QRectF target = layout_.body.translated(origin());
  // The notice card never morphs, and with no morph running the body is simply the laid-out one.
  if (morph_.state() != QAbstractAnimation::Running || model_.notice()) {
    return target;
  }
  // Interpolates from from_, captured before relayout, to the target. From 200 wide to 300 at v =
  // 0.5 gives 250, centred on the target's centre.
  const double v = morph_.currentValue().toDouble();
  // The body keeps its centre and eases its width, as the panel it sits in stays centred.
  const double w = from_.width() + (target.width() - from_.width()) * v;
  const double h = from_.height() + (target.height() - from_.height()) * v;
  return {target.center().x() - w / 2, target.center().y() - h / 2, w, h};
}

// Seconds. A frozen view always returns the time it was frozen at.
double PillView::now() const { return frozen_ ? *frozen_ : double(clock_.nsecsElapsed()) / 1e9; }

void PillView::setShadows(bool on) {
  shadows_ = on;
  update();
}

// Used for still pictures: every animation stops and shown_ rests on the model's visibility.
void PillView::freeze(double t) {
  frozen_ = t;
  for (QVariantAnimation* a : {&shown_, &textFade_, &offerIn_, &controlsIn_, &morph_}) {
    a->stop();
  }
  shown_.setStartValue(model_.shown() ? 1.0 : 0.0);
  shown_.setEndValue(model_.shown() ? 1.0 : 0.0);
  // Pings and pulses show their resting frame.
  pingStart_ = t - 10;
  pulseStart_ = t - 10;
  // With frozen_ set, updateFrames finds nothing moving and stops the timer.
  updateFrames();
  update();
}

// Jumps each running animation to its end so the next paint shows its final frame. Animations that
// are not running are left as they are.
void PillView::settle() {
  for (QVariantAnimation* a : {&shown_, &textFade_, &offerIn_, &controlsIn_, &morph_}) {
    if (a->state() == QAbstractAnimation::Running) {
      a->setCurrentTime(a->totalDuration());
    }
  }
  update();
}

TextWidths PillView::measure() const {
  const auto& s = model_.state();
  TextWidths w;
  const QFontMetricsF state(stateFont()), sub(subFont());
  w.state = state.horizontalAdvance(qs(s.state));
  // Reading and paused share their sizing rules, both for the state word and for the count below.
  const bool read = s.kind == PillState::Kind::reading || s.kind == PillState::Kind::paused;
  if (read) {
    // Playing and paused take the same room, and the count the room of its last sentence: the
    // controls stay under the pointer as pause turns to play and the count goes on.
    w.state = std::max({w.state, state.horizontalAdvance(kReadingWord), state.horizontalAdvance(kPausedWord)});
  }
  w.dot = sub.horizontalAdvance(kMiddleDot);
  // Measures the sub as shownSub cuts it, which is exactly what paintCapsule draws.
  w.sub = sub.horizontalAdvance(qs(shownSub(s.sub)));
  // One line is as tall as the taller of the two fonts.
  w.lineHeight = std::max(state.height(), sub.height());
  if (model_.offer()) {
    w.offer = QFontMetricsF(offerFont()).horizontalAdvance(qs(*model_.offer()));
  }
  w.progress = QFontMetricsF(progressFont()).horizontalAdvance(qs(s.progress));
  // For a read with a "done / total" count, the count "128 / 128" is measured too when the
  // progress reads "3 / 128", and the wider of the two is kept.
  if (const auto slash = s.progress.find(" / "); read && slash != std::string::npos) {
    const std::string total = s.progress.substr(slash + 3);
    w.progress = std::max(w.progress, QFontMetricsF(progressFont()).horizontalAdvance(qs(total + " / " + total)));
  }
  w.speed = QFontMetricsF(speedFont()).horizontalAdvance(qs(StatusMenu::speed(s.speed)));
  // The card measures the full sub, not the cut one, with its own sub and title fonts.
  if (const auto& n = model_.notice()) {
    const QFontMetricsF nsub(noticeSubFont());
    w.noticeState = state.horizontalAdvance(qs(s.state));
    w.noticeSub = nsub.horizontalAdvance(qs(s.sub));
    w.noticeTitle = QFontMetricsF(noticeTitleFont()).horizontalAdvance(qs(n->title));
    w.noticeStateHeight = state.height();
    w.noticeSubHeight = nsub.height();
  }
  return w;
}

void PillView::relayout() {
  // The input is built from the model's current flags. The layout is replaced in full on every
  // call.
  const LayoutInput in{model_.state(), model_.controls(), model_.hover(), model_.offer().has_value(),
                       model_.notice().has_value()};
  layout_ = layOut(in, measure());
  // Standing alone (pictures, tests) the view takes its size; in the pill's window it fills the
  // window, which the controller sizes, and draws centred in it.
  const QSize size(int(std::ceil(layout_.size.width())), int(std::ceil(layout_.size.height())));
  // Only a parentless view resizes itself. Inside the pill's window, the controller sizes the
  // widget.
  if (parentWidget() == nullptr && size != this->size()) {
    resize(size);
  }
  setAccessibleName(qs(views::pill::accessibleName(model_.state())));
  // The button list is compared with the one last told, so a reorder event goes out only when it
  // differs.
  if (const auto now = targets(); now != targetsTold_) {
    // The buttons a screen reader sees came or went.
    targetsTold_ = now;
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
  }
  // onLayout runs on every relayout as well as at the end of a morph.
  if (onLayout) {
    onLayout();
  }
  // Reported only when it changes: each report restarts the controller's pending shrink, so a
  // stream of same-size changes (a counter ticking) would otherwise keep a pill from narrowing.
  if (model_.onSize && layout_.size != reported_) {
    reported_ = layout_.size;
    model_.onSize(layout_.size.width(), layout_.size.height());
  }
}

void PillView::modelChanged(std::optional<Curve> curve) {
  const auto& s = model_.state();
  // A change without a curve, or any change to a frozen view, jumps instead of animating.
  const bool animate = curve.has_value() && !frozen_;
  // In and out with the curve of the change that moved `shown`.
  const double target = model_.shown() ? 1.0 : 0.0;
  if (shown_.endValue().toDouble() != target) {
    // Starts from the current value when there is one, else from the opposite end: coming in
    // starts at 0, going out at 1.
    const double from = shown_.currentValue().isValid() ? shown_.currentValue().toDouble() : 1.0 - target;
    shown_.stop();
    shown_.setStartValue(from);
    shown_.setEndValue(target);
    if (animate) {
      shown_.setEasingCurve(look::easing(*curve));
      shown_.setDuration(look::durationMs(*curve));
      shown_.start();
    } else {
      // A zero-length run still moves the animation to the target, so its end value records the
      // new visibility for the next comparison.
      shown_.setDuration(0);
      shown_.start();
    }
    if (target == 1.0) {
      // Each appearance restarts the warning pulse.
      pulseStart_ = now();
    }
  }
  // A new serial means new text. It restarts the ping and fades the text in.
  if (s.serial != serial_) {
    serial_ = s.serial;
    pingStart_ = now();
    if (animate) {
      textFade_.stop();
      textFade_.start();
    }
  }
  // The offer counts only alongside the controls. The controls count only under hover.
  const bool offer = model_.offer() && model_.controls();
  const bool controls = model_.controls() && model_.hover();
  // The slide-ins start only when their part newly appears.
  if (offer && !hadOffer_ && animate) {
    offerIn_.stop();
    offerIn_.start();
  }
  if (controls && !hadControls_ && animate) {
    controlsIn_.stop();
    controlsIn_.start();
  }
  if (model_.notice() && !hadNotice_) {
    pulseStart_ = now();
  }
  // The body as drawn now and the old layout are kept before relayout replaces layout_. The morph
  // starts from the first; the leaving parts are drawn with the second.
  const QRectF before = currentBody();
  const Layout previous = layout_;
  // True when the offer or the controls just went away.
  const bool lostExtras = (hadOffer_ && !offer) || (hadControls_ && !controls);
  hadOffer_ = offer;
  hadControls_ = controls;
  const bool wasCard = hadNotice_;
  hadNotice_ = model_.notice().has_value();
  relayout();
  // The button with the keyboard's focus may have gone (the read ended, a notice came). A flash
  // ("Highlighted") takes the buttons away for a moment only: the keyboard stays with the pill,
  // its focus where it was, so that H then N, or Space after a flash, still reach the read.
  if (keyTarget_ != Target::none) {
    const auto offered = targets();
    if (!model_.shown()) {
      giveBackKeyboard();
    } else if (!offered.empty() && std::find(offered.begin(), offered.end(), keyTarget_) == offered.end()) {
      setKeyTarget(offered.front());
    }
  }
  // A visible capsule changing size eases to it; what left it fades out meanwhile.
  if (animate && curve == Curve::ease && !wasCard && !hadNotice_ && before.size() != layout_.body.size()) {
    from_ = before;
    leaving_.reset();
    // Leaving parts are kept only when something was lost, so a capsule that grows paints no
    // ghosts.
    if (lostExtras) {
      // leavingState_ and leavingOffer_ still hold the previous call's values, which the old
      // layout was drawn with.
      leaving_ = Leaving{previous, leavingState_, leavingOffer_};
    }
    morph_.stop();
    morph_.start();
  }
  leavingState_ = s;
  leavingOffer_ = model_.offer();
  // Compares with the state told on the previous call, then records the current one.
  announce(toldState_);
  toldState_ = s;
  updateFrames();
  update();
}

void PillView::announce(const PillState& was) {
  using Kind = PillState::Kind;
  const PillState& s = model_.state();
  const auto isRead = [](Kind k) { return k == Kind::reading || k == Kind::paused; };
  // A read starts once between the pill coming and going: flashes over it ("Highlighted") and a
  // pause are no new start.
  if (!model_.shown() || s.kind == Kind::working || s.kind == Kind::finished) readTold_ = false;
  if (!model_.shown()) return;
  const bool playToggled = pressedPlay_ && isRead(was.kind) && isRead(s.kind) &&
                           (was.kind == Kind::paused) != (s.kind == Kind::paused);
  // Only one thing is said per change: the start of a read first, then the user's own play toggle,
  // then a saved or warn state with a new serial.
  if (s.kind == Kind::reading && !readTold_) {
    readTold_ = true;
    announcer_.say(qs(pill::accessibleName(s)));
  } else if (playToggled) {
    // What a reader says when the focused button's name changes; Qt 6.4 tells it without the
    // new name, which Orca 43 then drops. Only the user's own press: a command holds the read
    // for a moment too, which is no news.
    pressedPlay_ = false;
    announcer_.say(targetName(Target::playPause));
  } else if (s.serial != was.serial && (s.kind == Kind::saved || s.kind == Kind::warn)) {
    announcer_.say(qs(pill::accessibleName(s)));
  }
}

void PillView::updateFrames() {
  const double t = now();
  const bool reduced = look::reducedMotion();
  bool moves = false;
  // A frozen or hidden view never runs the timer.
  if (!frozen_ && isVisible()) {
    const auto g = glyphFor(model_.state().kind);
    // Bars move only when their glyph has a period and reduced motion is off. A ping lasts 0.7 s
    // from its start. A warning pulse on a notice lasts 2.2 s.
    const bool bars = !model_.notice() && g.kind == GlyphKind::bars && g.period && !reduced;
    const bool ping = !model_.notice() && g.kind == GlyphKind::pingOrb && t - pingStart_ < 0.7;
    const bool pulse = model_.notice() && model_.state().kind == PillState::Kind::warn && !reduced &&
                       t - pulseStart_ < 2.2;
    moves = bars || ping || pulse;
  }
  // An active timer is not restarted, which would reset its interval.
  if (moves && !frames_.isActive()) {
    frames_.start();
  } else if (!moves) {
    frames_.stop();
  }
}

PillView::Target PillView::targetAt(QPointF pos) const {
  // Converts widget coordinates to layout coordinates.
  pos -= origin();
  if (layout_.noticeButton && layout_.noticeButton->contains(pos)) {
    return Target::notice;
  }
  if (layout_.offerButton && layout_.offerButton->contains(pos)) {
    return Target::offer;
  }
  // Must follow the Control enum order, since layout_.controls is indexed by Control.
  constexpr Target order[kControlCount] = {Target::back,      Target::playPause, Target::skip, Target::speed,
                                           Target::highlight, Target::note,      Target::stop};
  for (int i = 0; i < kControlCount; ++i) {
    if (layout_.controls[i] && layout_.controls[i]->contains(pos)) {
      return order[i];
    }
  }
  return Target::none;
}

void PillView::run(Target target) {
  if (target == Target::notice) {
    if (const auto& n = model_.notice(); n && n->run) {
      // The action is copied before it runs, so the call does not rely on the notice staying in
      // the model.
      const auto action = n->run;  // the card goes away while the action runs
      action();
    }
    return;
  }
  // With no actions set, every capsule button does nothing.
  if (!model_.actions) {
    return;
  }
  const auto& a = *model_.actions;
  const std::function<void()>* call = nullptr;
  switch (target) {
    case Target::back: call = &a.back; break;
    case Target::playPause:
      call = &a.playPause;
      // True only when the keyboard's target is playPause, so announce voices the new button name
      // only for a press made from the keyboard.
      pressedPlay_ = keyTarget_ == Target::playPause;
      break;
    case Target::skip: call = &a.skip; break;
    case Target::speed: call = &a.speed; break;
    case Target::highlight: call = &a.highlight; break;
    case Target::note:
      call = &a.note;
      giveBackKeyboard();  // the note's window takes the keyboard, which a grab would keep
      break;
    case Target::stop: call = &a.stop; break;
    case Target::offer: call = &a.readFromHere; break;
    default: break;
  }
  if (call != nullptr && *call) {
    // The copy is what gets called, so it keeps working even if the call replaces model_.actions.
    const auto action = *call;
    action();
  }
}

void PillView::mousePressEvent(QMouseEvent* e) {
  // The target under the press is recorded and drawn pressed.
  pressed_ = targetAt(e->position());
  update();
}

void PillView::mouseReleaseEvent(QMouseEvent* e) {
  // pressed_ is cleared before the action runs, so the pressed fill is gone on the next paint.
  const Target pressed = std::exchange(pressed_, Target::none);
  update();
  // Runs only when released over the same target. Dragging off a button cancels it.
  if (pressed != Target::none && targetAt(e->position()) == pressed) {
    run(pressed);
  }
}

void PillView::mouseMoveEvent(QMouseEvent* e) {
  const Target over = targetAt(e->position());
  // Repaints only when the pointed-at target changes.
  if (over != over_) {
    over_ = over;
    update();
  }
}

void PillView::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  if (onHover) {
    onHover(true);
  }
}

void PillView::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  over_ = Target::none;
  if (onHover) {
    onHover(false);
  }
}

bool PillView::takeKeyboard() {
  // Already holding the keyboard counts as success.
  if (keyTarget_ != Target::none) return true;
  // The buttons a hover brings out come for the keyboard too.
  if (onHover) onHover(true);
  // With nothing to offer, or a hidden view, the borrowed hover is withdrawn unless the pointer
  // really is over the pill, and false is returned.
  const auto offered = targets();
  if (offered.empty() || !isVisible()) {
    if (onHover && !underMouse()) onHover(false);
    return false;
  }
  grabKeyboard();
  const bool control = std::find(offered.begin(), offered.end(), Target::playPause) != offered.end();
  // Starts on playPause when it is offered, else on the first button.
  setKeyTarget(control ? Target::playPause : offered.front());
  return true;
}

void PillView::giveBackKeyboard() {
  // Does nothing without a key target. Otherwise it releases the grab, clears the focus ring and
  // ends a hover the pointer is not really giving.
  if (keyTarget_ == Target::none) return;
  releaseKeyboard();
  keyTarget_ = Target::none;
  update();
  if (onHover && !underMouse()) onHover(false);
}

void PillView::setKeyTarget(Target target) {
  keyTarget_ = target;
  update();
  const auto offered = targets();
  // The button's position in targets() is used as its accessible child index.
  const auto at = std::find(offered.begin(), offered.end(), target);
  QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(this);
  // No focus event is sent when the target is not offered, the view has no accessible interface,
  // or accessibility is off.
  if (at == offered.end() || pill == nullptr || !QAccessible::isActive()) return;
  if (QAccessibleInterface* button = pill->child(int(at - offered.begin()))) {
    QAccessibleEvent focused(button, QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
  }
}

void PillView::keyPressEvent(QKeyEvent* e) {
  // Without a key target, keys go to the default handling.
  if (keyTarget_ == Target::none) {
    QWidget::keyPressEvent(e);
    return;
  }
  const auto offered = targets();
  const auto at = std::find(offered.begin(), offered.end(), keyTarget_);
  // A target no longer offered counts as index 0.
  const int index = at == offered.end() ? 0 : int(at - offered.begin());
  const int count = int(offered.size());
  switch (e->key()) {
    case Qt::Key_Escape:
      giveBackKeyboard();
      break;
    case Qt::Key_Tab:
    case Qt::Key_Right:
    case Qt::Key_Down:
      // Wraps around: with 8 buttons, index 7 moves to (7 + 1) % 8 = 0.
      if (count > 0) setKeyTarget(offered[std::size_t((index + 1) % count)]);
      break;
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Adding count before subtracting keeps the result non-negative: index 0 of 8 goes to (0 + 8
      // - 1) % 8 = 7.
      if (count > 0) setKeyTarget(offered[std::size_t((index + count - 1) % count)]);
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      run(keyTarget_);
      break;
    // Straight to the sentence's keeping, from whichever button has the focus. A flash
    // ("Highlighted") hides the buttons for a moment, not the read under it: H then N keeps both.
    case Qt::Key_H:
    case Qt::Key_N:
      if (const Target t = e->key() == Qt::Key_H ? Target::highlight : Target::note;
          std::find(offered.begin(), offered.end(), t) != offered.end() || (offered.empty() && model_.actions)) {
        run(t);
      }
      break;
    default:
      break;
  }
  // Every key is accepted while the keyboard is held, so none reach other handlers.
  e->accept();
}

std::vector<PillView::Target> PillView::targets() const {
  // A notice card offers only its own button.
  if (model_.notice()) return {Target::notice};
  std::vector<Target> out;
  // The offer comes first, then the seven controls in drawn order. This order is the Tab order and
  // the accessible children's order.
  if (model_.offer() && model_.controls()) out.push_back(Target::offer);
  if (model_.controls()) {
    for (const Target t : {Target::back, Target::playPause, Target::skip, Target::speed, Target::highlight, Target::note,
                           Target::stop}) {
      out.push_back(t);
    }
  }
  return out;
}

QString PillView::targetName(Target target) const {
  // The play/pause name follows the state: "Resume" while paused, else "Pause".
  const bool paused = model_.state().kind == PillState::Kind::paused;
  switch (target) {
    case Target::back: return "Back a sentence";
    case Target::playPause: return paused ? "Resume" : "Pause";
    case Target::skip: return "Skip a sentence";
    case Target::speed: return "Speed " + qs(StatusMenu::speed(model_.state().speed));
    case Target::highlight: return "Highlight This Sentence";
    case Target::note: return QString::fromUtf8("Save a Note\u2026");
    case Target::stop: return "Stop";
    case Target::offer: return qs(model_.offer().value_or("Read from here"));
    case Target::notice: return model_.notice() ? qs(model_.notice()->title) : QString();
    case Target::none: break;
  }
  return {};
}

QRectF PillView::targetRect(Target target) const {
  std::optional<QRectF> r;
  switch (target) {
    case Target::back: r = layout_.controls[int(Control::back)]; break;
    case Target::playPause: r = layout_.controls[int(Control::playPause)]; break;
    case Target::skip: r = layout_.controls[int(Control::skip)]; break;
    case Target::speed: r = layout_.controls[int(Control::speed)]; break;
    case Target::highlight: r = layout_.controls[int(Control::highlight)]; break;
    case Target::note: r = layout_.controls[int(Control::note)]; break;
    case Target::stop: r = layout_.controls[int(Control::stop)]; break;
    case Target::offer: r = layout_.offerButton; break;
    case Target::notice: r = layout_.noticeButton; break;
    case Target::none: break;
  }
  // A target without a rect falls back to the whole body. The result is in widget coordinates.
  return r.value_or(layout_.body).translated(origin());
}

bool PillView::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const Target target = targetAt(help->pos());
    // The offer and speed buttons get their own tips; every other target shows its name.
    const QString tip = target == Target::offer ? QString("Read from what's on screen now")
                        : target == Target::speed ? QString("Speed")
                                                  : targetName(target);
    // The notice button and empty space get no tip. Returning true keeps the base class from
    // showing one of its own.
    if (target == Target::notice || tip.isEmpty()) {
      QToolTip::hideText();
      e->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  if (e->type() == QEvent::Show || e->type() == QEvent::Hide) {
    // updateFrames checks isVisible, so showing and hiding start or stop the timer.
    updateFrames();
  }
  return QWidget::event(e);
}

// ---- Painting ----

void PillView::paintShadow(QPainter& p, const QRectF& body, double radius) {
  // With shadows off, nothing is drawn and no image is built.
  if (!shadows_) {
    return;
  }
  // Blurring is the costly part of a frame; the bars redraw often with the same body.
  const qreal dpr = p.device()->devicePixelRatioF();
  // The cache key has no position, since the image is drawn relative to the body. A moving body
  // reuses it; a new size, radius or ratio rebuilds it.
  const ShadowKey key{body.size(), radius, dpr};
  if (shadow_.isNull() || shadowFor_ != key) {
    shadow_ = shadowImage(body.size(), radius, dpr);
    shadowFor_ = key;
  }
  // -20 undoes the pad from shadowImage; +14 drops the shadow below the shape.
  p.drawImage(body.topLeft() + QPointF(-20, -20 + 14), shadow_);
}

void PillView::paintButtonFill(QPainter& p, const QRectF& r, Target t) {
  // A press (0.18) outranks hover (0.1). The fill has fully rounded ends.
  const double alpha = pressed_ == t ? 0.18 : over_ == t ? 0.1 : 0.0;
  if (alpha > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Orbit::ink.color(), alpha));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  }
}

void PillView::paintGlyph(QPainter& p, const QRectF& r) {
  const auto g = glyphFor(model_.state().kind);
  if (g.kind == GlyphKind::bars) {
    const bool reduced = look::reducedMotion();
    // Bars run on look::wallSeconds() unless frozen, while the ping below uses the view's own
    // clock.
    const double t = frozen_ ? *frozen_ : look::wallSeconds();
    // Four bars 3 wide with three 2.5 gaps make 19.5, centred in the glyph rect.
    const double total = 4 * 3 + 3 * 2.5;
    double x = r.center().x() - total / 2;
    for (int i = 0; i < 4; ++i) {
      const double h = vuBarHeight(i, t, g.period, reduced);
      const QRectF bar(x, r.center().y() - h / 2, 3, h);
      if (g.tinted) {
        p.setBrush(Orbit::ink.color());
      } else {
        QLinearGradient grad(bar.topLeft(), bar.bottomLeft());
        grad.setColorAt(0, Orbit::barTop.color());
        grad.setColorAt(1, Orbit::barBottom.color());
        p.setBrush(grad);
      }
      p.setPen(Qt::NoPen);
      p.drawRoundedRect(bar, 1.5, 1.5);
      x += 3 + 2.5;
    }
    return;
  }
  // The orb: 14 x 14, lit from (0.32, 0.3), radius 9.
  const QRectF orb(r.center().x() - 7, r.center().y() - 7, 14, 14);
  // The warn orb passes 0.2 here, where other orbs pass 1.0.
  look::paintSmallOrb(p, orb.center(), g.kind == GlyphKind::warnOrb ? 0.2 : 1.0);
  if (g.kind == GlyphKind::pingOrb) {
    // The ring's scale and opacity come from the time since the ping started. It is drawn only
    // while visible, around the orb's 7 radius.
    const Ring ring = orbPing(now() - pingStart_);
    if (ring.opacity > 0) {
      p.save();
      p.setOpacity(p.opacity() * ring.opacity);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(Orbit::glowTop.color(), 1.5));
      p.drawEllipse(orb.center(), 7 * ring.scale, 7 * ring.scale);
      p.restore();
    }
  }
}

void PillView::paintCapsule(QPainter& p, const QRectF& body) {
  // A radius of half the height makes both ends semicircles.
  const double radius = body.height() / 2;
  paintShadow(p, body, radius);
  p.setPen(Qt::NoPen);
  p.setBrush(Orbit::pill.color());
  p.drawRoundedRect(body, radius, radius);

  // The items keep their places from the body's leading edge while the body eases to its size.
  p.save();
  // During a morph with the body's left edge at 40 and the layout's at 10, every item shifts 30
  // right.
  p.translate(body.left() - layout_.body.left(), body.center().y() - layout_.body.center().y());

  paintGlyph(p, layout_.glyph);

  const auto& s = model_.state();
  const QColor ink = Orbit::ink.color();
  const QColor ink2 = Orbit::ink2.color();
  {
    p.save();
    if (textFade_.state() == QAbstractAnimation::Running) {
      p.setOpacity(p.opacity() * textFade_.currentValue().toDouble());
    }
    const QFontMetricsF sm(stateFont());
    // Puts the midpoint between ascent and descent on the text block's centre, so the state and
    // the sub share one baseline.
    const double baseline = layout_.text.center().y() + (sm.ascent() - sm.descent()) / 2;
    p.setFont(stateFont());
    p.setPen(ink);
    const QString state = qs(s.state);
    p.drawText(QPointF(layout_.text.left(), baseline), state);
    if (!s.sub.empty()) {
      const QFontMetricsF subm(subFont());
      // The dot sits 6 after the state and the sub 6 after the dot.
      double x = layout_.text.left() + sm.horizontalAdvance(state) + 6;
      p.setFont(subFont());
      p.setPen(ink2);
      p.drawText(QPointF(x, baseline), kMiddleDot);
      x += subm.horizontalAdvance(kMiddleDot) + 6;
      p.drawText(QPointF(x, baseline), qs(shownSub(s.sub)));
    }
    p.restore();
  }

  // The live animations are passed in, so newly shown parts slide in.
  paintExtras(p, layout_, s, model_.offer(), &offerIn_, &controlsIn_);
  p.restore();

  // What just left (the controls, the offer) fades and slides out, inside the easing capsule.
  if (leaving_ && morph_.state() == QAbstractAnimation::Running) {
    const double v = morph_.currentValue().toDouble();
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(body, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
    p.setOpacity(p.opacity() * (1 - v));
    p.translate(body.left() - leaving_->layout.body.left() + 8 * v,
                body.center().y() - leaving_->layout.body.center().y());
    paintExtras(p, leaving_->layout, leaving_->state, leaving_->offer, nullptr, nullptr);
    p.restore();
  }
}

void PillView::paintExtras(QPainter& p, const Layout& layout, const PillState& s,
                           const std::optional<std::string>& offer, const QVariantAnimation* offerIn,
                           const QVariantAnimation* controlsIn) {
  const QColor ink = Orbit::ink.color();
  const QColor ink2 = Orbit::ink2.color();
  // Scales opacity by v and shifts offset * (1 - v) right: offset 8 at v = 0.25 gives 6 px at 25
  // %. The caller's save/restore undoes both.
  auto slideIn = [&](const QVariantAnimation* a, double offset) {
    if (a != nullptr && a->state() == QAbstractAnimation::Running) {
      const double v = a->currentValue().toDouble();
      p.setOpacity(p.opacity() * v);
      p.translate(offset * (1 - v), 0);
    }
  };

  // Drawn only when both the button and its divider are laid out.
  if (layout.offerButton && layout.offerDivider) {
    p.save();
    slideIn(offerIn, 6);
    p.fillRect(*layout.offerDivider, withAlpha(ink2, 0.5));
    const QRectF b = *layout.offerButton;
    paintButtonFill(p, b, Target::offer);
    const QColor action = Orbit::action.color();
    look::paintSymbol(p, "download", QRectF(b.left() + 4, b.center().y() - 5.5, 11, 11), action);
    p.setFont(offerFont());
    p.setPen(action);
    // The title starts after a 4 inset, an 11 icon and a 5 gap, which adds up to 20.
    p.drawText(QRectF(b.left() + 4 + 11 + 5, b.top(), b.width() - 24, b.height()), Qt::AlignLeft | Qt::AlignVCenter,
               qs(offer.value_or("")));
    p.restore();
  }

  // Each control's rect is then dereferenced, so every control must be set whenever the divider
  // and the speed slot are.
  if (layout.controlsDivider && layout.controls[int(Control::speed)]) {
    p.save();
    slideIn(controlsIn, 8);
    p.fillRect(*layout.controlsDivider, withAlpha(ink2, 0.5));
    if (layout.progress) {
      p.setFont(progressFont());
      p.setPen(ink2);
      p.drawText(*layout.progress, Qt::AlignLeft | Qt::AlignVCenter, qs(s.progress));
    }
    const bool paused = s.kind == PillState::Kind::paused;
    // Six buttons are icons; speed is drawn as text after them.
    const struct {
      Control control;
      Target target;
      const char* symbol;
    } symbols[] = {{Control::back, Target::back, "skip-back"},
                   {Control::playPause, Target::playPause, paused ? "play-solid" : "pause-solid"},
                   {Control::skip, Target::skip, "skip-forward"},
                   {Control::highlight, Target::highlight, "highlighter"},
                   {Control::note, Target::note, "pencil"},
                   {Control::stop, Target::stop, "close"}};
    for (const auto& c : symbols) {
      const QRectF r = *layout.controls[int(c.control)];
      paintButtonFill(p, r, c.target);
      look::paintSymbol(p, c.symbol, QRectF(r.center().x() - 5.5, r.center().y() - 5.5, 11, 11), ink);
    }
    const QRectF speed = *layout.controls[int(Control::speed)];
    paintButtonFill(p, speed, Target::speed);
    p.setFont(speedFont());
    p.setPen(ink);
    p.drawText(speed, Qt::AlignCenter, qs(StatusMenu::speed(s.speed)));
    p.restore();
  }
}

void PillView::paintCard(QPainter& p) {
  const QRectF body = layout_.body;
  // The card's corner radius is fixed at 22, and its shadow uses the same.
  paintShadow(p, body, 22);
  p.setPen(Qt::NoPen);
  p.setBrush(Orbit::pill.color());
  p.drawRoundedRect(body, 22, 22);

  const auto& s = model_.state();
  const QRectF g = layout_.glyph;
  if (s.kind == PillState::Kind::warn) {
    // The warning mark: an ember disc with its pulsing ring behind.
    const QPointF c = g.center();
    // The pulse ring grows from the disc's 10 radius and is drawn behind it.
    const Ring ring = warnPulse(now() - pulseStart_, look::reducedMotion());
    if (ring.opacity > 0) {
      p.save();
      p.setOpacity(p.opacity() * ring.opacity);
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(kEmber, 1.5));
      p.drawEllipse(c, 10 * ring.scale, 10 * ring.scale);
      p.restore();
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kEmber);
    p.drawEllipse(c, 10, 10);
    look::paintSymbol(p, "warning", QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11), kMarkInk);
  } else {
    // Any other card shows the small orb enlarged 1.45 times about the glyph's centre.
    p.save();
    p.translate(g.center());
    p.scale(1.45, 1.45);
    p.translate(-g.center());
    look::paintSmallOrb(p, g.center(), 1);
    p.restore();
  }

  const QFontMetricsF sm(stateFont()), subm(noticeSubFont());
  p.setFont(stateFont());
  p.setPen(Orbit::ink.color());
  const QRectF text = layout_.text;
  p.drawText(QRectF(text.left(), text.top(), text.width() + 1, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             qs(s.state));
  if (!s.sub.empty()) {
    p.setFont(noticeSubFont());
    p.setPen(Orbit::ink2.color());
    // The sub sits 2 below the line of the state.
    p.drawText(QRectF(text.left(), text.top() + sm.height() + 2, text.width() + 1, subm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, qs(s.sub));
  }

  // The button: a glowing capsule; darker while pressed, lighter under the pointer.
  QRectF b = *layout_.noticeButton;
  p.save();
  // Pressed, the button shrinks to 97 % about its centre.
  if (pressed_ == Target::notice) {
    p.translate(b.center());
    p.scale(0.97, 0.97);
    p.translate(-b.center());
  }
  QLinearGradient grad(b.topLeft(), b.bottomRight());
  grad.setColorAt(0, Orbit::glowTop.color());
  grad.setColorAt(1, Orbit::glowBottom.color());
  p.setPen(Qt::NoPen);
  p.setBrush(grad);
  p.drawRoundedRect(b, 15, 15);
  if (pressed_ == Target::notice || over_ == Target::notice) {
    // A press darkens with 8 % black; hover lightens with 4 % white.
    p.setBrush(pressed_ == Target::notice ? QColor(0, 0, 0, int(0.08 * 255)) : QColor(255, 255, 255, int(0.04 * 255)));
    p.drawRoundedRect(b, 15, 15);
  }
  // paintCard is called only while a notice is set.
  const auto& n = *model_.notice();
  look::paintSymbol(p, qs(n.icon), QRectF(b.left() + 14, b.center().y() - 5.25, 10.5, 10.5), kNoticeInk);
  p.setFont(noticeTitleFont());
  p.setPen(kNoticeInk);
  // The title starts after a 14 inset, a 10.5 icon and a 6 gap.
  p.drawText(QRectF(b.left() + 14 + 10.5 + 6, b.top(), b.width() - 14 - 10.5 - 6, b.height()),
             Qt::AlignLeft | Qt::AlignVCenter, qs(n.title));
  p.restore();
}

void PillView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // In and out: opacity, a slight scale about the centre and 8 px lower when out.
  const double v = shown_.currentValue().isValid() ? shown_.currentValue().toDouble() : (model_.shown() ? 1 : 0);
  if (v <= 0) {
    return;
  }
  const QRectF body = currentBody();
  const QPointF c = body.center();
  p.setOpacity(v);
  // All of it is about the body's centre. At v = 0.5 the pill is 4 px lower, scaled 0.98 and half
  // opaque.
  p.translate(c.x(), c.y() + 8 * (1 - v));
  const double scale = 0.96 + 0.04 * v;
  p.scale(scale, scale);
  p.translate(-c.x(), -c.y());
  if (model_.notice()) {
    p.save();
    // The card is painted in layout coordinates, so the origin is added here. The capsule gets
    // currentBody, which is already in widget coordinates.
    p.translate(origin());
    paintCard(p);
    p.restore();
  } else {
    paintCapsule(p, body);
  }
  if (keyTarget_ != Target::none) {
    // In the pill's own action colour, which stands out on its light and its dark capsule.
    const QRectF r = targetRect(keyTarget_).adjusted(-2, -2, 2, 2);
    look::paintFocusRing(p, r, std::min(r.width(), r.height()) / 2, Orbit::action.color(), Orbit::pill.color());
  }
}

}  // namespace orvak::views::pill
