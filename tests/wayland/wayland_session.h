// Orvak's parts as the application puts them together on a Wayland session (GNOME's mutter or
// KDE's KWin, with XWayland), and the fixture of the tests that drive them through the compositor.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "app/capture/capturer.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_workspace.h"
#include "tests/wayland/compositor_keyboard.h"

namespace orvak::test {

// The accessibility desktop, the workspace and the keys and clicks X hears. X names no active
// window while a Wayland window has the focus, so the workspace takes the one application whose
// window the accessibility tree marks active.
struct WaylandSession {
  std::shared_ptr<atspi::AtspiDesktop> ax = std::make_shared<atspi::AtspiDesktop>();
  std::shared_ptr<x11::X11Workspace> workspace =
      x11::X11Workspace::open(/*wayland=*/true, [ax = ax] { return ax->markedApplications(); });
  std::shared_ptr<x11::X11Events> events = x11::X11Events::open(/*accessibilityKeys=*/true);

  // Whether XWayland's display, with XInput 2, gave both.
  bool opened() const { return workspace && events; }
  // A capture of the window in front; the keys a capture itself sends go to a simulated desktop.
  std::shared_ptr<Capturer> makeCapturer() const;
  // Whether the workspace takes `pid` for the application in front within a minute, after Left
  // Shift taps that let the compositor focus its new window.
  bool comesToFront(CompositorKeyboard& keyboard, pid_t pid) const;
};

// A test of `Parts` (made over a WaylandSession) that types and clicks through the compositor. The
// compositor's keyboard opens first, then the parts; the test goes no further where either fails.
template <class Parts>
class OnWayland : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    keyboard = CompositorKeyboard::open(why);
    ASSERT_TRUE(keyboard) << why;
    session.emplace();
    ASSERT_TRUE(session->opened()) << "no X display with XInput 2";
  }

  std::unique_ptr<CompositorKeyboard> keyboard;
  std::optional<Parts> session;
};

}  // namespace orvak::test
