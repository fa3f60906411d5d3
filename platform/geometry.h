// Points, sizes and rectangles in global screen points: origin at the top left of the primary
// screen, y downwards. Apart from the accessibility interface (platform/ax.h) so that headers
// that only place things on screen do not pull in the whole of it.
#pragma once

namespace orvak::ax {

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

}  // namespace orvak::ax
