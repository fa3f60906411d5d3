#include "app/capture/front_window.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "app/capture/ax_walker.h"

namespace orvak::FrontWindow {

namespace {

// Points by which the nearest frame must beat the next to be the server's window alone: windows a
// window manager cascades lie tens of points apart, while the server and the tree place one window
// within a point or two (or all of them off by the same shadow margin).
constexpr double kClearlyNearer = 8;

// How far apart the server's window and an application's frame may lie and still be one window:
// the sum of the four edges' distances.
double distance(const ax::Rect& a, const ax::Rect& b) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs((a.x + a.width) - (b.x + b.width)) +
         std::abs((a.y + a.height) - (b.y + b.height));
}

// Near enough to be the same window drawn with a border or shadow the other source leaves out.
bool near(double d, const ax::Rect& server) { return d <= std::max(40.0, 0.25 * (server.width + server.height)); }

// A title the tree gives with something added to the server's ("Page - Chromium (Incognito)" for
// "Page - Chromium"), or the other way round.
bool titlesAgree(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  return a.starts_with(b) || b.starts_with(a);
}

// The one index among `among` that `keep` holds for, or none.
template <class Keep>
std::optional<std::size_t> theOne(const std::vector<std::size_t>& among, Keep keep) {
  std::optional<std::size_t> found;
  for (const std::size_t i : among) {
    if (!keep(i)) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

std::optional<ax::Element> elementOf(const ax::Element& application, ax::Attribute attribute) {
  auto r = application.attribute(attribute);
  if (!r) return std::nullopt;
  if (const auto* e = r.value.as<ax::Element>(); e && *e) return *e;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> match(const std::vector<Candidate>& candidates, const platform::WindowInfo& server) {
  std::vector<std::size_t> all(candidates.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;

  std::vector<std::size_t> nearest;
  if (server.bounds) {
    double best = std::numeric_limits<double>::infinity();
    for (const std::size_t i : all) {
      if (!candidates[i].frame) continue;
      const double d = distance(*candidates[i].frame, *server.bounds);
      if (near(d, *server.bounds)) best = std::min(best, d);
    }
    for (const std::size_t i : all) {
      if (!candidates[i].frame) continue;
      const double d = distance(*candidates[i].frame, *server.bounds);
      if (near(d, *server.bounds) && d < best + kClearlyNearer) nearest.push_back(i);
    }
  }
  const auto agrees = [&](std::size_t i) {
    return server.title && candidates[i].title && titlesAgree(*candidates[i].title, *server.title);
  };
  if (nearest.empty()) return theOne(all, agrees);
  if (nearest.size() == 1) return nearest.front();
  // Windows in one place: a title that disagrees with the server's rules a window out, but one that
  // agrees proves nothing (a private window's is the other's with a mark added by the tree alone).
  std::vector<std::size_t> kept;
  std::copy_if(nearest.begin(), nearest.end(), std::back_inserter(kept), agrees);
  if (kept.empty()) kept = nearest;
  if (kept.size() == 1) return kept.front();
  return theOne(kept, [&](std::size_t i) { return candidates[i].marked; });
}

Found find(const ax::Element& application, pid_t pid, const std::optional<platform::WindowInfo>& serverActive) {
  std::vector<ax::Element> windows;
  const auto listed = application.attribute(ax::attr::windows);
  if (listed) {
    if (const auto* list = listed.value.as<ax::ElementList>()) windows = *list;
  } else if (listed.error == ax::Error::cannotComplete) {
    // Each further request would wait its time-out too, for nothing.
    return {std::nullopt, false, std::nullopt, true, false};
  } else if (listed.error == ax::Error::invalidElement) {
    return {std::nullopt, false, std::nullopt, false, true};
  }
  const auto focused = elementOf(application, ax::attr::focusedWindow);

  if (serverActive && serverActive->ownerPid == pid) {
    std::vector<Candidate> candidates;
    candidates.reserve(windows.size());
    for (const ax::Element& w : windows) {
      Candidate c;
      if (const auto f = AXWalker::frame(w)) c.frame = ax::Rect{(*f)[0], (*f)[1], (*f)[2], (*f)[3]};
      c.title = AXWalker::string(w, ax::attr::title);
      c.marked = focused && *focused == w;
      candidates.push_back(std::move(c));
    }
    const auto i = match(candidates, *serverActive);
    if (!i) return {std::nullopt, true, std::nullopt, false, false};
    return {windows[*i], false, serverActive->number, false, false};
  }

  if (focused || elementOf(application, ax::attr::mainWindow))
    return {AXWalker::pickWindow(application), false, std::nullopt, false, false};
  if (windows.size() == 1) return {windows.front(), false, std::nullopt, false, false};
  return {std::nullopt, !windows.empty(), std::nullopt, false, false};
}

bool stillInFront(platform::Workspace& workspace, pid_t pid, std::optional<std::int64_t> serverNumber) {
  if (serverNumber) {
    const auto active = workspace.activeWindow();
    return active && active->number == *serverNumber;
  }
  const auto front = workspace.frontmostApplication();
  return front && front->pid == pid;
}

}  // namespace orvak::FrontWindow
