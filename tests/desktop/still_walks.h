// Two walks of a window compared must be walks of the same window: a real application keeps
// changing for a while after it shows (Chromium resizes its tool bar after the page is drawn), so a
// comparison of two walks taken a moment apart fails now and then for no fault of the walk.
#pragma once

#include <functional>
#include <optional>

#include "app/capture/ax_walker.h"
#include "tests/desktop/child_process.h"

namespace orvak::test {

// Whether two walks recorded the same window.
inline bool sameWalk(const WalkResult& a, const WalkResult& b) {
  return a.nodes == b.nodes && a.windowTitle == b.windowTitle && a.windowFrame == b.windowFrame && a.url == b.url &&
         a.cappedLists == b.cappedLists && a.truncated == b.truncated;
}

// The same window walked one element at a time and fetched ahead while it held still.
struct WalkPair {
  WalkResult live;
  WalkResult ahead;
};

struct StillWalks {
  // The walk one element at a time and the walk fetched ahead that are compared (a test may count
  // what each asks).
  std::function<WalkResult(const ax::Element&)> live = [](const ax::Element& w) {
    return AXWalker::walk(w, {.readAhead = false});
  };
  std::function<WalkResult(const ax::Element&)> ahead = [](const ax::Element& w) { return AXWalker::walk(w); };
  // Whether the window shows what the test is about yet (its page, its title).
  std::function<bool(const WalkResult&)> ready = [](const WalkResult&) { return true; };
};

// Walks the window one element at a time, then fetched ahead, then one element at a time again,
// until the first and the last agree: the window held still across the walk fetched ahead. Gives
// up after `seconds`.
inline std::optional<WalkPair> walkWhileStill(const std::function<std::optional<ax::Element>()>& window,
                                              double seconds, const StillWalks& walks = {}) {
  std::optional<WalkPair> pair;
  pollUntil(seconds, [&] {
    const auto w = window();
    if (!w) return false;
    WalkResult live = walks.live(*w);
    if (!walks.ready(live)) return false;
    WalkResult ahead = walks.ahead(*w);
    if (!sameWalk(live, AXWalker::walk(*w, {.readAhead = false}))) return false;
    pair = WalkPair{std::move(live), std::move(ahead)};
    return true;
  });
  return pair;
}

}  // namespace orvak::test
