// What a test asks of KWin 6 through its scripting: moves a window, as a user would drag it, and
// brings one to the front, as a click on it or Alt+Tab would.
#pragma once

#include <sys/types.h>

namespace orvak::test {

// Sends the window of `pid` to output `output` (0 the first); whether KWin ran the script.
bool sendToOutput(pid_t pid, int output);
// Makes the window of `pid` the active one; whether KWin ran the script.
bool bringToFront(pid_t pid);

}  // namespace orvak::test
