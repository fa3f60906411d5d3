// The workspace: which application is in front, which are running, the windows on screen, which
// application came to the front, and who we are; bringing an application forward and opening an
// address in its default application.
//
// Answers come from the desktop at the moment of asking. A backend may keep what program a process
// is, looking again at what can change in its life; which window is in front it never keeps.
// Every member may be called from any thread. A backend that cannot do something keeps the default
// answer (nothing running, nothing activated or opened), so callers fall through to their next
// choice.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace orvak::platform {

struct RunningApplication {
  std::optional<std::string> name;  // the localized name; some applications have none
  std::optional<std::string> bundleId;
  pid_t pid = 0;
  // When this process started, on a clock of the backend's choosing: two processes that had the
  // same id one after the other differ here, so a relaunched application is told from the old one.
  std::uint64_t launchedAt = 0;
  // Entry names of the application bundle's frameworks folder; empty when it has no bundle or the
  // folder cannot be listed. On Linux, the executable's folder's.
  std::vector<std::string> frameworks;
  // The file name of the process's executable ("soffice.bin"); none when it cannot be read.
  std::optional<std::string> executable;
  // The file names of the web engines' libraries the process has mapped (WebEngines in
  // core/page/program_facts.h); empty when it mapped none, or they cannot be read.
  std::vector<std::string> webEngines;
  bool operator==(const RunningApplication&) const = default;
};

// One window on screen, as the window server describes it. What the server does not know (a window
// without an owning process, a window manager that keeps no opacity) is absent.
struct WindowInfo {
  std::int64_t number = 0;           // the server's window number, unique while it exists
  std::optional<std::string> owner;  // the owning application's name
  std::optional<pid_t> ownerPid;
  std::optional<ax::Rect> bounds;  // global screen points, origin top left
  std::optional<double> alpha;     // opacity, 0 (invisible) to 1
  std::optional<std::string> title;
  bool operator==(const WindowInfo&) const = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // The application that receives key presses; none when nothing is in front.
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // This program's own process id.
  virtual pid_t ownPid() = 0;

  // The windows on screen now, front to back, desktop background and panels' own surfaces left
  // out. Empty when the server gives no list.
  virtual std::vector<WindowInfo> onScreenWindows() = 0;
  // The window the window server says is in front (the one receiving key presses), with its owner,
  // place and title as far as the server knows them. None when it names none: nothing is in
  // front, or the window in front is one it cannot see (a Wayland client seen from XWayland).
  // Which accessibility window it is, is for app/capture/front_window.h to find out.
  virtual std::optional<WindowInfo> activeWindow() { return std::nullopt; }
  // Whether every window that can be in front is one this workspace sees. False on a Wayland
  // session, where a window in front may be one that neither X nor the accessibility tree names
  // (a toolkit that marks no window active): no front application then means Orvak cannot tell
  // which window is in front, not that there is none.
  virtual bool seesEveryWindow() { return true; }

  // Calls `handler` on the main queue each time an application becomes the active one (ours
  // included), with what is known of it. Returns a token for `removeActivationObserver`, or none
  // when activations cannot be watched.
  using ActivationHandler = std::function<void(const RunningApplication&)>;
  virtual std::optional<std::uint64_t> addActivationObserver(ActivationHandler handler) = 0;
  // No call of that observer's handler starts after this returns. Unknown tokens are ignored.
  virtual void removeActivationObserver(std::uint64_t token) = 0;
  // Every application with a user interface, in the desktop's order.
  virtual std::vector<RunningApplication> runningApplications() { return {}; }
  // Whether the process `pid` that was launched at `launchedAt` still runs, with or without
  // windows (a process id used again by a later program does not count). By default: whether it
  // is among the running applications.
  virtual bool isRunning(pid_t pid, std::uint64_t launchedAt) {
    for (const auto& a : runningApplications()) {
      if (a.pid == pid && a.launchedAt == launchedAt) return true;
    }
    return false;
  }
  // How long ago the process `pid` launched at `launchedAt` started, in seconds; none when that
  // cannot be told (a process gone, a desktop that keeps no start times).
  virtual std::optional<double> secondsSinceLaunch(pid_t /*pid*/, std::uint64_t /*launchedAt*/) {
    return std::nullopt;
  }
  // Brings the application's windows to the front; false when it could not.
  virtual bool activate(pid_t /*pid*/) { return false; }
  // Opens an absolute address (http, https, file...) in the desktop's default application for it;
  // false when nothing took it.
  virtual bool openUrl(const std::string& /*address*/) { return false; }
  // The screen point that the Accessibility coordinates of `pid`'s window titled `title` count
  // from. Most windows report screen coordinates already: the screen's origin. A Wayland window
  // reports coordinates within itself, so its place on screen, where the compositor tells it;
  // none where it cannot be told (GNOME's compositor tells no window's place), and nothing drawn at
  // those coordinates would land on the window. May take a round trip to the compositor.
  virtual std::optional<ax::Point> accessibilityOrigin(pid_t /*pid*/, const std::optional<std::string>& /*title*/) {
    return ax::Point{};
  }
  // Whether the band over this desktop's windows waits on a step the user has not taken: on GNOME
  // Shell, switching Orvak's shell extension on (the shell tells ordinary programs no window's
  // place). May take a round trip to the desktop.
  virtual bool wantsShellExtension() { return false; }
  // The same for a program that counts from its own window's corner wherever the window is (GTK 4
  // on X11 as on Wayland): the screen point where the window's content begins, inside the margin
  // its surface keeps round it for shadows and resize handles. `drawn` is the size the program
  // gives its window. None where the window cannot be found or placed.
  virtual std::optional<ax::Point> contentOrigin(pid_t pid, const std::optional<std::string>& title,
                                                 ax::Size /*drawn*/) {
    return accessibilityOrigin(pid, title);
  }

  // What a program holds as the desktop's primary selection.
  struct HeldSelection {
    std::string text;
    // How long ago, in milliseconds, the program took the selection (the last time it selected
    // something); none when it does not say.
    std::optional<std::int64_t> heldForMs;
  };
  // The text the process `pid` holds now as the desktop's primary selection: what a mouse
  // selection in one of its windows put there. Many programs keep holding it after the selection
  // is gone from their window. None when another program holds it, nothing does, or the desktop
  // has no such selection. May take a round trip to the window server and two to the program.
  virtual std::optional<HeldSelection> primarySelection(pid_t /*pid*/) { return std::nullopt; }
};

}  // namespace orvak::platform
