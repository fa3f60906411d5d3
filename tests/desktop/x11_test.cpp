// The X11 workspace and input backends on a private X server without a window manager: key
// presses, clicks and scroll steps made with XTest, windows of our own and of a fixture program.
// gtest before Xlib: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <thread>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "app/hotkey/modifier_tap.h"
#include "core/base/dispatch.h"
#include "core/base/read_file.h"
#include "core/base/timing.h"
#include "platform/keys.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

// clang-format off
#include "platform/linux/proc_apps.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_front.h"
#include "platform/linux/x11_workspace.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// clang-format on

namespace orvak {
namespace {

using test::ChildProcess;

// Runs the main queue until a condition holds, looking every 20 ms. The bound only ends a test
// that has already failed: a loaded machine may take many seconds to start a program.
constexpr double kPatience = 30;
bool waitFor(const std::function<bool()>& done, double seconds = kPatience) {
  return test::pollUntil(seconds, [&] {
    dispatch::mainloop::drain();
    return done();
  });
}

class X11 : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display";
    events_ = x11::X11Events::open();
    workspace_ = x11::X11Workspace::open();
    ASSERT_TRUE(events_ && workspace_);
  }
  void TearDown() override {
    for (Window w : windows_) XDestroyWindow(display_, w);
    if (display_) XCloseDisplay(display_);
  }

  // A mapped top-level window of ours, owned by `pid` as far as the window list knows.
  Window makeWindow(int x, int y, int width, int height, pid_t pid, const char* cls) {
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, width, height, 0, 0, 0xffffff);
    const unsigned long owner = static_cast<unsigned long>(pid);
    XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&owner), 1);
    XClassHint hint{const_cast<char*>(cls), const_cast<char*>(cls)};
    XSetClassHint(display_, w, &hint);
    XMapRaised(display_, w);
    XSync(display_, False);
    windows_.push_back(w);
    return w;
  }
  void key(unsigned code, bool down) {
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    XFlush(display_);
  }
  void button(int x, int y, unsigned b) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, b, True, CurrentTime);
    XTestFakeButtonEvent(display_, b, False, CurrentTime);
    XFlush(display_);
  }

  // Puts the fixture program in front once it is ready and its window is on the accessibility bus,
  // where a capture looks for the window of the program in front.
  testing::AssertionResult fixtureInFront(ChildProcess& fixture, atspi::AtspiDesktop& ax) {
    if (const auto line = fixture.readLine(kPatience); line != "ready") {
      return testing::AssertionFailure() << "the fixture program said \"" << line.value_or("nothing") << "\", not ready";
    }
    const bool onTheBus = test::pollUntil(kPatience, [&] {
      auto windows = ax.application(fixture.pid()).attribute(ax::attr::windows);
      return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
    });
    if (!onTheBus) return testing::AssertionFailure() << "the fixture's window never came onto the accessibility bus";
    if (!workspace_->activate(fixture.pid())) return testing::AssertionFailure() << "the fixture could not be activated";
    const bool inFront = test::pollUntil(kPatience, [&] {
      const auto front = workspace_->frontmostApplication();
      return front && front->pid == fixture.pid();
    });
    if (!inFront) return testing::AssertionFailure() << "the fixture never came to the front";
    return testing::AssertionSuccess();
  }

  Display* display_ = nullptr;
  std::vector<Window> windows_;
  std::shared_ptr<x11::X11Events> events_;
  std::shared_ptr<x11::X11Workspace> workspace_;
};

