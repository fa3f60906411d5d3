// The pill as a screen reader meets it: one element named by the read's state ("Paused, The
// quiet history of maps") holding a push button for each of its buttons, each named, placed where
// it is drawn, and pressed by the reader's action as by a click; the one with the keyboard's focus
// while the pill holds the keyboard is focused.
#pragma once

namespace orvak::views::pill {

// Makes every PillView report itself so (once per process; the view calls it).
void installPillAccessibility();

}  // namespace orvak::views::pill
