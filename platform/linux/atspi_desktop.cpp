#include "platform/linux/atspi_desktop.h"

#include <unistd.h>

#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_roles.h"

namespace orvak::atspi {

std::optional<bool> AtspiDesktop::accessibilityEnabled() {
  std::lock_guard lock(switchLock_);
  if (!switchWatch_) {
    switchWatch_ = dbus::SignalWatch::session(dbus::accessibilitySwitchRules(), [this] { switchMayHaveChanged(); });
  }
  // Counted before the question: a change heard while it is on its way makes the answer unsure.
  const std::uint64_t changes = switchChanges_.load();
  if (switchWatch_ && switchKnown_ && switchKnownAt_ == changes) return switchKnown_;
  ++switchQuestions_;
  switchKnown_ = bus_->accessibilityEnabled();
  switchKnownAt_ = changes;
  return switchKnown_;
}

bool AtspiDesktop::isProcessTrusted(bool prompt) {
  if (prompt && accessibilityEnabled() != true && bus_->enableAccessibility()) {
    // Switched on by us: asked again rather than waiting for the launcher's word of it.
    switchMayHaveChanged();
  }
  if (accessibilityEnabled() != true) return false;
  return bus_->client() != nullptr;
}

bool AtspiDesktop::watchTrust(std::function<void()> changed) {
  // Whoever hears of a change first, this watch or the switch's own, the answer kept is let go
  // before they ask again.
  trustWatch_ = dbus::SignalWatch::session(dbus::accessibilitySwitchRules(), [this, changed = std::move(changed)] {
    switchMayHaveChanged();
    changed();
  });
  return trustWatch_ != nullptr;
}

ax::Element AtspiDesktop::systemWide() { return AtspiElement::systemWide(bus_); }

ax::Element AtspiDesktop::application(pid_t pid) {
  const double timeout = bus_->effectiveTimeout(0);
  const auto apps = bus_->applications(timeout);
  // A program started since the last look is asked with every other: one round trip, not one each.
  std::vector<std::string> names;
  for (const auto& app : apps) names.push_back(app.bus);
  const auto pids = bus_->pidsOf(names, timeout);
  for (std::size_t i = 0; i < apps.size(); ++i) {
    if (pids[i] == pid) return AtspiElement::application(bus_, apps[i]);
  }
  return AtspiElement::missing(bus_);
}

std::vector<pid_t> AtspiDesktop::markedApplications() {
  const double timeout = bus_->effectiveTimeout(0);
  const pid_t own = getpid();
  // Our own bridge is served by our main thread, which may be the one asking: it would wait for
  // itself. Our windows are X's anyway, which names them when they are in front.
  struct Other {
    pid_t pid;
    dbus::PendingReply windows;
    std::vector<dbus::PendingReply> states;
  };
  std::vector<Other> others;
  for (const auto& app : bus_->applications(timeout)) {
    const auto pid = bus_->pidOf(app.bus, timeout);
    if (!pid || *pid == own) continue;
    others.push_back({*pid, bus_->send({app.bus, app.path, kAccessible, "GetChildren", {}, {}}, timeout), {}});
  }
  // Every program is asked at once, then every window: two round trips, however many programs.
  for (auto& other : others) {
    const auto reply = other.windows.wait();
    const auto* list = reply.ok() ? reply.first().list() : nullptr;
    if (!list) continue;
    for (const auto& v : *list) {
      const auto* w = v.object();
      if (!w || w->bus.empty() || w->path.empty() || w->path == kNullPath) continue;
      other.states.push_back(bus_->send({w->bus, w->path, kAccessible, "GetState", {}, {}}, timeout));
    }
  }
  std::vector<pid_t> out;
  for (auto& other : others) {
    int marked = 0;
    for (auto& asked : other.states) {
      const auto state = asked.wait();
      if (state.ok() && States{stateBits(state.first())}.has(State::active)) ++marked;
    }
    // Several windows marked: a toolkit left a stale mark, and which one is in front is unknown.
    if (marked == 1) out.push_back(other.pid);
  }
  return out;
}

}  // namespace orvak::atspi
