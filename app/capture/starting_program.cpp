#include "app/capture/starting_program.h"

namespace orvak::StartingProgram {

namespace {

// What a program shows before its window's contents: no window on the bus, or one with nothing in
// it. A page it showed empty, a dialog over it, a slow answer are what they say, starting or not;
// so is a program off the bus (a terminal without a bridge, which never comes onto it) and a
// document drawn as a picture.
bool shownBeforeItsContents(const CaptureError& why) {
  return why.kind == CaptureError::Kind::noWindow || (why.kind == CaptureError::Kind::showsNoText && why.emptyWindow);
}

bool starting(const CaptureError& why, std::optional<double> secondsRunning) {
  return shownBeforeItsContents(why) && secondsRunning && *secondsRunning < kStartingSeconds;
}

}  // namespace

CaptureError said(const CaptureError& why, std::optional<double> secondsRunning) {
  return starting(why, secondsRunning) ? CaptureError::stillStarting(why.appName) : why;
}

bool waitsFor(const CaptureError& why, std::optional<double> secondsRunning, double secondsSinceTap) {
  return starting(why, secondsRunning) && secondsSinceTap + kLookDelay < kWaitSeconds;
}

}  // namespace orvak::StartingProgram
