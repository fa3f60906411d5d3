// The keyboard's focus made visible on our own drawn controls (capsule buttons, cards): a ring in
// the accent colour just inside the control's edge, shown while the control holds a focus that the
// keyboard (or the program on the keyboard user's behalf) gave it; a click leaves none, as on the
// stock controls.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QWidget>

namespace orvak::look {

// Makes `control` remember how it got the focus and repaint when it gains or loses it.
void trackKeyboardFocus(QWidget& control);
// Whether `control` shows its ring now.
bool showsFocusRing(const QWidget& control);
// The ring around `r` with corners of `radius`, 2 wide inside the edge, in `ring` (the accent of
// the windows unless given) with a line of `inner` (their paper) inside it.
void paintFocusRing(QPainter& p, const QRectF& r, double radius);
void paintFocusRing(QPainter& p, const QRectF& r, double radius, const QColor& ring, const QColor& inner);

}  // namespace orvak::look