TEST_F(X11, RightShiftPressesBecomeOneDoubleTapAndOneHold) {
  auto tap = ModifierTap::make(events_, ModifierTap::Choice::with(platform::kRightShift));
  int doubleTaps = 0, holds = 0, holdEnds = 0;
  std::optional<bool> cancelled;
  tap->onDoubleTap = [&](double) { ++doubleTaps; };
  tap->start();
  ASSERT_TRUE(tap->isWatching());
  // Every Right Shift event as the key monitor reports it, heard after the tap has heard it.
  std::vector<platform::KeyEvent> shifts;
  std::vector<platform::KeyEvent> seen;
  ASSERT_TRUE(events_->addKeyMonitor([&](const platform::KeyEvent& e) {
    if (e.keyCode == platform::kRightShift) shifts.push_back(e);
    seen.push_back(e);
  }));
  // The reader thread selects its events a moment after the monitor is installed: press an
  // unrelated key until the monitor hears it.
  ASSERT_TRUE(waitFor([&] {
    key(platform::kA, true);
    key(platform::kA, false);
    return !seen.empty();
  }));
  EXPECT_EQ(seen.front().kind, platform::KeyEvent::Kind::keyDown);
  EXPECT_EQ(seen.front().keyCode, platform::kA);

  // Two taps. Their lengths and the gap are judged on the X server's stamps, which a loaded
  // machine can stretch past the limits; such an attempt is rightly no double tap, so it is made
  // again (after a press of A, which forgets any half-made tap), but an attempt whose stamps are
  // within the limits must give one. The hold is not listened for yet: it starts on our own clock
  // when the press has been handed over, which a loaded machine can leave later than the release.
  for (int attempt = 0; attempt < 5 && doubleTaps == 0; ++attempt) {
    SCOPED_TRACE(attempt);
    const std::size_t from = shifts.size();
    key(platform::kA, true);
    key(platform::kA, false);
    key(platform::kRightShift, true);
    key(platform::kRightShift, false);
    key(platform::kRightShift, true);
    key(platform::kRightShift, false);
    ASSERT_TRUE(waitFor([&] { return shifts.size() >= from + 4; }));
    const auto& t = shifts;
    const double firstTap = t[from + 1].time - t[from].time;
    const double gap = t[from + 2].time - t[from + 1].time;
    // A millisecond clear of each limit: the stamps count whole milliseconds.
    if (firstTap < ModifierTap::kMaxTapSeconds - 0.001 && gap < ModifierTap::kMaxGapSeconds - 0.001) {
      EXPECT_EQ(doubleTaps, 1) << "tap " << firstTap << " s, gap " << gap << " s";
    }
  }
  ASSERT_EQ(doubleTaps, 1);

  // Held (waiting, key down, until the hold starts), then released.
  tap->onHoldStart = [&] { ++holds; };
  tap->onHoldEnd = [&](bool c) {
    ++holdEnds;
    cancelled = c;
  };
  key(platform::kRightShift, true);
  ASSERT_TRUE(waitFor([&] { return holds > 0; }));
  EXPECT_TRUE(events_->modifierFlags().has(platform::Modifiers::shift));
  key(platform::kRightShift, false);
  ASSERT_TRUE(waitFor([&] { return holdEnds > 0; }));
  EXPECT_EQ(cancelled, false);
  EXPECT_EQ(doubleTaps, 1);
  EXPECT_EQ(holds, 1);
  EXPECT_FALSE(events_->modifierFlags().has(platform::Modifiers::shift));
  tap->stop();
}

