/*
 * Paints the small widgets the windows share with QPainter, using the palette's colours and the
 * text styles' fonts. The moving pieces (StatusDot, HeroOrb, Spinner) each own a FrameTicker and
 * draw, on every repaint, the frame that motion.h computes for the ticker's time, so a picture
 * depends only on that time and the widget's own values. Headline runs one private layout routine
 * both when a layout asks for its height and when it paints, so the measured height and the drawn
 * lines agree. HeroOrb sizes its square from the glow, and the glow's colour stop is placed so the
 * fade covers only the soft edge.
 */
#include "app/views/look/pieces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "app/views/look/painting.h"
#include "app/views/look/palette.h"
#include "app/views/look/text_styles.h"

namespace orvak::look {

// ---- Headline ----

Headline::Headline(QString text, std::optional<QString> glow, double size, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), glow_(std::move(glow)), size_(size) {
  // Not Fixed vertically: a layout would hold a fixed widget to the one-line height of its size hint.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // With height-for-width set on the policy, the layout calls heightForWidth and gives the
  // headline as many lines as the width wraps it to.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The tail is joined by exactly one space; layOut relies on that when it places the italic range.
QString Headline::run() const { return glow_ ? text_ + u' ' + *glow_ : text_; }

void Headline::layOut(QTextLayout& layout, double width) const {
  layout.setText(run());
  layout.setFont(headlineFont(size_));
  if (glow_) {
    // The tail fills with the gradient across the widget, leading to trailing.
    QTextLayout::FormatRange tail;
    // Skips the joining space, so the italic range covers only the tail's characters: for text
    // "Hello" (5) and tail "world", the range is characters 6 to 10.
    tail.start = int(text_.size()) + 1;
    tail.length = int(glow_->size());
    tail.format.setFontItalic(true);
    tail.format.setForeground(QBrush(glow(QPointF(0, 0), QPointF(width, 0))));
    layout.setFormats({tail});
  }
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  // Each line takes the full width and sits under the one before it; once the loop ends, y is the
  // height of the whole block.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
}

int Headline::heightForWidth(int width) const {
  QTextLayout layout;
  layOut(layout, width);
  // Rounds up, so a fractional height never cuts off the bottom of the last line.
  return int(std::ceil(layout.boundingRect().height()));
}

QSize Headline::sizeHint() const {
  const QFontMetricsF m(headlineFont(size_));
  // The width of the run on one line, plus 2; the height is then measured at that width, so the
  // hint asks for a single line.
  const int width = int(std::ceil(m.horizontalAdvance(run()) + 2));
  return {width, heightForWidth(width)};
}

void Headline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  QTextLayout layout;
  // Laid out at the current width, the same width the layout asked heightForWidth about.
  layOut(layout, width());
  p.setPen(Margin::ink.color());
  layout.draw(&p, QPointF(0, 0));
}

// ---- Eyebrow ----

namespace {
constexpr double kEyebrowSpacing = 12;
constexpr double kRuleWidth = 48;
}  // namespace

Eyebrow::Eyebrow(QString text, std::optional<QString> accent, bool rule, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), accent_(std::move(accent)), rule_(rule) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The two spaces must match the ones paintEvent measures when it places the accent.
QString Eyebrow::run() const { return accent_ ? text_.toUpper() + "  " + accent_->toUpper() : text_.toUpper(); }

Eyebrow::Layout Eyebrow::layout() const {
  const QFontMetricsF m(eyebrowFont());
  // Before the first layout the height is 0; the font's own height stands in, so the text starts
  // at the top.
  const double h = height() > 0 ? height() : m.height();
  const QRectF text(0, (h - m.height()) / 2, m.horizontalAdvance(run()), m.height());
  Layout out{text, std::nullopt};
  if (rule_) {
    // Floored to a whole row, so the 1-pixel rule covers one row of pixels rather than smearing
    // across two.
    out.rule = QRectF(text.right() + kEyebrowSpacing, std::floor(h / 2), kRuleWidth, 1);
  }
  return out;
}

QSize Eyebrow::sizeHint() const {
  const QFontMetricsF m(eyebrowFont());
  double w = m.horizontalAdvance(run());
  if (rule_) {
    w += kEyebrowSpacing + kRuleWidth;
  }
  return {int(std::ceil(w)) + 1, int(std::ceil(m.height()))};
}

void Eyebrow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto l = layout();
  const QFont font = eyebrowFont();
  const QFontMetricsF m(font);
  p.setFont(font);
  const double baseline = l.text.top() + m.ascent();
  const QString head = text_.toUpper();
  p.setPen(Margin::ink2.color());
  p.drawText(QPointF(l.text.left(), baseline), head);
  if (accent_) {
    p.setPen(Margin::accent.color());
    // The accent starts after the upper-cased head and the two spaces, measured in the same font,
    // which keeps it where run() put it.
    p.drawText(QPointF(l.text.left() + m.horizontalAdvance(head + "  "), baseline), accent_->toUpper());
  }
  if (l.rule) {
    p.fillRect(*l.rule, Margin::line.color());
  }
}

