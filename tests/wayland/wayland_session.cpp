#include "tests/wayland/wayland_session.h"

#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"

namespace orvak::test {

std::shared_ptr<Capturer> WaylandSession::makeCapturer() const {
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  return Capturer::make(ax, workspace, std::make_shared<sim::SimEvents>(sim));
}

bool WaylandSession::comesToFront(CompositorKeyboard& keyboard, pid_t pid) const {
  return keyboard.tapUntilInFront(60, [&] {
    const auto front = workspace->frontmostApplication();
    return front && front->pid == pid;
  });
}

}  // namespace orvak::test