TEST_F(X11, ClicksAndScrollsInOtherWindowsAreHeardAndOursAreNot) {
  makeWindow(0, 0, 200, 200, getpid(), "ours");
  makeWindow(300, 0, 200, 200, getpid() + 100000, "theirs");
  std::vector<ax::Point> clicks;
  std::vector<std::uint64_t> pressedAt;
  std::vector<std::uint64_t> heardAt;
  std::vector<platform::ScrollEvent> scrolls;
  std::vector<platform::KeyEvent> keys;
  ASSERT_TRUE(events_->addLeftMouseDownMonitor([&](const platform::Events::MouseDown& d) {
    clicks.push_back(d.at);
    pressedAt.push_back(d.pressedAt);
    heardAt.push_back(dispatch::monotonicNanos());
  }));
  const auto scrollMonitor = events_->addScrollMonitor([&](const platform::ScrollEvent& e) { scrolls.push_back(e); });
  ASSERT_TRUE(scrollMonitor);
  ASSERT_TRUE(events_->addKeyMonitor([&](const platform::KeyEvent& e) { keys.push_back(e); }));
  ASSERT_TRUE(events_->keepScrollTime());
  // Clicking until the reader thread listens.
  ASSERT_TRUE(waitFor([&] {
    button(350, 50, 1);
    return !clicks.empty();
  }));
  EXPECT_EQ(clicks.back(), (ax::Point{350, 50}));
  // The pointer is looked at when an event is read: a key press made with the pointer still in
  // place marks when the events before it have been read.
  const auto settle = [&] {
    keys.clear();
    key(platform::kB, true);
    key(platform::kB, false);
    ASSERT_TRUE(waitFor([&] { return !keys.empty(); }));
  };
  settle();
  clicks.clear();
  pressedAt.clear();
  heardAt.clear();
  scrolls.clear();

  button(50, 50, 1);  // our own window: not heard
  button(50, 50, 5);  // nor scrolled
  settle();
  button(700, 500, 3);  // a right click on the desktop: not a left click
  const std::uint64_t beforePress = dispatch::monotonicNanos();
  button(700, 500, 1);  // the bare desktop: heard
  settle();
  EXPECT_EQ(clicks, (std::vector<ax::Point>{{700, 500}}));
  // When the button went down, on our clock from the server's stamp (whole milliseconds): after
  // the press was made and no later than it was heard.
  ASSERT_EQ(pressedAt.size(), 1U);
  EXPECT_GE(pressedAt.back() + 1'000'000, beforePress);
  EXPECT_LE(pressedAt.back(), heardAt.back());
  EXPECT_TRUE(scrolls.empty());
  EXPECT_FALSE(events_->lastScroll()) << "a scroll in our own window was kept as the wheel's last step";

  const std::uint64_t beforeScroll = dispatch::monotonicNanos();
  ASSERT_TRUE(events_->postScroll({400, 100}, 3));
  ASSERT_TRUE(events_->postScroll({400, 100}, -1));
  settle();
  const platform::ScrollEvent down{{400, 100}, 1, false};
  const platform::ScrollEvent up{{400, 100}, -1, false};
  EXPECT_EQ(scrolls, (std::vector<platform::ScrollEvent>{down, down, down, up}));
  // When the wheel last turned, on our clock from the server's stamp (whole milliseconds).
  const auto wheel = events_->lastScroll();
  ASSERT_TRUE(wheel);
  EXPECT_GE(*wheel + 1'000'000, beforeScroll);
  EXPECT_LE(*wheel, dispatch::monotonicNanos());

  // A monitor removed hears nothing more; the wheel's time is still kept.
  events_->removeScrollMonitor(*scrollMonitor);
  scrolls.clear();
  const std::uint64_t beforeLast = dispatch::monotonicNanos();
  ASSERT_TRUE(events_->postScroll({400, 100}, 1));
  settle();
  EXPECT_TRUE(scrolls.empty());
  EXPECT_GE(*events_->lastScroll() + 1'000'000, beforeLast);
}

// The X server's time now: that of a change to a property of a window of our own.
Time serverNow(Display* display) {
  const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(display, w, PropertyChangeMask);
  const unsigned char nothing = 0;
  XChangeProperty(display, w, XInternAtom(display, "ORVAK_TEST_NOW", False), XA_STRING, 8, PropModeAppend, &nothing, 0);
  XEvent e;
  do {
    XWindowEvent(display, w, PropertyChangeMask, &e);
  } while (e.type != PropertyNotify);
  XDestroyWindow(display, w);
  XSync(display, False);
  return e.xproperty.time;
}

