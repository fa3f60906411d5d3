// Where a Wayland window's content lies, from the two places KWin tells: a GTK 4 window counts its
// coordinates from there, so a band put at the buffer's corner would lie a shadow's width off.
#include <gtest/gtest.h>

#include "platform/linux/kwin_window_places.h"

namespace orvak::kwin {
namespace {

TEST(KWinWindowPlace, TheContentIsWhereTheBufferAndTheFrameOverlap) {
  struct Case {
    const char* what;
    ax::Rect buffer, frame, content;
  };
  const Case cases[] = {
      {"GTK 4 (libadwaita) draws its shadow round its frame (gnome-text-editor on KWin 6.3)",
       {229, 85, 822, 670}, {290, 140, 700, 575}, {290, 140, 700, 575}},
      {"KWin draws the title bar and borders round the buffer (GTK 3, Qt)",
       {300, 130, 640, 480}, {296, 100, 648, 514}, {300, 130, 640, 480}},
      {"no decoration, no shadow: all three agree", {0, 0, 1280, 800}, {0, 0, 1280, 800}, {0, 0, 1280, 800}},
  };
  for (const auto& c : cases) {
    const WindowPlace place{"Ferry", c.buffer, true, c.frame};
    EXPECT_EQ(place.content(), c.content) << c.what;
  }
}

}  // namespace
}  // namespace orvak::kwin
