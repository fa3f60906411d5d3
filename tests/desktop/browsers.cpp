#include "tests/desktop/browsers.h"

#include "tests/desktop/browser_start.h"

// The test framework before Xlib, whose macros (None, Bool) would rename the framework's names.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <filesystem>
#include <variant>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/support/temp_home.h"

namespace orvak::test {

std::string fixturePage(const std::string& name) {
  return "file://" + (std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages" / name).string();
}

std::unique_ptr<ChildProcess> startChromium(const std::string& url, std::vector<std::string> extra) {
  return startChromiumIn(freshDir("chromium"), url, std::move(extra));
}

std::unique_ptr<ChildProcess> startFirefox(const std::string& url) { return startFirefoxIn(freshDir("firefox"), url); }

std::optional<ax::Element> waitForWindows(atspi::AtspiDesktop& desktop, pid_t pid) {
  std::optional<ax::Element> found;
  pollUntil(60, [&] {
    const ax::Element application = desktop.application(pid);
    auto windows = application.attribute(ax::attr::windows);
    if (windows.ok() && !windows.value.as<ax::ElementList>()->empty()) found = application;
    return found.has_value();
  });
  return found;
}

bool bringToFront(platform::Workspace& workspace, pid_t pid) {
  return pollUntil(60, [&] {
    workspace.activate(pid);
    const auto front = workspace.frontmostApplication();
    return front && front->pid == pid;
  });
}

std::shared_ptr<ClickTracker> seenByATracker(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                             const std::function<void()>& gesture) {
  const auto workspace = x11::X11Workspace::open();
  const auto events = x11::X11Events::open();
  if (!workspace || !events) return nullptr;
  auto clicks = ClickTracker::make(desktop, events, workspace);
  clicks->start();
  for (int tries = 0; tries < 40; ++tries) {
    gesture();
    if (dispatch::mainloop::runUntil([&] { return clicks->last().has_value(); }, 0.5)) return clicks;
  }
  return nullptr;
}

std::shared_ptr<ClickTracker> clickSeenByATracker(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                                  const ax::Rect& at) {
  return seenByATracker(desktop,
                        [&] { clickAt(static_cast<int>(at.x + at.width / 2), static_cast<int>(at.y + at.height / 2)); });
}

void clickAt(int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

void dragAcross(int fromX, int fromY, int toX, int toY) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeMotionEvent(display, -1, fromX, fromY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  // In steps, as a hand moves: a program may take one far jump for no drag at all.
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    XTestFakeMotionEvent(display, -1, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps, CurrentTime);
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

std::optional<CaptureOutcome> captureOnce(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return std::nullopt;
  return outcome;
}

std::optional<Capture> captureUntil(const std::shared_ptr<atspi::AtspiDesktop>& desktop, pid_t pid,
                                    const std::string& bundleId, const std::function<bool(const Capture&)>& wanted) {
  const std::shared_ptr<x11::X11Workspace> workspace = x11::X11Workspace::open();
  EXPECT_TRUE(workspace);
  if (!workspace) return std::nullopt;
  const bool inFront = bringToFront(*workspace, pid);
  EXPECT_TRUE(inFront) << "the browser's window never came to the front";
  if (!inFront) return std::nullopt;
  EXPECT_EQ(workspace->frontmostApplication()->bundleId, bundleId);
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  std::optional<Capture> capture;
  pollUntil(60, [&] {
    const auto outcome = captureOnce(*capturer);
    const auto* c = outcome ? std::get_if<Capture>(&*outcome) : nullptr;
    if (c != nullptr && wanted(*c)) capture = *c;
    return capture.has_value();
  });
  return capture;
}

}  // namespace orvak::test
