// Orvak's own windows as X shows them on a Wayland test desktop (they stay X11 windows through
// XWayland): which are mapped, where, and what they show.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace orvak::test {

struct ShownWindow {
  unsigned long id = 0;
  bool overrideRedirect = false;
  ax::Rect bounds;  // on the screen
};

// The mapped top-level X windows of a process, on the display of the environment.
std::vector<ShownWindow> shownWindowsOf(pid_t pid);

// What a window shows now, as 0xAARRGGBB pixels row by row; none when X gives no picture.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};
std::optional<Picture> pictureOf(unsigned long window);

}  // namespace orvak::test
