// Which window of an application is the one in front of the user: the capture reads it and the
// highlighter draws over it only while it stays there.
//
// Two sources can tell, and neither is enough alone. The window server names its active window
// (on X11, _NET_ACTIVE_WINDOW) but knows nothing of the accessibility tree; the tree marks a window
// active, but toolkits leave stale marks (Chromium keeps its first window marked while the first
// private window of a session is in front), and under Wayland it is all there is. The rule, the
// first that tells:
//  1. The server names an active window of the application's process: the application's window
//     that lies where the server's lies (its frame nearer than any other's, by more than a few
//     points); among windows in one place, those whose title disagrees with the server's are ruled
//     out and the one the tree marks is taken. Where no frame lies near it (a toolkit that does not
//     say where its windows are), the one window whose title agrees with the server's.
//  2. The server names no window, or one of another process: the window the tree marks
//     (AXWalker::pickWindow between the focused and the main window), else the application's only
//     window.
// Otherwise Orvak cannot tell and reads nothing: the window behind a private one is exactly what
// must not be read in its place.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ax.h"
#include "platform/workspace.h"

namespace orvak::FrontWindow {

struct Found {
  std::optional<ax::Element> window;  // absent: the application shows no window, or `unsure`
  bool unsure = false;                // it has windows, but which one is in front cannot be told
  // The server's number for the window, when it was the server that named it (rule 1).
  std::optional<std::int64_t> serverNumber;
  // No window was found because the application did not answer in time: it is busy or stuck,
  // which is no fault of the window it shows.
  bool slow = false;
  // The application is not on the accessibility bus at all (a program without an accessibility
  // bridge): its windows are the server's, and nothing in them can be read.
  bool absent = false;
};

// The application's window in front; `serverActive` is what the workspace says is active now.
Found find(const ax::Element& application, pid_t pid, const std::optional<platform::WindowInfo>& serverActive);

// One of the application's windows as the matching sees it.
struct Candidate {
  std::optional<ax::Rect> frame;
  std::optional<std::string> title;
  bool marked = false;  // the tree marks it as the application's active window
};
// Rule 1 over plain facts: the index of the candidate that is the server's window, or none.
std::optional<std::size_t> match(const std::vector<Candidate>& candidates, const platform::WindowInfo& server);

// Whether the window a capture found is still the one in front: the server's active window is
// still that window when the server had named it, else its application is still in front.
bool stillInFront(platform::Workspace& workspace, pid_t pid, std::optional<std::int64_t> serverNumber);

}  // namespace orvak::FrontWindow