// ---- KeyCap ----

KeyCap::KeyCap(QString glyph, double size, QWidget* parent) : QWidget(parent), glyph_(std::move(glyph)), size_(size) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const {
  const QFontMetricsF m(systemFont(size_, QFont::DemiBold));
  // At least 2.2 times the size (22 px for size 10); a wider glyph gets half the size of room on
  // each side.
  const double w = std::max(2.2 * size_, m.horizontalAdvance(glyph_) + size_);
  // Room below for the key's side.
  return {int(std::ceil(w)), int(std::ceil(2.1 * size_ + 0.22 * size_))};
}

void KeyCap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = 0.7 * size_;
  // The face leaves 0.22 × size free at the bottom for the key's side.
  const QRectF face(0, 0, width(), height() - 0.22 * size_);
  p.setPen(Qt::NoPen);
  p.setBrush(Margin::line.color());
  // The side is the same face moved down and drawn first in the line colour, so only its lower
  // edge shows below the card-coloured face.
  p.drawRoundedRect(face.translated(0, 0.22 * size_), r, r);
  p.setBrush(Margin::card.color());
  p.drawRoundedRect(face, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Margin::line.color(), 1));
  // Inset by half a pixel, so the 1-pixel edge lies on whole pixels.
  p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
  p.setPen(Margin::ink.color());
  p.setFont(systemFont(size_, QFont::DemiBold));
  p.drawText(face, Qt::AlignCenter, glyph_);
}

// ---- StatusDot ----

StatusDot::StatusDot(bool ok, QWidget* parent) : QWidget(parent), ok_(ok), ticker_(this, kPulses * period(ok)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// So a pulse train lasts kPulses × period: 6 s when ok, 4.2 s when not, both on first showing and
// after a change.
double StatusDot::period(bool ok) { return ok ? 2.0 : 1.4; }

void StatusDot::setOk(bool ok) {
  // Frames are played only when the state actually flips, and for the pulse length of the new
  // state.
  if (ok != ok_) ticker_.play(kPulses * period(ok));
  ok_ = ok;
  update();
}

// The ring spreads to 2.4 times the dot, so the widget leaves it room.
QSize StatusDot::sizeHint() const { return {22, 22}; }

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // phaseTime gives 0 once no frames are wanted, so a resting dot shows the frame for time 0.
  const auto f = statusDotFrame(ok_, ticker_.phaseTime());
  const QPointF c = rect().center() + QPointF(0.5, 0.5);
  if (ok_) {
    p.setOpacity(f.ringOpacity);
    p.setPen(QPen(Margin::marker.color(), 1.5));
    p.setBrush(Qt::NoBrush);
    // The ring grows from the dot's 4 px radius by the frame's scale.
    p.drawEllipse(c, 4 * f.ringScale, 4 * f.ringScale);
  }
  // Set after the ring, so the dot's opacity never takes the ring's.
  p.setOpacity(f.dotOpacity);
  p.setPen(Qt::NoPen);
  p.setBrush(ok_ ? Margin::marker.color() : Margin::ink3.color());
  p.drawEllipse(c, 4, 4);
}

// ---- HeroOrb ----

HeroOrb::HeroOrb(double size, QWidget* parent) : QWidget(parent), size_(size), ticker_(this, kBreath) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Frames keep coming as long as the pointer stays over the orb.
void HeroOrb::enterEvent(QEnterEvent*) { ticker_.setRunning(true); }

void HeroOrb::leaveEvent(QEvent*) {
  // The breath under way ends before it rests.
  const double left = kBreath - std::fmod(ticker_.phaseTime(), kBreath);
  // Plays just what is left of the current breath: at phase 8.5 s, fmod gives 2.5 and 3.5 s more
  // are played. setRunning(false) then drops only the hover request.
  ticker_.play(left);
  ticker_.setRunning(false);
}

namespace {

// The glow's radius: the body's reach at this breath, 1.15 times it, and a soft edge beyond.
double glowRadius(double size, double breath) { return size / 2 * 1.15 * breath + 0.28 * size; }

}  // namespace

