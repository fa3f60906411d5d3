// Which application is in front when the window server cannot say.
//
// On a Wayland session X is XWayland: it names an active window only while one of its own clients
// has the focus, and nothing while a Wayland window has it. The accessibility tree still marks the
// focused window of a Wayland client `active`, so that application is the one in front. A mark is
// trusted only where nothing speaks against it: an X client's mark is stale whenever X names no
// window of it (a toolkit can leave its frame marked after the focus moved on), and two
// applications marked at once cannot both be in front.
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace orvak::platform {

// The application in front among `marked` (the processes with a window the tree marks active),
// leaving out `serverClients` (the processes whose windows the window server knows, which it
// would have named): the one process that remains, or none when none or several remain.
std::optional<pid_t> markedFront(const std::vector<pid_t>& marked, const std::vector<pid_t>& serverClients);

}  // namespace orvak::platform
