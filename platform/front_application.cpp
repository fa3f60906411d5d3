#include "platform/front_application.h"

#include <algorithm>

namespace orvak::platform {

std::optional<pid_t> markedFront(const std::vector<pid_t>& marked, const std::vector<pid_t>& serverClients) {
  std::optional<pid_t> found;
  for (const pid_t pid : marked) {
    if (std::find(serverClients.begin(), serverClients.end(), pid) != serverClients.end()) continue;
    if (found && *found != pid) return std::nullopt;
    found = pid;
  }
  return found;
}

}  // namespace orvak::platform
