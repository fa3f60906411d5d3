// The text styles. Sizes are logical pixels; tracking is absolute letter spacing in pixels. The
// faces are fontconfig's: "sans-serif" for the system face, "serif" for the serif design and
// "monospace" for the monospaced one, so every machine with the same fonts draws the same.
#pragma once

#include <QFont>
#include <QSize>

namespace orvak::look {

// How much larger than designed every style draws its text: the desktop's font size over the
// usual one (app/views/desktop_font.h), 1 until set. One value for the whole process, as the look
// is; set before the windows are made, since a widget keeps the font it was given.
double textScale();
void setTextScale(double scale);
// A length designed for the usual text size, grown with the text: a fixed width that holds words
// must hold them at the desktop's size too.
int grownForText(int designed);
// A window's designed size grown with the text, kept within `room` (the screen's work area; an
// empty one bounds nothing) but never below the design, which the window's pages scroll within.
QSize grownForText(QSize designed, QSize room);

QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);
QFont serifFont(double pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);
QFont monoFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// For counters and times whose digits must not jitter: the system face when its digits are all
// of one width, else the monospaced face.
QFont digitsFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// True when the ten digits of `font` advance by the same width.
bool hasEqualDigits(const QFont& font);

// The shared styles.
QFont headlineFont(double size);  // serif, light, tracking -0.025 x size
QFont eyebrowFont();              // monospace 10.5, medium, tracking 1.3
QFont buttonFont(bool primary);   // system 13, semibold or medium

}  // namespace orvak::look