// Samples the breath at 1.5 s and doubles the glow radius there.
double HeroOrb::glowDiameter(double size) { return 2 * glowRadius(size, heroOrbFrame(1.5).breath); }

// The glow reaches past the orb: the frame holds the whole of it, with a pixel to spare for
// the soft edge's antialiasing.
QSize HeroOrb::sizeHint() const {
  // Rounded up, with 2 pixels more for the antialiased edge.
  const int side = int(std::ceil(glowDiameter(size_))) + 2;
  return {side, side};
}

void HeroOrb::placeAt(QPointF centre) {
  const QSize s = sizeHint();
  // An orb placed this way lets clicks through to what lies beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(int(std::lround(centre.x() - s.width() / 2.0)), int(std::lround(centre.y() - s.height() / 2.0)),
              s.width(), s.height());
}

void HeroOrb::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto f = heroOrbFrame(ticker_.phaseTime());
  const QPointF c = QRectF(rect()).center();
  // The glow: a soft disc of the second orb colour, as a radial fade in place of a blur.
  const double glowRadius = look::glowRadius(size_, f.breath);
  QRadialGradient halo(c, glowRadius);
  QColor warm = rgb(Orbit::orb[1], 0.35);
  halo.setColorAt(0, warm);
  // Solid up to the body's reach, then fading over the last 0.28 × size: for size 100 at breath 1
  // the radius is 50 × 1.15 + 28 = 85.5, so the fade starts at 1 − 28 / 85.5 ≈ 0.67.
  halo.setColorAt(1 - 0.28 * size_ / glowRadius, warm);
  warm.setAlpha(0);
  halo.setColorAt(1, warm);
  p.setPen(Qt::NoPen);
  p.setBrush(halo);
  p.drawEllipse(c, glowRadius, glowRadius);
  // The body: the orb gradient lit from the moving highlight.
  const double r = size_ / 2 * f.breath;
  const QRectF body(c.x() - r, c.y() - r, 2 * r, 2 * r);
  // The highlight's unit coordinates are scaled into the body's square; the gradient's radius
  // grows with the breath.
  QRadialGradient g(body.topLeft() + QPointF(f.highlight.x() * body.width(), f.highlight.y() * body.height()),
                    0.66 * size_ * f.breath);
  // orbStops is read at the same indices as orb, so it needs at least as many entries.
  for (std::size_t i = 0; i < Orbit::orb.size(); ++i) {
    g.setColorAt(Orbit::orbStops[i], rgb(Orbit::orb[i]));
  }
  p.setBrush(g);
  p.drawEllipse(body);
}

// ---- Squiggle ----

Squiggle::Squiggle(QWidget* parent) : Squiggle(Margin::marker, 1.5, parent) {}

Squiggle::Squiggle(DynColor color, double width, QWidget* parent) : QWidget(parent), color_(color), width_(width) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Squiggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color_.color(), width_, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // A 1-pixel inset keeps half the stroke inside the widget at the top and bottom of the wave.
  p.drawPath(squigglePath(QRectF(rect()).adjusted(1, 1, -1, -1)));
}

// ---- MarkedText ----

MarkedText::MarkedText(const QString& text, const QFont& font, QWidget* parent) : QLabel(text, parent) {
  setFont(font);
  setContentsMargins(3, 0, 3, 0);  // the band reaches 3 past each end
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Margin::ink.color());
  setPalette(pal);
}

void MarkedText::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QFontMetricsF m(font());
  // The band starts at x = 3, matching the left contents margin, and is centred on the line's
  // height; it is painted first so the label's text lands on top.
  paintMarked(p, QRectF(3, (height() - m.height()) / 2, m.horizontalAdvance(text()), m.height()));
  // The painter is ended first because QLabel::paintEvent opens a painter of its own on this
  // widget.
  p.end();
  QLabel::paintEvent(event);
}

// ---- Spinner ----

Spinner::Spinner(QWidget* parent) : QWidget(parent), ticker_(this) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Shown only while work is under way, so it turns whenever it is seen.
  ticker_.setRunning(true);
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The fractional part of the clock drives one turn per second: at 12.25 s the turn is 0.25, a
  // start angle of −90 degrees.
  const double turn = ticker_.now() - std::floor(ticker_.now());
  const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setPen(QPen(Margin::line.color(), 2));
  p.drawEllipse(ring);
  p.setPen(QPen(Margin::ink2.color(), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts angles in 1/16 degree, counter-clockwise; the arc turns clockwise.
  p.drawArc(ring, int(-turn * 360 * 16), 270 * 16);
}

}  // namespace orvak::look
