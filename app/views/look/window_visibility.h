// Whether a widget can be seen now: shown, its window neither minimised nor unexposed, and, on an
// X server without a compositor, not wholly covered by other windows (X says so per window when
// asked; with a compositor every window counts as seen). Moving pieces stop drawing otherwise.
#pragma once

#include <QEvent>

class QWidget;
class QWindow;

namespace orvak::look {

bool canBeSeen(const QWidget& widget);

// Asks the X server to tell when `window` becomes wholly covered or seen again; each change is
// sent to the window as an event of `kVisibilityChanged`. Nothing on other window systems.
void watchCovering(QWindow& window);
inline const QEvent::Type kVisibilityChanged = static_cast<QEvent::Type>(QEvent::registerEventType());

// Whether X said the window is wholly covered (false when it said nothing).
bool covered(const QWindow& window);

// Raises a top-level window above its siblings where the window system can: without a display the
// windows are drawn offscreen, which has no stacking and would only warn of it.
void raiseWindow(QWidget& window);

}  // namespace orvak::look
