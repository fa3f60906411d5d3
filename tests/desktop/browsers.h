// Starting Debian's browsers beside a desktop test and capturing their window as the X11
// workspace describes it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/capture.h"
#include "app/capture/capturer.h"
#include "app/capture/click_tracker.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/workspace.h"
#include "tests/desktop/child_process.h"

namespace orvak::test {

// "file://…/tests/fixtures/pages/<name>".
std::string fixturePage(const std::string& name);

// Chromium with a fresh profile, its renderer's accessibility on, showing `url`.
std::unique_ptr<ChildProcess> startChromium(const std::string& url, std::vector<std::string> extra = {});
// Firefox ESR with a fresh profile that shows no first-run page, showing `url`; `prefs`, more
// lines of the profile's user.js; `moreTabs`, addresses opened in tabs after it.
std::unique_ptr<ChildProcess> startFirefox(const std::string& url, const std::string& prefs = {},
                                           const std::vector<std::string>& moreTabs = {});

// The browser's application element once it shows a window: a browser registers with the
// accessibility bus some time after it starts.
std::optional<ax::Element> waitForWindows(atspi::AtspiDesktop& desktop, pid_t pid);

// Brings the program's window to the front (this desktop has no window manager to do it),
// bounded; false when it never came.
bool bringToFront(platform::Workspace& workspace, pid_t pid);
// A left click at the point, made through the X server as the user's would be.
void clickAt(int x, int y);
// The key `keySym` pressed and let go while the keys `held` are held down (Shift, Control), as the
// user's would be.
void pressKey(unsigned long keySym, const std::vector<unsigned long>& held = {});
// The left button pressed at one point, moved to another and let go there: the user's selection
// of the text between.
void dragAcross(int fromX, int fromY, int toX, int toY);

// Clicks the middle of `at` until a click tracker of the real desktop has seen a click (its reader
// starts listening some time after it starts), bounded; the tracker, or none when no click was seen.
std::shared_ptr<ClickTracker> clickSeenByATracker(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                                  const ax::Rect& at);

// Makes `gesture` (a click, a drag) until a click tracker of the real desktop has seen the press
// of it, bounded; the tracker, or none when it saw none.
std::shared_ptr<ClickTracker> seenByATracker(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                             const std::function<void()>& gesture);

// Where the words `words` of the capture's text lie on screen, asked of the element holding them.
std::optional<ax::Rect> placeOfWords(const Capture& capture, const std::string& words);

// One capture of the window in front, as a double tap makes it; none when it never ended.
std::optional<CaptureOutcome> captureOnce(Capturer& capturer);

// Brings the browser's window to the front (this desktop has no window manager to do it) and
// captures it until `wanted` takes a capture (bounded). The front application must be `bundleId`.
std::optional<Capture> captureUntil(const std::shared_ptr<atspi::AtspiDesktop>& desktop, pid_t pid,
                                    const std::string& bundleId, const std::function<bool(const Capture&)>& wanted);

}  // namespace orvak::test
