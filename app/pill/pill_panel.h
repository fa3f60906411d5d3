// The pill's window and the screens it stands on, as the pill controller sees them. The views
// implement both with Qt; tests use fakes. Coordinates are logical pixels, origin top left.
#pragma once

#include <optional>
#include <vector>

#include "platform/geometry.h"

namespace orvak {

// The transparent margin around what the panel draws (the capsule or the card), on every side.
inline constexpr double kPillPanelMargin = 34;

class PillPanel {
 public:
  virtual ~PillPanel() = default;
  // Shows the panel on top without taking focus from anyone.
  virtual void orderFront() = 0;
  virtual void orderOut() = 0;
  virtual void setFrame(const ax::Rect& frame) = 0;
  virtual ax::Rect frame() const = 0;
  virtual bool isVisible() const = 0;
  // While true, clicks pass through the panel to the windows below.
  virtual void setIgnoresMouse(bool ignores) = 0;
  virtual void setAlpha(double alpha) = 0;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // The available area (without panels and docks) of the screen under the pointer, else of the
  // primary screen; none without any screen.
  virtual std::optional<ax::Rect> underPointer() const = 0;
  // The available area of the primary screen, if there is one.
  virtual std::optional<ax::Rect> primary() const = 0;
  // The available area of the screen that shows the most of `window` (global coordinates); none
  // when no screen shows any of it.
  virtual std::optional<ax::Rect> holding(const ax::Rect& window) const = 0;
};

// One screen: its whole area and its available area (without panels and docks).
struct ScreenAreas {
  ax::Rect whole;
  ax::Rect available;
};
// Of `screens`, the available area of the one whose whole area shows the most of `window`; the
// first such on a tie, none when none shows any of it.
std::optional<ax::Rect> screenHolding(const std::vector<ScreenAreas>& screens, const ax::Rect& window);

}  // namespace orvak