// A program holding the primary selection, as GTK and Chromium hold it: a connection of its own
// owns it with a window off screen that names process `named` (or nothing), and answers for its
// text and for the time it took it, until it ends.
class PrimaryHolder {
 public:
  PrimaryHolder(std::string text, std::optional<pid_t> named) : text_(std::move(text)) {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    if (named) {
      const auto pid = static_cast<unsigned long>(*named);
      XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    taken_ = serverNow(display_);
    XSetSelectionOwner(display_, XA_PRIMARY, window_, taken_);
    XSync(display_, False);
    if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    serving_ = std::thread([this] { serve(); });
  }
  ~PrimaryHolder() {
    if (wake_[1] >= 0) [[maybe_unused]] const auto written = ::write(wake_[1], "x", 1);
    serving_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    for (int fd : wake_) {
      if (fd >= 0) ::close(fd);
    }
  }
  bool owns() { return XGetSelectionOwner(display_, XA_PRIMARY) == window_; }
  Time taken() const { return taken_; }

 private:
  void serve() {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom timestamp = XInternAtom(display_, "TIMESTAMP", False);
    for (;;) {
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (!XPending(display_) && ::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) return;
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = r.display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = None;
        if (r.target == utf8) {
          XChangeProperty(display_, r.requestor, r.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
          reply.property = r.property;
        } else if (r.target == timestamp) {
          const long stamp = static_cast<long>(taken_);
          XChangeProperty(display_, r.requestor, r.property, XA_INTEGER, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&stamp), 1);
          reply.property = r.property;
        }
        XSendEvent(display_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(display_);
      }
    }
  }

  std::string text_;
  Display* display_ = nullptr;
  Window window_ = 0;
  Time taken_ = 0;
  int wake_[2] = {-1, -1};
  std::thread serving_;
};

// The primary selection is read only from the program that holds it: the one its owner window
// names, or, where the window names none (Chromium), the one whose connection made the window.
// How long it has held it comes from the time it says it took it.
TEST_F(X11, ThePrimarySelectionIsReadOnlyFromTheProgramHoldingIt) {
  const pid_t named = getpid() + 100000;
  {
    PrimaryHolder holder("the harbour of-\nfice", named);
    ASSERT_TRUE(holder.owns());
    const auto held = workspace_->primarySelection(named);
    const Time after = serverNow(display_);
    ASSERT_TRUE(held) << "the program holding it";
    EXPECT_EQ(held->text, "the harbour of-\nfice");
    ASSERT_TRUE(held->heldForMs);
    EXPECT_GE(*held->heldForMs, 0);
    EXPECT_LE(*held->heldForMs, static_cast<std::int64_t>(after - holder.taken()));
    EXPECT_FALSE(workspace_->primarySelection(named + 1)) << "another program's";
  }
  {
    PrimaryHolder holder("held by a window naming nobody", std::nullopt);
    ASSERT_TRUE(holder.owns());
    const auto held = workspace_->primarySelection(getpid());
    ASSERT_TRUE(held) << "the process whose connection made the owner window";
    EXPECT_EQ(held->text, "held by a window naming nobody");
    EXPECT_FALSE(workspace_->primarySelection(named)) << "another program's";
  }
  EXPECT_FALSE(workspace_->primarySelection(getpid())) << "nobody holds it once its holder ended";
}

TEST_F(X11, WindowListFrontApplicationAndActivations) {
  ChildProcess fixture({ORVAK_FIXTURE_WINDOW});
  ASSERT_EQ(fixture.readLine(kPatience), "ready");
  makeWindow(700, 600, 300, 200, getpid(), "orvak-test");

  // While the focus follows the pointer, the window under it is in front.
  XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
  XTestFakeMotionEvent(display_, -1, 800, 650, CurrentTime);
  XSync(display_, False);
  const auto underPointer = workspace_->frontmostApplication();
  ASSERT_TRUE(underPointer);
  EXPECT_EQ(underPointer->pid, getpid());
  EXPECT_EQ(underPointer->name, "orvak-test");

  std::vector<platform::RunningApplication> activated;
  const auto token =
      workspace_->addActivationObserver([&](const platform::RunningApplication& a) { activated.push_back(a); });
  ASSERT_TRUE(token);

  // Both in the list, front to back, with their places and owners.
  std::optional<platform::WindowInfo> fixtureWindow, ownWindow;
  ASSERT_TRUE(test::pollUntil(kPatience, [&] {
    for (const auto& w : workspace_->onScreenWindows()) {
      if (w.ownerPid == fixture.pid()) fixtureWindow = w;
      if (w.ownerPid == getpid()) ownWindow = w;
    }
    return fixtureWindow && ownWindow;
  }));
  EXPECT_EQ(ownWindow->bounds, (ax::Rect{700, 600, 300, 200}));
  EXPECT_EQ(ownWindow->alpha, 1.0);
  EXPECT_EQ(ownWindow->owner, "orvak-test");
  ASSERT_TRUE(fixtureWindow->bounds);
  EXPECT_GT(fixtureWindow->bounds->width, 0);

  // An application already in front is not activated again: start with the other one.
  const auto first = workspace_->frontmostApplication();
  const pid_t a = first && first->pid == fixture.pid() ? getpid() : fixture.pid();
  const pid_t b = a == getpid() ? fixture.pid() : getpid();
  for (pid_t pid : {a, b, a}) {
    SCOPED_TRACE(pid);
    activated.clear();
    ASSERT_TRUE(workspace_->activate(pid));
    ASSERT_TRUE(waitFor([&] { return !activated.empty(); }));
    EXPECT_EQ(activated.back().pid, pid);
    const auto front = workspace_->frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->pid, pid);
    EXPECT_GT(front->launchedAt, 0u);
    // The front window comes first in the list.
    const auto list = workspace_->onScreenWindows();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().ownerPid, pid);
  }
  EXPECT_FALSE(workspace_->activate(getpid() + 100000));
  workspace_->removeActivationObserver(*token);
}

