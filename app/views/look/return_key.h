// Return and Enter press the push button that has the keyboard's focus, as Space does. Qt gives
// Return only to a QPushButton inside a dialog; our drawn buttons (capsules, rows, cards) would
// otherwise pass it up to the window, which presses its own default button instead of the one the
// user is on.
#pragma once

class QObject;
class QKeyEvent;

namespace orvak::look {

// Installs the rule once on the application (main thread; needs the QApplication).
void pressFocusedButtonsOnReturn();

// Whether `receiver` takes `event` as a press: a non-checkable, enabled button with the focus, and
// Return or Enter with no modifier but the keypad's. Switches, tabs and choice cards keep Return
// for the window (it goes on, as from any other control), and a QPushButton that Qt presses on
// Return itself is left to Qt.
bool pressesOnReturn(const QObject* receiver, const QKeyEvent& event);

}  // namespace orvak::look
