/*
 * Turns a capture's cut flags and a capture error's kind into the sentences shown to the user, and
 * finds where a window's accessibility coordinates count from on screen. The note for a cut page
 * is picked by a fixed order of checks, so a capture cut several ways gets one sentence. The short
 * form of screenOrigin takes the pid, title, frame and the profile's placesInWindow rule from a
 * capture.
 */
#include "app/capture/capture.h"

#include "core/page/reading_profile.h"

namespace orvak {

// Checked in this order: a walk cut both by time and at its node or text limit is told as slow. A
// cut by cycle alone gives no note.
std::optional<std::string> Capture::cutNote() const {
  if (cutByTime) return "Page cut · " + appName + " took too long to show the rest";
  if (cutAtNodes || cutAtTextBytes) return std::string("Page cut · the page is too long to read whole");
  if (cutByDepth) return std::string("Page cut · parts of the page lie nested too deep to read");
  return std::nullopt;
}

// Each kind has its own sentence. Every kind but notTrusted, noFrontApp, frontIsOrvak and
// nothingReadable behind a dialog names the app.
std::string CaptureError::description() const {
  switch (kind) {
    case Kind::neverRead:
      return "Orvak never reads " + appName;
    case Kind::noWindow:
      return appName + " has no window Orvak can read";
    case Kind::nothingReadable:
      return behindDialog ? "Nothing readable — close the dialog covering the page" : "Nothing readable in " + appName;
    case Kind::notTrusted:
      return "Desktop accessibility is off or out of reach";
    case Kind::noFrontApp:
      return "No app in front";
    case Kind::frontIsOrvak:
      return "Click into the window you want read first";
    case Kind::unsureWindow:
      return "Orvak can't tell which window is in front";
    case Kind::noDocumentText:
      return appName + " doesn't show this document's text to the desktop's accessibility support";
    case Kind::slowToAnswer:
      return appName + " is slow to answer — try again in a moment";
    case Kind::outOfTime:
      return appName + " took too long to show its page — nothing was read";
    case Kind::showsNoText:
      return appName + " doesn't show its text to the desktop's accessibility support";
    case Kind::closedWhileRead:
      return appName + " closed while Orvak read it";
    case Kind::cutTooDeep:
      return "Page cut · parts of " + appName + "'s page lie nested too deep to read, and the rest holds no text";
    case Kind::cutTooLong:
      return "Page cut · " + appName + "'s page is too long to read, and no text came before the cut";
    case Kind::stillStarting:
      return appName + " is still starting — try again in a moment";
  }
  // Reached only by a Kind value outside the enumerators, such as one cast from an integer; it
  // gives an empty sentence.
  return {};
}

std::optional<ax::Point> screenOrigin(platform::Workspace& workspace, pid_t pid, const std::optional<std::string>& title,
                                      const std::optional<Frame>& windowFrame, bool placesInWindow) {
  // A program that does not place in its own window: the workspace answers by pid and title, and
  // the frame goes unused.
  if (!placesInWindow) return workspace.accessibilityOrigin(pid, title);
  if (!windowFrame) return std::nullopt;
  // The content origin needs the window's size: frame elements 2 and 3 are width and height.
  return workspace.contentOrigin(pid, title, {(*windowFrame)[2], (*windowFrame)[3]});
}

std::optional<ax::Point> screenOrigin(platform::Workspace& workspace, const Capture& capture) {
  return screenOrigin(workspace, capture.pid, capture.windowTitle, capture.windowFrame,
                      capture.profile->tree.placesInWindow);
}

}  // namespace orvak
