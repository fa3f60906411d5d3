// A program a moment after it started: until it has put its window's contents on the
// accessibility bus (a browser builds its tree some seconds after its window shows, longer on a
// busy machine), it shows no window there, or a window with nothing inside. Read then, it would
// be said to hide its text from the desktop's accessibility support, which is not so: the read
// waits for it a while, and if it is still not ready, says it is still starting.
#pragma once

#include <optional>

#include "app/capture/capture.h"

namespace orvak::StartingProgram {

// How long after its start a program that shows nothing yet is taken to be starting, not to show
// nothing: Firefox on a loaded machine puts its page on the bus some 15 s after it starts.
constexpr double kStartingSeconds = 40;
// How long from the tap a read waits for a starting program, looking again this often.
constexpr double kWaitSeconds = 8;
constexpr double kLookDelay = 0.25;

// What a read that found nothing says of a program that started `secondsRunning` ago (none when
// that is unknown): that it is still starting, where what it found is what a starting program
// shows; else `why` as it is.
CaptureError said(const CaptureError& why, std::optional<double> secondsRunning);

// Whether a read that found nothing (`why`), `secondsSinceTap` after its tap, looks at the
// program again: it is starting, and the read has not waited for it long.
bool waitsFor(const CaptureError& why, std::optional<double> secondsRunning, double secondsSinceTap);

}  // namespace orvak::StartingProgram