// Which window is in front is asked of the server as it stands at the ask, whatever was heard:
// a switch another client made just before, a new title, a move, a window manager that comes and
// quits, the focus in a child window. The window in front at the last ask costs one round trip.
TEST_F(X11, TheWindowInFrontIsAskedAsTheServerStandsAtTheAsk) {
  ChildProcess fixture({ORVAK_FIXTURE_WINDOW});
  ASSERT_EQ(fixture.readLine(kPatience), "ready");
  const Window a = makeWindow(10, 20, 300, 200, getpid(), "orvak-alpha");
  const Window b = makeWindow(400, 30, 250, 150, fixture.pid(), "orvak-beta");
  const Window root = DefaultRootWindow(display_);
  const Atom checkAtom = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const Atom activeAtom = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
  const auto setWindow = [&](Atom property, Window value) {
    const unsigned long v = value;
    XChangeProperty(display_, root, property, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&v),
                    1);
  };
  // The tests that follow find no manager, however this one ends.
  struct NoManagerAfter {
    Display* d;
    Atom check, active;
    ~NoManagerAfter() {
      XDeleteProperty(d, DefaultRootWindow(d), check);
      XDeleteProperty(d, DefaultRootWindow(d), active);
      XSync(d, False);
    }
  } noManagerAfter{display_, checkAtom, activeAtom};
  const std::string kNewTitle = "Beta \u2013 neu";
  Window manager = 0;  // the stand-in manager's check window
  Window child = 0;
  auto query = x11::FrontQuery::open();
  ASSERT_TRUE(query);

  struct Step {
    const char* what;
    std::function<void()> change;
    Window front;  // 0: none
    pid_t pid;
    std::optional<std::string> title;  // none: the window has none
    ax::Rect frame;
    std::uint64_t roundTrips;
  };
  const Step steps[] = {
      {"a manager names a window",
       [&] {
         manager = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
         setWindow(checkAtom, manager);
         setWindow(activeAtom, a);
       },
       a, getpid(), std::nullopt, {10, 20, 300, 200}, 3},
      {"the same window again", [] {}, a, getpid(), std::nullopt, {10, 20, 300, 200}, 1},
      {"another client named another window just before", [&] { setWindow(activeAtom, b); }, b, fixture.pid(),
       std::nullopt, {400, 30, 250, 150}, 2},
      {"its title changed",
       [&] {
         XChangeProperty(display_, b, XInternAtom(display_, "_NET_WM_NAME", False),
                         XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(kNewTitle.data()), static_cast<int>(kNewTitle.size()));
       },
       b, fixture.pid(), kNewTitle, {400, 30, 250, 150}, 1},
      {"it moved", [&] { XMoveWindow(display_, b, 420, 60); }, b, fixture.pid(), kNewTitle, {420, 60, 250, 150}, 1},
      {"the manager quit, its check property left naming a window gone: the focus says",
       [&] {
         XDestroyWindow(display_, manager);
         XSetInputFocus(display_, a, RevertToParent, CurrentTime);
       },
       a, getpid(), std::nullopt, {10, 20, 300, 200}, 3},
      {"the focus where it was", [] {}, a, getpid(), std::nullopt, {10, 20, 300, 200}, 1},
      {"the focus in a child window of another",
       [&] {
         child = XCreateSimpleWindow(display_, b, 5, 5, 50, 50, 0, 0, 0);
         XMapWindow(display_, child);
         XSync(display_, False);
         XSetInputFocus(display_, child, RevertToParent, CurrentTime);
       },
       b, fixture.pid(), kNewTitle, {420, 60, 250, 150}, 4},
      {"the focus still there", [] {}, b, fixture.pid(), kNewTitle, {420, 60, 250, 150}, 1},
      {"the focus follows the pointer", [&] { XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime); },
       0, 0, std::nullopt, {}, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    XSync(display_, False);
    const std::uint64_t before = query->roundTrips();
    const auto front = query->ask();
    EXPECT_EQ(query->roundTrips() - before, step.roundTrips);
    if (step.front == 0) {
      EXPECT_FALSE(front);
      continue;
    }
    ASSERT_TRUE(front);
    EXPECT_EQ(front->window, step.front);
    EXPECT_EQ(front->pid, step.pid);
    EXPECT_EQ(front->title, step.title);
    EXPECT_EQ(front->frame, step.frame);
    // The workspace answers a read the same.
    const auto app = workspace_->frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->pid, step.pid);
    const auto window = workspace_->activeWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->number, static_cast<std::int64_t>(step.front));
    EXPECT_EQ(window->ownerPid, step.pid);
    EXPECT_EQ(window->bounds, step.frame);
    EXPECT_EQ(window->title, step.title);
  }
  XDestroyWindow(display_, child);
}

