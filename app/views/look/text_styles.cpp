/*
 * Builds every text style from a family alias, a style hint and a pixel size multiplied by one
 * process-wide scale held in an atomic. Because each font reads the scale when it is made,
 * setTextScale must run before the fonts are asked for; a font made earlier keeps its old size.
 * The digits style measures the sans face and falls back to the monospaced one when its digits
 * differ in width.
 */
#include "app/views/look/text_styles.h"

#include <cmath>

#include <QFontMetricsF>
#include <atomic>

namespace orvak::look {
namespace {

// A function-local static, so the scale exists on first use and starts at 1 even if setTextScale
// is never called.
std::atomic<double>& scaleSlot() {
  static std::atomic<double> scale{1.0};
  return scale;
}

QFont face(const char* family, QFont::StyleHint hint, double pixelSize, QFont::Weight weight) {
  QFont f(QString::fromLatin1(family));
  f.setStyleHint(hint);
  // Qt takes whole pixels; a half-pixel size (the eyebrow's 10.5) rounds up.
  f.setPixelSize(qMax(1, qRound(pixelSize * textScale())));
  f.setWeight(weight);
  f.setKerning(true);
  return f;
}

}  // namespace

double textScale() { return scaleSlot().load(); }

// A scale outside the open range (0, 100), such as 0, -2 or 150, is stored as 1.
void setTextScale(double scale) { scaleSlot().store(scale > 0 && scale < 100 ? scale : 1.0); }

int grownForText(int designed) { return int(std::lround(designed * textScale())); }

// Example at scale 1.25: a designed 800x600 grows to 1000x750, a room of 900x1000 cuts it to
// 900x750, and expandedTo keeps it at least 800x600, so a room smaller than the design never
// shrinks it.
QSize grownForText(QSize designed, QSize room) {
  QSize grown(grownForText(designed.width()), grownForText(designed.height()));
  if (!room.isEmpty()) grown = grown.boundedTo(room);
  return grown.expandedTo(designed);
}

QFont systemFont(double pixelSize, QFont::Weight weight) {
  return face("sans-serif", QFont::SansSerif, pixelSize, weight);
}

QFont serifFont(double pixelSize, QFont::Weight weight, bool italic) {
  QFont f = face("serif", QFont::Serif, pixelSize, weight);
  f.setItalic(italic);
  return f;
}

QFont monoFont(double pixelSize, QFont::Weight weight) {
  QFont f = face("monospace", QFont::Monospace, pixelSize, weight);
  f.setFixedPitch(true);
  return f;
}

bool hasEqualDigits(const QFont& font) {
  const QFontMetricsF m(font);
  const double first = m.horizontalAdvance(QChar(u'0'));
  for (char16_t d = u'1'; d <= u'9'; ++d) {
    // Advances closer than 0.01 px count as equal; the first digit that differs ends the check.
    if (qAbs(m.horizontalAdvance(QChar(d)) - first) > 0.01) {
      return false;
    }
  }
  return true;
}

QFont digitsFont(double pixelSize, QFont::Weight weight) {
  const QFont sans = systemFont(pixelSize, weight);
  return hasEqualDigits(sans) ? sans : monoFont(pixelSize, weight);
}

QFont headlineFont(double size) {
  QFont f = serifFont(size, QFont::Light);
  // Tracking follows the unscaled size passed in: at 40 px the letters close up by 1 px.
  f.setLetterSpacing(QFont::AbsoluteSpacing, -0.025 * size);
  return f;
}

QFont eyebrowFont() {
  QFont f = monoFont(10.5, QFont::Medium);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
  return f;
}

QFont buttonFont(bool primary) { return systemFont(13, primary ? QFont::DemiBold : QFont::Medium); }

}  // namespace orvak::look
