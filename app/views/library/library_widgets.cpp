/*
 * Small self-painted widgets and helpers for the library pane: a label that follows a dynamic
 * colour and can wrap or elide, a rounded panel, a one-pixel rule, text and capsule buttons,
 * filter chips with their own accessibility, a page heading and a spinner. Colours are held as
 * look::DynColor and read again at paint time, so an appearance change shows on the next repaint
 * without rebuilding anything. The buttons derive QAbstractButton and draw everything themselves;
 * chips and small buttons narrow their hit area to the capsule they paint. firstBaseline and
 * alignFirstBaselines line labels up by their text, and freezeMotion stops spinners and orbs and
 * jumps running animations to their end.
 */
#include "app/views/library/library_widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "app/views/look/pieces.h"
#include "app/views/look/symbols.h"
#include "app/views/look/text_styles.h"

namespace orvak::views::library {

using look::Margin::accent;
using look::Margin::ink;
using look::Margin::ink3;
using look::Margin::line;
using look::Margin::paper;

namespace {

// The corner radius is half the height, so both ends are full half-circles; a 28-high rect gets a
// radius of 14.
QPainterPath capsule(const QRectF& r) {
  QPainterPath path;
  const double radius = r.height() / 2;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// Clicks in the square corners outside the rounded ends fall outside the path and don't count as
// hits.
bool insideCapsule(const QWidget* w, const QPoint& pos) { return capsule(QRectF(w->rect())).contains(pos); }

// Absolute spacing is in pixels added between letters; a negative value such as the page title's
// -0.8 tightens them.
void trackTight(QFont& f, double tracking) { f.setLetterSpacing(QFont::AbsoluteSpacing, tracking); }

}  // namespace

// ---- Text ----

Text::Text(const QString& text, const QFont& font, look::DynColor colour, QWidget* parent)
    : QLabel(text, parent), colour_(colour), full_(text) {
  setFont(font);
  setTextFormat(Qt::PlainText);
  QPalette pal = palette();
  // Only the starting colour; paintEvent compares the palette with colour_ again before each paint
  // and rewrites it when the appearance has changed.
  pal.setColor(QPalette::WindowText, colour_.color());
  setPalette(pal);
}

// Stores the colour and repaints; the palette itself is brought in line in paintEvent.
void Text::setColour(look::DynColor colour) {
  colour_ = colour;
  update();
}

// Returns this so it can be chained right after construction, as in `(new Text(...))->wrapping()`.
Text* Text::wrapping(bool selectable) {
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The layouts ask its height for the width it gets; a new policy must say so again.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Mouse selection only; keyboard selection stays off.
  if (selectable) setTextInteractionFlags(Qt::TextSelectableByMouse);
  return this;
}

// full_ is taken from the current text here, so each later elision is cut from it and the tooltip
// shows it whole.
Text* Text::elided() {
  elide_ = true;
  full_ = text();
  // An Ignored horizontal policy lets a layout give the label less than its text's width, which
  // resizeEvent then fills with the elided text.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setToolTip(full_);
  return this;
}

QSize Text::minimumSizeHint() const {
  // A wrapping label is as tall as its width makes it, which the layouts ask separately; its own
  // guess is the height at its narrowest and would leave a gap under the text.
  if (wordWrap()) return {std::min(80, QLabel::sizeHint().width()), fontMetrics().height()};
  // An elided label reports at most 40 wide, so a layout can squeeze it down to an ellipsis: a
  // text hint of 200 gives 40, one of 30 gives 30.
  if (!elide_) return QLabel::minimumSizeHint();
  return {std::min(40, QLabel::sizeHint().width()), QLabel::minimumSizeHint().height()};
}

// Measuring at no more than maximumWidth gives the height for the width the label will actually
// take, not for a wider offer.
int Text::heightForWidth(int width) const { return QLabel::heightForWidth(std::min(width, maximumWidth())); }

void Text::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (!elide_) return;
  // Each new width elides full_ again, so narrowing shows "Long ti…" and widening back restores
  // the whole text.
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, event->size().width());
  // Comparing first skips a setText, with the relayout and repaint it brings, on resizes that
  // change nothing.
  if (shown != text()) QLabel::setText(shown);
}

