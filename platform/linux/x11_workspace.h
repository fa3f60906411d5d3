// The workspace of an X11 desktop, after the window manager conventions (EWMH): the front
// application from the active window and the process owning it, the windows on screen, the
// applications coming to the front, and opening addresses with xdg-open.
//
// Without a window manager (a bare X server) the window holding the keyboard focus stands in for
// the active one, the mapped top-level windows for the window list, and activations are noticed
// by looking at the focus four times a second.
//
// On a Wayland session (X being XWayland) a window that X does not know is a Wayland window: while
// X names no application's window, the front application is the one the accessibility tree marks
// (platform/front_application.h), and a Wayland window's place on screen comes from the compositor
// where it tells it (KDE's, platform/linux/kwin_window_places.h; GNOME's through Orvak's shell
// extension, platform/linux/shell_window_places.h).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/linux/kwin_window_places.h"
#include "platform/linux/process_descriptions.h"
#include "platform/linux/shell_window_places.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_front.h"
#include "platform/workspace.h"

namespace orvak::x11 {

class X11Workspace final : public platform::Workspace {
 public:
  // The processes with a window the accessibility tree marks active.
  using MarkedApplications = std::function<std::vector<pid_t>()>;
  // None when no X display can be opened. `wayland`: the X server is XWayland on a Wayland session;
  // `marked` then tells the front application while X names none (none: nothing does).
  static std::shared_ptr<X11Workspace> open(bool wayland = false, MarkedApplications marked = {});
  ~X11Workspace() override;

  // The application of X's active window; on a Wayland session, while X names no application's
  // window, the one application the accessibility tree marks that is not an X client.
  std::optional<platform::RunningApplication> frontmostApplication() override;
  bool seesEveryWindow() override { return !wayland_; }
  pid_t ownPid() override;
  std::vector<platform::WindowInfo> onScreenWindows() override;
  // _NET_ACTIVE_WINDOW (else the window with the keyboard focus): its number, process, place and
  // title; on a Wayland session, none when that window belongs to no process (the compositor's
  // own).
  std::optional<platform::WindowInfo> activeWindow() override;
  std::optional<std::uint64_t> addActivationObserver(ActivationHandler handler) override;
  void removeActivationObserver(std::uint64_t token) override;
  std::vector<platform::RunningApplication> runningApplications() override;
  // From /proc alone: no window or desktop entry is looked at.
  bool isRunning(pid_t pid, std::uint64_t launchedAt) override;
  std::optional<double> secondsSinceLaunch(pid_t pid, std::uint64_t launchedAt) override;
  bool activate(pid_t pid) override;
  bool openUrl(const std::string& address) override;
  std::optional<ax::Point> accessibilityOrigin(pid_t pid, const std::optional<std::string>& title) override;
  // An X window's place, inside the margins _GTK_FRAME_EXTENTS names (set where the window manager
  // takes them), else inside equal margins round the size drawn; a window X does not know (on
  // Wayland) at its content's corner, inside the shadow it draws, where the compositor tells it.
  std::optional<ax::Point> contentOrigin(pid_t pid, const std::optional<std::string>& title, ax::Size drawn) override;
  // GNOME Shell on Wayland without Orvak's extension switched on.
  bool wantsShellExtension() override;
  // PRIMARY, when a window of the process owns it.
  std::optional<HeldSelection> primarySelection(pid_t pid) override;

 private:
  X11Workspace(std::unique_ptr<Connection> queries, bool wayland, MarkedApplications marked);
  // The process as kept since it was first described (process_descriptions.h).
  std::optional<platform::RunningApplication> describe(pid_t pid, const WindowClass& windowClass);
  // The application of window `w`'s process, asked on `c` (the caller's to guard).
  std::optional<platform::RunningApplication> applicationOf(Connection& c, Window w);
  // The process window `w` belongs to: the one it names (_NET_WM_PID), else, on X11, the one the
  // X Resource extension ties its client to: some X clients (Xt's and Athena's programs) name
  // none. On a Wayland session an X window that names none is the compositor's own.
  std::optional<pid_t> processOf(Connection& c, Window w) const;
  // A Wayland window's place, where the compositor tells it.
  std::optional<kwin::WindowPlace> compositorPlace(pid_t pid, const std::optional<std::string>& title);
  void watch(std::optional<Window> last);  // the activation thread
  void stopWatch();

  // The active window asked in one flight where it can be; none on a Wayland session, whose
  // compositor's own windows take the old way's care.
  std::optional<FrontQuery::Front> askFront();

  std::mutex queryLock_;  // guards queries_ and front_
  std::unique_ptr<Connection> queries_;
  const std::unique_ptr<FrontQuery> front_;
  std::mutex describedLock_;  // guards described_; taken after queryLock_ where both are
  ProcessDescriptions described_;

  // Shared with the deliveries still queued on the main queue.
  struct Observers {
    std::mutex lock;
    std::map<std::uint64_t, ActivationHandler> handlers;
    std::uint64_t nextToken = 1;
  };
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
  const bool wayland_;
  const MarkedApplications marked_;
  std::mutex placesLock_;  // guards places_ and placesAsked_
  std::unique_ptr<kwin::KWinWindowPlaces> places_;
  bool placesAsked_ = false;
  const std::unique_ptr<gnome::ShellWindowPlaces> shell_;  // GNOME Shell with Orvak's extension

  std::thread watcher_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
};

}  // namespace orvak::x11