// A program that places its content from its window's own corner (GTK 4, whose window keeps a
// margin round what it draws for shadows and resize handles): the content starts inside the
// margins _GTK_FRAME_EXTENTS names (left, right, top, bottom), else inside equal margins round the
// size the program draws. Its tiny leader window is not the one.
TEST_F(X11, AWindowsContentStartsInsideTheMarginsItKeeps) {
  const pid_t program = getpid() + 100000;
  makeWindow(0, 0, 1, 1, program, "leader");
  const Window w = makeWindow(200, 150, 700, 520, program, "gtk4");
  XStoreName(display_, w, "keeper.txt");
  XSync(display_, False);
  EXPECT_EQ(workspace_->contentOrigin(program, "keeper.txt", {690, 510}), (ax::Point{205, 155}));
  EXPECT_EQ(workspace_->contentOrigin(program, std::nullopt, {690, 510}), (ax::Point{205, 155})) << "the largest";
  const unsigned long margins[] = {10, 12, 7, 13};
  XChangeProperty(display_, w, XInternAtom(display_, "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(margins), 4);
  XSync(display_, False);
  EXPECT_EQ(workspace_->contentOrigin(program, "keeper.txt", {678, 500}), (ax::Point{210, 157}));
  EXPECT_FALSE(workspace_->contentOrigin(program + 1, "keeper.txt", {690, 510})) << "a program without a window";
}

TEST_F(X11, AProgramWithoutWindowsStillRunsUntilItEnds) {
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const auto stamp = x11::launchStamp(child);
  ASSERT_TRUE(stamp);
  for (const auto& a : workspace_->runningApplications()) EXPECT_NE(a.pid, child);
  EXPECT_TRUE(workspace_->isRunning(child, *stamp));
  EXPECT_FALSE(workspace_->isRunning(child, *stamp + 1));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(workspace_->isRunning(child, *stamp));
}

TEST_F(X11, ACaptureReadsTheProgramTheWorkspacePutsInFront) {
  ChildProcess fixture({ORVAK_FIXTURE_WINDOW});
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(fixtureInFront(fixture, *ax));
  auto capturer = Capturer::make(ax, workspace_, events_);
  std::optional<CaptureOutcome> outcome;
  capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60));
  const auto* capture = std::get_if<Capture>(&*outcome);
  ASSERT_NE(capture, nullptr) << std::get<CaptureError>(*outcome).description();
  EXPECT_EQ(capture->pid, fixture.pid());
  EXPECT_GT(capture->launchedAt, 0u);
  EXPECT_EQ(capture->windowTitle, "Orvak Fixture");
  EXPECT_NE(capture->clean.text.find("The first lamp was lit in 1820."), std::string::npos) << capture->clean.text;
  EXPECT_EQ(capture->clean.text.find("hunter2"), std::string::npos);
}