void Text::paintEvent(QPaintEvent* event) {
  const QColor c = colour_.color();
  // setPalette schedules its own update, so it is only called when the dynamic colour really
  // differs.
  if (palette().color(QPalette::WindowText) != c) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, c);
    setPalette(pal);
  }
  QLabel::paintEvent(event);
}

// ---- Surface ----

Surface::Surface(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {}

void Surface::setStyle(Style style) {
  style_ = std::move(style);
  update();
}

void Surface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so a 1-pixel pen lands on whole pixels and is not clipped at the
  // widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (style_.fill) {
    QColor c = style_.fill->color();
    // The style's opacity multiplies the colour's own alpha: a fully opaque colour with a fill
    // opacity of 0.14 paints at 0.14.
    c.setAlphaF(c.alphaF() * style_.fillOpacity);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, style_.radius, style_.radius);
  }
  if (style_.border) {
    QColor c = style_.border->color();
    c.setAlphaF(c.alphaF() * style_.borderOpacity);
    QPen pen(c, 1);
    // 4 units on, 3 off, in multiples of the pen's 1-pixel width.
    if (style_.dashed) pen.setDashPattern({4, 3});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, style_.radius, style_.radius);
  }
}

// ---- Hairline ----

Hairline::Hairline(look::DynColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colour_.color());
}

// ---- TextButton ----

TextButton::TextButton(const QString& title, const QFont& font, look::DynColor colour, QWidget* parent,
                       const QString& symbol)
    : QAbstractButton(parent), font_(font), colour_(colour), symbol_(symbol) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  // Tab focus only, so clicking the button leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextButton::sizeHint() const {
  const QFontMetricsF m(font_);
  double w = m.horizontalAdvance(text());
  // Room for the symbol: one font pixel size plus a 4-pixel gap, the same advance paintEvent gives
  // x.
  if (!symbol_.isEmpty()) w += font_.pixelSize() + 4;
  // 2 pixels of width and 4 of height added as slack around the text, after rounding up.
  return {int(std::ceil(w)) + 2, int(std::ceil(m.height())) + 4};
}

void TextButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  // Multiplies, so a button both disabled and pressed paints at 0.4 × 0.6 = 0.24.
  if (isDown()) p.setOpacity(p.opacity() * 0.6);
  const QColor c = colour_.color();
  double x = 1;
  if (!symbol_.isEmpty()) {
    // The symbol is 80% of the font's pixel size, centred vertically in its slot.
    const double s = font_.pixelSize() * 0.8;
    look::paintSymbol(p, symbol_, QRectF(x, (height() - s) / 2, s, s), c);
    x += font_.pixelSize() + 4;
  }
  p.setFont(font_);
  p.setPen(c);
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
  // Focus shows as an accent underline from the text's start to the right edge, since the button
  // has no background to tint.
  if (hasFocus()) {
    p.setPen(QPen(accent.color(), 1));
    p.drawLine(QPointF(x, height() - 1.5), QPointF(width() - 1, height() - 1.5));
  }
}

// ---- PageHead ----

PageHead::PageHead(const QString& title, const QString& sub, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new look::Eyebrow("Library", std::nullopt, true, this), 0, Qt::AlignLeft);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  QFont titleFont = look::serifFont(34);
  trackTight(titleFont, -0.8);
  title_ = new Text(title, titleFont, ink, this);
  sub_ = new Text(sub, look::systemFont(13), ink3, this);
  // Box layouts place no label on a baseline: both sit at the bottom of the row, and the subtitle is
  // lifted by what the title's letters reach further below their baseline.
  row->addWidget(title_, 0, Qt::AlignBottom);
  row->addWidget(sub_, 0, Qt::AlignBottom);
  // A title descending 9 pixels below its baseline and a subtitle descending 3 give the subtitle a
  // 6-pixel bottom margin; max(0) keeps it from going negative.
  const double lift = QFontMetricsF(titleFont).descent() - QFontMetricsF(sub_->font()).descent();
  sub_->setContentsMargins(0, 0, 0, std::max(0, int(std::lround(lift))));
  row->addStretch(1);
  column->addLayout(row);
  // An empty subtitle is hidden so it takes no room; setSub follows the same rule.
  sub_->setVisible(!sub.isEmpty());
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PageHead::setSub(const QString& sub) {
  sub_->setText(sub);
  sub_->setVisible(!sub.isEmpty());
}

