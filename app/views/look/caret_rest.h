// The text caret stops blinking after a while without typing, as GTK's does on the same desktop:
// a blinking caret in an untouched window would redraw it twice a second for as long as it is
// open. A key, a click or a new focus brings the blinking back.
#pragma once

namespace orvak::look {

// Installs the rest on the application. Main thread, once a QApplication exists.
void restCaretWhenIdle(double seconds = 10);

}  // namespace orvak::look
