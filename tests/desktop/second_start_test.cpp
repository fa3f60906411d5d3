// A second start of Orvak (the menu, a terminal) under a window manager (openbox) brings its open
// main window forward with the focus: from behind another program's window, and out of its
// minimised state.
// gtest before Xlib: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/base/read_file.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"

// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace orvak {
namespace {

using test::ChildProcess;

// The window-valued (or cardinal) list property of `w`.
std::vector<unsigned long> longs(Display* d, Window w, const char* name, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    out.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return out;
}

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
    wm_.emplace(std::vector<std::string>{"openbox"}, std::vector<std::string>{}, true);
    ASSERT_TRUE(test::pollUntil(30, [&] { return !longs(display_, root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }))
        << "openbox took over the screen";
    const auto home = test::freshDir("second");
    env_ = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_DATA_HOME=" + (home / "data").string(), "XDG_STATE_HOME=" + (home / "state").string(),
            "ORVAK_PLATFORM=sim", "ORVAK_AUDIO=null"};
    log_ = home / "state/Orvak/orvak.log";
    ChildProcess done({ORVAK_DEV, "defaults", "write", "onboardingDone", "-bool", "true"}, env_);
    while (done.readLine(30)) {
    }
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }

  // Starts Orvak again, as the menu does, and waits for that start to hand over and end.
  void startAgain() {
    ChildProcess again({ORVAK_BIN}, env_);
    while (again.readLine(30)) {
    }
  }
  Window active() {
    const auto a = longs(display_, root_, "_NET_ACTIVE_WINDOW", XA_WINDOW);
    return a.empty() ? 0 : Window(a.front());
  }
  // The top-level window of `pid` the window manager lists, mapped or minimised.
  Window windowOf(pid_t pid) {
    for (const unsigned long w : longs(display_, root_, "_NET_CLIENT_LIST", XA_WINDOW)) {
      const auto owner = longs(display_, Window(w), "_NET_WM_PID", XA_CARDINAL);
      if (!owner.empty() && pid_t(owner.front()) == pid) return Window(w);
    }
    return 0;
  }
  // Whether `w` is on top of the window manager's stacking, with the focus.
  bool inFront(Window w) {
    const auto stacking = longs(display_, root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return w != 0 && active() == w && !stacking.empty() && Window(stacking.back()) == w;
  }
  bool minimised(Window w) {
    const Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    for (const unsigned long s : longs(display_, w, "_NET_WM_STATE", XA_ATOM)) {
      if (Atom(s) == hidden) return true;
    }
    return false;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  std::optional<ChildProcess> wm_;
  std::vector<std::string> env_;
  std::filesystem::path log_;
};

TEST_F(SecondStart, BringsTheOpenMainWindowForwardFromBehindAnotherAndFromMinimised) {
  ChildProcess orvak({ORVAK_BIN}, env_, true);
  ASSERT_TRUE(test::pollUntil(60, [&] { return readWholeFile(log_).value_or("").find("launch: Orvak") != std::string::npos; }))
      << "Orvak started";
  startAgain();
  Window main = 0;
  ASSERT_TRUE(test::pollUntil(30, [&] { return inFront(main = windowOf(orvak.pid())); }))
      << "a start opens the main window in front";

  ChildProcess other({ORVAK_FIXTURE_WINDOW}, {}, false);
  ASSERT_EQ(other.readLine(30), "ready");
  Window cover = 0;
  ASSERT_TRUE(test::pollUntil(30, [&] { return inFront(cover = windowOf(other.pid())); })) << "another window on top";
  startAgain();
  EXPECT_TRUE(test::pollUntil(30, [&] { return inFront(main); })) << "from behind another window";

  XIconifyWindow(display_, main, DefaultScreen(display_));
  XSync(display_, False);
  ASSERT_TRUE(test::pollUntil(30, [&] { return minimised(main) && active() != main; })) << "minimised";
  startAgain();
  EXPECT_TRUE(test::pollUntil(30, [&] { return !minimised(main) && inFront(main); })) << "out of its minimised state";
}

}  // namespace
}  // namespace orvak