QString PageHead::title() const { return title_->text(); }
QString PageHead::sub() const { return sub_->text(); }

// ---- Chip ----

namespace {

// Accessibility of a chip: a check box (Qt has no toggle-button role), checked while its filter
// is on, so a screen reader says which filter is on as it says the chip's name.
class ChipAccessible : public QAccessibleWidget {
 public:
  // Reported with the CheckBox role.
  explicit ChipAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::CheckBox) {}
  Chip* chip() const { return static_cast<Chip*>(widget()); }
  QString text(QAccessible::Text t) const override {
    // The name is read from the chip's text each time it is asked for.
    if (t == QAccessible::Name) return chip()->text();
    return QAccessibleWidget::text(t);
  }
  QAccessible::State state() const override {
    auto s = QAccessibleWidget::state();
    s.checkable = true;
    // The checked state is read live from on_, which setOn announces when it changes.
    s.checked = chip()->on();
    return s;
  }
  // The toggle action comes first, ahead of the widget's own actions.
  QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& name) override {
    // Both toggle and press click the chip, and only while it is enabled; any other action goes to
    // the base class.
    if (name != toggleAction() && name != pressAction()) {
      QAccessibleWidget::doAction(name);
    } else if (chip()->isEnabled()) {
      chip()->click();
    }
  }
};

QAccessibleInterface* chipFactory(const QString&, QObject* object) {
  // Returns null for any object that is not a Chip, leaving it to the other installed factories.
  if (auto* chip = dynamic_cast<Chip*>(object)) return new ChipAccessible(chip);
  return nullptr;
}

}  // namespace

Chip::Chip(const QString& label, bool on, QWidget* parent) : QAbstractButton(parent), on_(on) {
  // A function-local static is initialised once, so the factory is installed when the first chip
  // is built and never again.
  static const bool installed = [] {
    QAccessible::installFactory(chipFactory);
    return true;
  }();
  (void)installed;
  setText(label);
  setAccessibleName(label);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setOn(bool on) {
  // Returns early when nothing changes, so no accessibility event or relayout is sent.
  if (on_ == on) return;
  on_ = on;
  QAccessible::State changed;
  // Only the checked flag is marked as changed, so assistive tools re-read that state.
  changed.checked = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
  // The size hint depends on on_ (bold text is wider), so the layout must ask again.
  updateGeometry();
  update();
}

QSize Chip::sizeHint() const {
  // The text at 12.5 in DemiBold when on, Normal when off, plus 13 pixels each side, always 28
  // high.
  const QFontMetricsF m(look::systemFont(12.5, on_ ? QFont::DemiBold : QFont::Normal));
  return {int(std::ceil(m.horizontalAdvance(text()) + 26)), 28};
}

void Chip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown()) p.setOpacity(0.75);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // On: a filled ink capsule with paper-coloured text; off: a thin outline in the line colour with
  // ink text.
  if (on_) {
    p.fillPath(capsule(r), ink.color());
  } else {
    p.setPen(QPen(line.color(), 1));
    p.drawPath(capsule(r));
  }
  p.setFont(look::systemFont(12.5, on_ ? QFont::DemiBold : QFont::Normal));
  p.setPen(on_ ? paper.color() : ink.color());
  p.drawText(rect(), Qt::AlignCenter, text());
}

bool Chip::hitButton(const QPoint& pos) const { return insideCapsule(this, pos); }

// ---- SmallButton ----

SmallButton::SmallButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SmallButton::sizeHint() const {
  const QFontMetricsF m(look::systemFont(12.5));
  // 12 pixels of padding each side, plus 10 for the symbol and a 5-pixel gap: 80 pixels of text
  // with a symbol give 119.
  double w = 24 + m.horizontalAdvance(text());
  if (!symbol_.isEmpty()) w += 10 + 5;
  return {int(std::ceil(w)), 28};
}

void SmallButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  if (isDown()) p.setOpacity(p.opacity() * 0.7);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The outline turns to the accent colour while the button has focus.
  p.setPen(QPen(hasFocus() ? accent.color() : line.color(), 1));
  p.drawPath(capsule(r));
  double x = 12;
  const QColor c = ink.color();
  if (!symbol_.isEmpty()) {
    look::paintSymbol(p, symbol_, QRectF(x, (height() - 10) / 2.0, 10, 10), c);
    x += 10 + 5;
  }
  p.setFont(look::systemFont(12.5));
  p.setPen(c);
  // The text rect leaves the same 12 pixels free on the right as on the left.
  p.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

