// Clicks through the X server, kept apart from the tests because Xlib's macros clash with Qt's and
// the test framework's names.
#pragma once

#include <vector>

namespace orvak::views {

// A click of `button` (1 primary, 3 secondary) at a point of the screen, as a user's would arrive;
// false without a display.
bool clickAt(int x, int y, unsigned button = 1);
// A press of the primary button at one point and the pointer moved to another with the button
// down, through a point between them as a hand moves (some toolkits start a selection only once
// the pointer moved with the button down); `release` lets the button go where the pointer is.
// Apart, so a test can wait for the program to show what the drag did before the release: a
// program that takes the selection from the moves a moment later drops it at an early release.
bool pressAndMove(int x0, int y0, int x1, int y1);
bool release();
// The screen's pixels in a rectangle, as the server gives them; empty without a display or for a
// rectangle not wholly on the screen.
std::vector<unsigned long> pixels(int x, int y, int width, int height);
// Moves the pointer to a point of the screen without pressing anything.
bool moveTo(int x, int y);
// Presses and releases each key (X key codes) in turn, as typed, to the window with the keyboard's
// focus; with `held` (modifiers' codes) down around them, pressed in order. False without a display.
bool typeKeys(const std::vector<unsigned>& keycodes, const std::vector<unsigned>& held = {});
// Raises the shown top-level window whose name holds `part` and gives it the keyboard focus (what a
// window manager does for the window clicked); false when none shows.
bool focusWindowNamed(const char* part);
// Sets the desktop's work area (the root window's _NET_WORKAREA), as a window manager does for
// the panels it keeps clear; with a width of 0, takes it away. False without a display.
bool setWorkArea(int x, int y, int width, int height);

}  // namespace orvak::views
