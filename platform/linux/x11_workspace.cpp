#include "platform/linux/x11_workspace.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <set>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "platform/front_application.h"
#include "platform/linux/proc_apps.h"
#include "platform/process.h"

namespace orvak::x11 {

namespace {
// How long xdg-open may take to hand an address over.
constexpr double kOpenTimeout = 20;
// How often the focus is looked at on a desktop without a window manager.
constexpr int kFocusPollMs = 250;
}  // namespace

std::shared_ptr<X11Workspace> X11Workspace::open(bool wayland, MarkedApplications marked) {
  auto c = Connection::open();
  if (!c) return nullptr;
  return std::shared_ptr<X11Workspace>(new X11Workspace(std::move(c), wayland, std::move(marked)));
}

X11Workspace::X11Workspace(std::unique_ptr<Connection> queries, bool wayland, MarkedApplications marked)
    : queries_(std::move(queries)),
      front_(wayland ? nullptr : FrontQuery::open()),
      wayland_(wayland),
      marked_(wayland ? std::move(marked) : MarkedApplications{}),
      // From the start: the shell's extension tells the window in front as Orvak's name appears,
      // and then only when something changes.
      shell_(wayland ? gnome::ShellWindowPlaces::open() : nullptr) {}

X11Workspace::~X11Workspace() { stopWatch(); }

std::optional<platform::RunningApplication> X11Workspace::describe(pid_t pid, const WindowClass& windowClass) {
  std::lock_guard lock(describedLock_);
  return described_.describe(pid, windowClass);
}

std::optional<platform::RunningApplication> X11Workspace::applicationOf(Connection& c, Window w) {
  const auto pid = processOf(c, w);
  if (!pid) return std::nullopt;
  return describe(*pid, c.windowClass(w));
}

std::optional<pid_t> X11Workspace::processOf(Connection& c, Window w) const {
  if (auto own = c.pidOf(w)) return own;
  if (wayland_) return std::nullopt;
  return c.clientPidOf(w);
}

std::optional<FrontQuery::Front> X11Workspace::askFront() {
  if (!front_) return std::nullopt;
  auto front = front_->ask();
  // A window that names no process of its own (a frame, a program that sets none) is looked for
  // the old way, in the windows it holds.
  if (!front || !front->pid) return std::nullopt;
  return front;
}

std::optional<platform::RunningApplication> X11Workspace::frontmostApplication() {
  std::vector<pid_t> clients;
  {
    std::lock_guard lock(queryLock_);
    if (const auto front = askFront()) {
      if (auto app = describe(*front->pid, front->windowClass)) return app;
    }
    const auto active = queries_->activeWindow();
    if (active) {
      if (auto app = applicationOf(*queries_, *active)) return app;
    }
    if (!marked_) return std::nullopt;
    for (Window w : queries_->topLevels()) {
      if (const auto pid = processOf(*queries_, w)) clients.push_back(*pid);
    }
  }
  // Asked outside the lock: the accessibility tree may take a while to answer.
  const auto pid = platform::markedFront(marked_(), clients);
  if (!pid) return std::nullopt;
  return describe(*pid, std::nullopt);
}

std::optional<platform::WindowInfo> X11Workspace::activeWindow() {
  std::lock_guard lock(queryLock_);
  if (auto front = askFront()) {
    platform::WindowInfo info;
    info.number = static_cast<std::int64_t>(front->window);
    info.ownerPid = front->pid;
    info.bounds = front->frame;
    info.alpha = front->alpha;
    info.title = std::move(front->title);
    return info;
  }
  const auto active = queries_->activeWindow();
  if (!active) return std::nullopt;
  // On a Wayland session an X window of no process is the compositor's own, no application's:
  // mutter 48 and GNOME Shell 48 name a 1x1 window of theirs while a Wayland window has the focus.
  const auto pid = processOf(*queries_, *active);
  if (!pid && wayland_) return std::nullopt;
  platform::WindowInfo info;
  info.number = static_cast<std::int64_t>(*active);
  info.ownerPid = pid;
  info.bounds = queries_->frameOf(*active);
  info.alpha = queries_->opacityOf(*active);
  info.title = queries_->titleOf(*active);
  return info;
}

pid_t X11Workspace::ownPid() { return getpid(); }

std::vector<platform::WindowInfo> X11Workspace::onScreenWindows() {
  std::lock_guard lock(queryLock_);
  std::vector<platform::WindowInfo> out;
  std::map<pid_t, std::optional<std::string>> names;
  for (Window w : queries_->topLevels()) {
    platform::WindowInfo info;
    info.number = static_cast<std::int64_t>(w);
    info.ownerPid = processOf(*queries_, w);
    if (info.ownerPid) {
      auto [it, fresh] = names.try_emplace(*info.ownerPid);
      if (fresh) {
        if (auto app = applicationOf(*queries_, w)) it->second = app->name;
      }
      info.owner = it->second;
    }
    info.bounds = queries_->frameOf(w);
    info.alpha = queries_->opacityOf(w);
    out.push_back(std::move(info));
  }
  return out;
}

std::vector<platform::RunningApplication> X11Workspace::runningApplications() {
  std::lock_guard lock(queryLock_);
  std::vector<platform::RunningApplication> out;
  std::set<pid_t> seen;
  for (Window w : queries_->topLevels()) {
    const auto pid = processOf(*queries_, w);
    if (!pid || !seen.insert(*pid).second) continue;
    if (auto app = describe(*pid, queries_->windowClass(w))) out.push_back(std::move(*app));
  }
  return out;
}

bool X11Workspace::isRunning(pid_t pid, std::uint64_t launchedAt) { return processRunning(pid, launchedAt); }

std::optional<double> X11Workspace::secondsSinceLaunch(pid_t pid, std::uint64_t launchedAt) {
  return secondsRunning(pid, launchedAt);
}

bool X11Workspace::activate(pid_t pid) {
  std::lock_guard lock(queryLock_);
  Display* d = queries_->display();
  for (Window w : queries_->topLevels()) {
    if (processOf(*queries_, w) != pid) continue;
    if (queries_->hasWindowManager()) {
      // Asking the window manager, as a pager does (source 2), so that focus-stealing rules let it.
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = queries_->atom("_NET_ACTIVE_WINDOW");
      e.xclient.format = 32;
      e.xclient.data.l[0] = 2;
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(d, queries_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
      XRaiseWindow(d, w);
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    XSync(d, False);
    return true;
  }
  return false;
}

bool X11Workspace::openUrl(const std::string& address) {
  // Only absolute addresses, and never one xdg-open could take for an option.
  const auto colon = address.find(':');
  if (address.empty() || address.front() == '-' || colon == std::string::npos || colon == 0) return false;
  const auto result = platform::runProcess({"xdg-open", address}, std::nullopt, kOpenTimeout);
  return result && result->status == 0;
}

std::optional<platform::Workspace::HeldSelection> X11Workspace::primarySelection(pid_t pid) {
  // The owner answers from its own main loop: a busy program is not waited for long.
  constexpr double kAnswerSeconds = 0.25;
  std::lock_guard lock(queryLock_);
  return queries_->primarySelectionOf(pid, kAnswerSeconds);
}

std::optional<ax::Point> X11Workspace::accessibilityOrigin(pid_t pid, const std::optional<std::string>& title) {
  if (!wayland_) return ax::Point{};
  {
    // An XWayland client's coordinates are X's, which are the screen's.
    std::lock_guard lock(queryLock_);
    for (Window w : queries_->topLevels()) {
      if (processOf(*queries_, w) == pid) return ax::Point{};
    }
  }
  const auto window = compositorPlace(pid, title);
  if (!window) return std::nullopt;
  return ax::Point{window->bounds.x, window->bounds.y};
}

std::optional<kwin::WindowPlace> X11Workspace::compositorPlace(pid_t pid, const std::optional<std::string>& title) {
  std::lock_guard lock(placesLock_);
  if (!placesAsked_) {
    placesAsked_ = true;
    places_ = kwin::KWinWindowPlaces::open();
    if (!places_ && !shell_) Log::write("Workspace: this compositor tells no Wayland window's place on screen");
  }
  if (!places_) return shell_ ? shell_->frontWindowOf(pid) : std::nullopt;
  const auto windows = places_->windowsOf(pid);
  if (!windows) return std::nullopt;
  return kwin::pickWindow(*windows, title);
}

bool X11Workspace::wantsShellExtension() {
  return wayland_ && shell_ && gnome::shellExtensionEnabled() == false;
}

std::optional<ax::Point> X11Workspace::contentOrigin(pid_t pid, const std::optional<std::string>& title,
                                                    ax::Size drawn) {
  {
    std::lock_guard lock(queryLock_);
    // The program's window of that title, else its largest (a GTK program keeps a 1x1 window of
    // its own off screen).
    std::optional<Window> chosen;
    std::optional<ax::Rect> frame;
    for (Window w : queries_->topLevels()) {
      if (processOf(*queries_, w) != pid) continue;
      const auto f = queries_->frameOf(w);
      if (!f) continue;
      const bool titled = title && queries_->titleOf(w) == title;
      if (titled || !frame || f->width * f->height > frame->width * frame->height) {
        chosen = w;
        frame = f;
      }
      if (titled) break;
    }
    if (chosen) {
      // left, right, top, bottom
      const auto margins = queries_->cardinals(*chosen, queries_->atom("_GTK_FRAME_EXTENTS"), XA_CARDINAL, 4);
      if (margins.size() == 4) {
        return ax::Point{frame->x + static_cast<double>(margins[0]), frame->y + static_cast<double>(margins[2])};
      }
      return ax::Point{frame->x + std::max(0.0, (frame->width - drawn.width) / 2),
                       frame->y + std::max(0.0, (frame->height - drawn.height) / 2)};
    }
  }
  if (!wayland_) return std::nullopt;
  const auto window = compositorPlace(pid, title);
  if (!window) return std::nullopt;
  const ax::Rect content = window->content();
  return ax::Point{content.x, content.y};
}

std::optional<std::uint64_t> X11Workspace::addActivationObserver(ActivationHandler handler) {
  std::lock_guard lock(observers_->lock);
  if (!watcher_.joinable()) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return std::nullopt;
    // The window active now is taken here, not when the thread gets going: an activation in
    // between is then still a change.
    std::optional<Window> active;
    {
      std::lock_guard queries(queryLock_);
      active = queries_->activeWindow();
    }
    watcher_ = std::thread([this, active] { watch(active); });
  }
  const std::uint64_t token = observers_->nextToken++;
  observers_->handlers.emplace(token, std::move(handler));
  return token;
}

void X11Workspace::removeActivationObserver(std::uint64_t token) {
  std::lock_guard lock(observers_->lock);
  observers_->handlers.erase(token);
}

void X11Workspace::stopWatch() {
  if (!watcher_.joinable()) return;
  stopping_ = true;
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);
  watcher_.join();
  close(wake_[0]);
  close(wake_[1]);
}

void X11Workspace::watch(std::optional<Window> last) {
  pthread_setname_np(pthread_self(), "orvak.xwindows");
  auto c = Connection::open();
  if (!c) {
    Log::write("Workspace: cannot watch activations: the X display does not answer");
    return;
  }
  const Atom activeAtom = c->atom("_NET_ACTIVE_WINDOW");
  XSelectInput(c->display(), c->root(), PropertyChangeMask);
  XFlush(c->display());
  const int fd = ConnectionNumber(c->display());
  while (!stopping_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const bool managed = c->hasWindowManager();
    poll(fds, 2, managed ? -1 : kFocusPollMs);
    if (stopping_) break;
    bool changed = false;
    while (XPending(c->display())) {
      XEvent e;
      XNextEvent(c->display(), &e);
      if (e.type == PropertyNotify && e.xproperty.atom == activeAtom) changed = true;
    }
    if (!changed && managed) continue;
    const auto now = c->activeWindow();
    if (now == last) continue;
    last = now;
    if (!now) continue;
    const auto app = applicationOf(*c, *now);
    if (!app) continue;
    std::vector<std::uint64_t> tokens;
    {
      std::lock_guard lock(observers_->lock);
      for (const auto& [token, h] : observers_->handlers) tokens.push_back(token);
    }
    // Each observer is looked up again on the main queue: one removed meanwhile hears nothing.
    for (std::uint64_t token : tokens) {
      dispatch::main().async([observers = observers_, token, app = *app] {
        ActivationHandler handler;
        {
          std::lock_guard lock(observers->lock);
          if (auto it = observers->handlers.find(token); it != observers->handlers.end()) handler = it->second;
        }
        if (handler) handler(app);
      });
    }
  }
}

}  // namespace orvak::x11