bool SmallButton::hitButton(const QPoint& pos) const { return insideCapsule(this, pos); }

// ---- Spinner ----

Spinner::Spinner(QWidget* parent) : QWidget(parent) { setFixedSize(14, 14); }

void Spinner::showEvent(QShowEvent*) {
  // An 80 ms timer starts on show unless one is already running or the spinner is frozen.
  if (!timer_ && !frozen_) timer_ = startTimer(80);
}

void Spinner::hideEvent(QHideEvent*) {
  if (timer_) killTimer(timer_);
  // Reset to 0 so the next show starts a fresh timer.
  timer_ = 0;
}

void Spinner::timerEvent(QTimerEvent*) {
  if (frozen_) return;
  // The step cycles 0 to 11, so a full turn takes 12 ticks, 960 ms.
  step_ = (step_ + 1) % 12;
  update();
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(width() / 2.0, height() / 2.0);
  for (int i = 0; i < 12; ++i) {
    QColor col = look::Margin::ink2.color();
    // Spoke number step paints faintest at 0.15 and the one before it at full strength: at step 3,
    // spoke 3 gives (3+12-3)%12 = 0 → 0.15 and spoke 2 gives 11 → 1.0.
    col.setAlphaF(col.alphaF() * (0.15 + 0.85 * ((i + 12 - step_) % 12) / 11.0));
    p.save();
    p.translate(c);
    // Twelve spokes 30 degrees apart, each from radius 3.2 to 6 with round caps.
    p.rotate(i * 30);
    p.setPen(QPen(col, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, -3.2), QPointF(0, -6));
    p.restore();
  }
}

// The distance from the label's top to its first baseline: the top margin plus the font's ascent
// for any text that is not rich.
double firstBaseline(const QLabel* label) {
  double top = label->contentsMargins().top();
  if (label->textFormat() != Qt::RichText) return top + QFontMetricsF(label->font()).ascent();
  // Rich text is laid out the way the label lays it out: its font, no document margin.
  QTextDocument doc;
  doc.setDefaultFont(label->font());
  doc.setDocumentMargin(0);
  doc.setHtml(label->text());
  doc.setTextWidth(1000);
  const QTextBlock first = doc.begin();
  const QTextLayout* layout = first.layout();
  // A document with no laid-out line falls back to the plain-text measure.
  if (!layout || layout->lineCount() == 0) return top + QFontMetricsF(label->font()).ascent();
  const QTextLine line = layout->lineAt(0);
  // The block's top, plus the first line's offset within it, plus that line's ascent.
  return top + doc.documentLayout()->blockBoundingRect(first).top() + line.y() + line.ascent();
}

void alignFirstBaselines(QLabel* follower, const QLabel* leader) {
  QMargins m = follower->contentsMargins();
  // The old top margin is cleared first so the follower's baseline is measured without the offset
  // it had before.
  m.setTop(0);
  follower->setContentsMargins(m);
  // A leader baseline at 20 and a follower at 14 give the follower a 6-pixel top margin; a
  // follower already lower is clamped to 0.
  m.setTop(std::max(0, int(std::lround(firstBaseline(leader) - firstBaseline(follower)))));
  follower->setContentsMargins(m);
}

void freezeMotion(QWidget* root, double t) {
  // The pieces have no meta-objects of their own, so they are told apart by their C++ types.
  for (auto* w : root->findChildren<QWidget*>()) {
    // t is passed on to the orb's ticker, which holds it there.
    if (auto* orb = dynamic_cast<look::HeroOrb*>(w)) orb->ticker().freeze(t);
    if (auto* spinner = dynamic_cast<Spinner*>(w)) spinner->freeze();
  }
  // Fades and moves under way (a card's hover buttons coming in) are shown as they end.
  for (auto* a : root->findChildren<QVariantAnimation*>()) {
    // Jumping to totalDuration leaves each running animation at its final value.
    if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->totalDuration());
  }
}

}  // namespace orvak::views::library
