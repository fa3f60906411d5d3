// What a test asks of KWin 6 through its scripting: moves a window, as a user would drag it.
#pragma once

#include <sys/types.h>

namespace orvak::test {

// Sends the window of `pid` to output `output` (0 the first); whether KWin ran the script.
bool sendToOutput(pid_t pid, int output);

}  // namespace orvak::test