// Orvak as a user starts it, on the on-device voice into a silent output: a double tap the moment
// its log says it is ready reads the program in front. A tap before the key listener was up used
// to be lost without a word.
TEST_F(X11, ADoubleTapTheMomentOrvakSaysItIsReadyIsRead) {
  ChildProcess fixture({ORVAK_FIXTURE_WINDOW});
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(fixtureInFront(fixture, *ax));

  const auto home = test::freshDir("ready-tap");
  const std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=", "XDG_STATE_HOME=",
                                        "XDG_CONFIG_HOME=", "ORVAK_AUDIO=null"};
  for (const auto& [setting, type, value] :
       {std::tuple{"onboardingDone", "-bool", "true"}, std::tuple{"vendor", "-string", "apple"}}) {
    ChildProcess write({ORVAK_DEV, "defaults", "write", setting, type, value}, env);
    while (write.readLine(kPatience)) {
    }
  }
  const auto log = [&] { return readWholeFile(home / ".local/state/Orvak/orvak.log").value_or(""); };
  ChildProcess orvak({ORVAK_BIN}, env, true);
  ASSERT_TRUE(test::pollUntil(60, [&] { return log().find("launch: ready\n") != std::string::npos; })) << log();
  for (int i = 0; i < 2; ++i) {
    key(platform::kRightShift, true);
    key(platform::kRightShift, false);
  }
  EXPECT_TRUE(test::pollUntil(60, [&] { return log().find("first sound: ") != std::string::npos; })) << log();
  EXPECT_NE(log().find("capture: orvak_fixture_window "), std::string::npos) << log();
}

TEST_F(X11, ChordsGoOnlyToTheProcessInFront) {
  const Window ours = makeWindow(0, 0, 200, 200, getpid(), "orvak-test");
  std::vector<platform::KeyEvent> seen;
  ASSERT_TRUE(events_->addKeyMonitor([&](const platform::KeyEvent& e) { seen.push_back(e); }));
  XSetInputFocus(display_, ours, RevertToParent, CurrentTime);
  XSync(display_, False);
  ASSERT_TRUE(waitFor([&] {
    key(platform::kA, true);
    key(platform::kA, false);
    return !seen.empty();
  }));
  // Once a press of B is heard, every press before it has been heard too.
  seen.clear();
  key(platform::kB, true);
  key(platform::kB, false);
  ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back().keyCode == platform::kB; }));
  seen.clear();

  events_->postKeyChord(getpid() + 100000, platform::kH, {platform::Modifiers::control});  // not in front: nothing
  events_->postKeyChord(getpid(), platform::kH, {platform::Modifiers::control, platform::Modifiers::alt});
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 5; }));
  using K = platform::KeyEvent::Kind;
  using M = platform::Modifiers;
  std::vector<std::tuple<K, std::uint16_t, M>> got;
  for (const auto& e : seen) got.emplace_back(e.kind, e.keyCode, e.flags);
  EXPECT_EQ(got, (std::vector<std::tuple<K, std::uint16_t, M>>{
                     {K::flagsChanged, platform::kLeftControl, M{M::control}},
                     {K::flagsChanged, platform::kLeftAlt, M{M::control, M::alt}},
                     {K::keyDown, platform::kH, M{M::control, M::alt}},
                     {K::flagsChanged, platform::kLeftAlt, M{M::control}},
                     {K::flagsChanged, platform::kLeftControl, M{}},
                 }));
}

TEST_F(X11, XdgOpenHandsAnAddressToItsHandler) {
  const auto dir = test::freshDir("xdg");
  const auto out = dir / "opened.txt";
  const auto handler = dir / "handler.sh";
  test::writeFile(handler, "#!/bin/sh\nprintf '%s' \"$1\" > '" + out.string() + "'\n");
  ASSERT_EQ(chmod(handler.c_str(), 0755), 0);
  test::writeFile(dir / "data/applications/orvak-test-handler.desktop",
                  "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + handler.string() +
                      " %u\nMimeType=x-scheme-handler/orvaktest;\n");
  test::writeFile(dir / "config/mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/orvaktest=orvak-test-handler.desktop\n");
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);

  EXPECT_TRUE(workspace_->openUrl("orvaktest://page?id=7"));
  EXPECT_TRUE(test::pollUntil(kPatience, [&] { return test::readFile(out) == "orvaktest://page?id=7"; }));
  EXPECT_FALSE(workspace_->openUrl("--help"));
  EXPECT_FALSE(workspace_->openUrl("no scheme"));
}

}  // namespace
}  // namespace orvak
