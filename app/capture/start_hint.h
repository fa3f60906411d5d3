// What may decide where a read starts before the first paragraph on screen does: the user's
// selection, unless the read is "read from here", and a click the user made in the application a
// moment ago. The capture asks whether the first paragraph on screen is covered only when neither
// of them decides, since that question may wait for the program's second answer.
#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/ax.h"

namespace orvak {

struct StartHint {
  bool selectionCounts = true;
  // The element under the user's last click in another application, and that application.
  std::optional<ax::Element> clicked;
  pid_t clickedPid = 0;
};

}  // namespace orvak
