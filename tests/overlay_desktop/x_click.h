// Clicks through the X server, kept apart from the tests because Xlib's macros clash with Qt's and
// the test framework's names.
#pragma once

namespace orvak::views {

// A click of `button` (1 primary, 3 secondary) at a point of the screen, as a user's would arrive;
// false without a display.
bool clickAt(int x, int y, unsigned button = 1);
// A press of the primary button at one point, the pointer moved to another, and the release there
// (a selection of the text between them).
bool dragFrom(int x0, int y0, int x1, int y1);
// Moves the pointer to a point of the screen without pressing anything.
bool moveTo(int x, int y);
// Raises the shown top-level window whose name holds `part` and gives it the keyboard focus (what a
// window manager does for the window clicked); false when none shows.
bool focusWindowNamed(const char* part);

}  // namespace orvak::views
