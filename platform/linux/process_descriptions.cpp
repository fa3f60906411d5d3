#include "platform/linux/process_descriptions.h"

#include <algorithm>

#include "platform/linux/proc_apps.h"

namespace orvak::x11 {

ProcessDescriptions::Source ProcessDescriptions::fromProc() {
  Source s;
  s.launchStamp = launchStamp;
  s.executable = [](pid_t pid) -> std::optional<std::string> {
    const auto exe = executableOf(pid);
    if (!exe) return std::nullopt;
    return exe->string();
  };
  s.libraryCode = libraryCode;
  s.describe = describeProgram;
  s.webEngines = webEnginesLoaded;
  return s;
}

ProcessDescriptions::ProcessDescriptions(Source source) : source_(std::move(source)) {}

std::optional<platform::RunningApplication> ProcessDescriptions::describe(pid_t pid, const WindowClass& windowClass) {
  const auto stamp = source_.launchStamp(pid);
  if (!stamp) return std::nullopt;
  const auto executable = source_.executable(pid);
  // Another process under the same id, or the same one running another program now.
  std::erase_if(kept_, [&](const Kept& k) {
    return k.app.pid == pid && (k.app.launchedAt != *stamp || k.executable != executable);
  });
  const auto found = std::find_if(kept_.begin(), kept_.end(),
                                  [&](const Kept& k) { return k.app.pid == pid && k.windowClass == windowClass; });
  if (found != kept_.end()) {
    recheckEngines(*found);
    return found->app;
  }
  // Taken before the map is read: a library loaded meanwhile is looked for at the next look.
  const auto code = source_.libraryCode(pid);
  auto app = source_.describe(pid, windowClass);
  if (!app) return std::nullopt;
  Kept kept{executable, windowClass, std::move(*app), code};
  if (kept.app.executable) kept.app.webEngines = source_.webEngines(pid);
  // Described as another process than the one stamped: it was replaced under the look.
  if (kept.app.launchedAt != *stamp) return std::move(kept.app);
  makeRoom();
  kept_.push_back(std::move(kept));
  return kept_.back().app;
}

void ProcessDescriptions::recheckEngines(Kept& kept) {
  // A library once loaded stays loaded: one engine found is enough for good.
  if (!kept.app.webEngines.empty() || !kept.app.executable) return;
  const auto code = source_.libraryCode(kept.app.pid);
  if (code && code == kept.libraryCode) return;
  kept.libraryCode = code;
  kept.app.webEngines = source_.webEngines(kept.app.pid);
}

void ProcessDescriptions::makeRoom() {
  if (kept_.size() < kMaxKept) return;
  std::erase_if(kept_, [&](const Kept& k) { return source_.launchStamp(k.app.pid) != k.app.launchedAt; });
  if (kept_.size() >= kMaxKept) kept_.clear();
}

}  // namespace orvak::x11
