// What Qt's own connection to the X server is told of the keyboard's state.
#pragma once

namespace orvak::views {

// Qt follows the keyboard's modifiers and layout group through the keyboard extension's state
// events, asked for with every part of the state, and the pointer's buttons are a part of it: each
// click and each wheel step anywhere on the desktop, in any program, woke Qt's event thread and
// then the main thread, twice a step. Leaves the buttons out of what Qt's connection is told;
// the modifiers and the group still come. False when the application is not on X11 (or the server
// has no keyboard extension), where there is nothing to leave out.
bool leaveButtonsOutOfKeyboardState();

}  // namespace orvak::views
