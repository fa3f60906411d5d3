/*
 * Draws text clamped to a number of lines, the last line holding the rest, cut with an ellipsis.
 * lines does the wrapping for a width; heightForWidth, sizeHint and paintEvent all go through it,
 * so the laid-out height and the painted lines agree.
 */
#include "app/views/settings/fitted_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace orvak::views::settings {

ClampedText::ClampedText(QString text, QFont font, look::DynColor colour, int maxLines, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), font_(std::move(font)), colour_(colour), maxLines_(maxLines) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text_);
}

QStringList ClampedText::lines(double width) const {
  QTextLayout layout(text_, font_);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList out;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    // With two lines allowed, the first wraps normally and the second takes everything left; with
    // one, the whole text is elided on a single line.
    if (out.size() + 1 == maxLines_) {
      // The last allowed line holds the rest, cut to the width.
      const QString rest = text_.mid(line.textStart());
      const QFontMetricsF m(font_);
      out << m.elidedText(rest.trimmed(), Qt::ElideRight, width);
      break;
    }
    out << text_.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

void ClampedText::setText(const QString& text) {
  text_ = text;
  setAccessibleName(text_);
  updateGeometry();
  update();
}

int ClampedText::heightForWidth(int width) const {
  const QFontMetricsF m(font_);
  // At least one line, so empty text still takes a line's height.
  const auto n = std::max<qsizetype>(1, lines(width).size());
  return int(std::ceil(n * m.lineSpacing()));
}

QSize ClampedText::sizeHint() const {
  const QFontMetricsF m(font_);
  // Without a width yet, a line of at most 480 before it wraps.
  const int w = std::min(480, int(std::ceil(m.horizontalAdvance(text_))));
  return {w, heightForWidth(w)};
}

QSize ClampedText::minimumSizeHint() const {
  const QFontMetricsF m(font_);
  return {10, int(std::ceil(m.lineSpacing()))};
}

void ClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFontMetricsF m(font_);
  p.setFont(font_);
  p.setPen(colour_.color());
  // Baselines start one ascent down and step by the line spacing.
  double y = m.ascent();
  for (const auto& line : lines(width())) {
    p.drawText(QPointF(0, y), line);
    y += m.lineSpacing();
  }
}

}  // namespace orvak::views::settings
