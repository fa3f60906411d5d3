/*
 * Helpers the desktop browser tests share: starting browsers with fresh profiles, waiting for
 * their accessible windows and pulling them to the front. They also fake clicks, keys and drags
 * through the X test extension and run the capturer against the real AT-SPI desktop and X11
 * workspace. The waits are bounded polls, and each helper returns empty or null when its bound
 * passes.
 */
#include "tests/desktop/browsers.h"

#include "tests/desktop/browser_start.h"

// The test framework before Xlib, whose macros (None, Bool) would rename the framework's names.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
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
  // ORVAK_SOURCE_DIR is a compile-time definition; the page is addressed by absolute path.
  return "file://" + (std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages" / name).string();
}

std::unique_ptr<ChildProcess> startChromium(const std::string& url, std::vector<std::string> extra) {
  return startChromiumIn(freshDir("chromium"), url, std::move(extra));
}

std::unique_ptr<ChildProcess> startFirefox(const std::string& url, const std::string& prefs,
                                           const std::vector<std::string>& moreTabs) {
  return startFirefoxIn(freshDir("firefox"), url, prefs, moreTabs);
}

// Keeps asking until the application's windows attribute reads without error and lists at least
// one window; empty if that never happens within the bound.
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
    // Activation is asked again on every poll until the frontmost application's pid matches.
    workspace.activate(pid);
    const auto front = workspace.frontmostApplication();
    return front && front->pid == pid;
  });
}

std::shared_ptr<ClickTracker> seenByATracker(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                             const std::function<void()>& gesture) {
  const auto workspace = x11::X11Workspace::open();
  const auto events = x11::X11Events::open();
  // Null when the X display cannot be opened for either object.
  if (!workspace || !events) return nullptr;
  auto clicks = ClickTracker::make(desktop, events, workspace);
  clicks->start();
  // Up to 40 gestures, each followed by a wait of 0.5 on the main loop for the tracker's first
  // click.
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
  // Each call opens its own display connection; XFlush sends the queued fake events before it
  // closes.
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

void pressKey(unsigned long keySym, const std::vector<unsigned long>& held) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Held keys go down in order and come up in reverse order after the key.
  for (const unsigned long h : held) XTestFakeKeyEvent(display, XKeysymToKeycode(display, h), True, CurrentTime);
  const KeyCode code = XKeysymToKeycode(display, keySym);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  for (auto h = held.rbegin(); h != held.rend(); ++h) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, *h), False, CurrentTime);
  }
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
    // From 0 to 100 the pointer visits 12, 25, 37, … up to exactly 100, since the last step has i
    // equal to kSteps.
    XTestFakeMotionEvent(display, -1, fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps, CurrentTime);
  }
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XFlush(display);
  XCloseDisplay(display);
}

std::optional<ax::Rect> placeOfWords(const Capture& capture, const std::string& words) {
  // A miss (npos) becomes -1 after the cast, hence the test below.
  const int at = static_cast<int>(capture.clean.text.find(words));
  if (at < 0) return std::nullopt;
  // Only the span holding the first character is asked, so words running across two elements are
  // not found in that element's own text.
  const auto span = std::find_if(capture.clean.spans.begin(), capture.clean.spans.end(),
                                 [&](const TextSpan& s) { return s.start <= at && at < s.end; });
  if (span == capture.clean.spans.end()) return std::nullopt;
  const auto node = static_cast<std::size_t>(span->node);
  const auto inOwn = capture.nodeTexts.at(node).value_or("").find(words);
  if (inOwn == std::string::npos) return std::nullopt;
  // The range is the offset within the element's own text, with the words' length in bytes.
  const auto range = capture.elements.at(node).parameterizedAttribute(
      ax::query::boundsForRange,
      ax::Value(ax::Range{static_cast<std::int64_t>(inOwn), static_cast<std::int64_t>(words.size())}));
  const auto* rect = range ? range.value.as<ax::Rect>() : nullptr;
  return rect ? std::optional(*rect) : std::nullopt;
}

std::optional<CaptureOutcome> captureOnce(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  // Empty if the callback never ran within 60 on the main loop.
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
  // Only the desktop and workspace are real; the event source is a simulation with no
  // applications.
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  std::optional<Capture> capture;
  // Errors and captures `wanted` rejects are dropped, and capturing goes on until one is taken or
  // the bound passes.
  pollUntil(60, [&] {
    const auto outcome = captureOnce(*capturer);
    const auto* c = outcome ? std::get_if<Capture>(&*outcome) : nullptr;
    if (c != nullptr && wanted(*c)) capture = *c;
    return capture.has_value();
  });
  return capture;
}

}  // namespace orvak::test
