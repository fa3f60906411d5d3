/*
 * Presents the simulated desktop's workspace facts through the platform workspace interface. Each
 * query reads the desktop's current applications or windows and converts them, and activation goes
 * through setFrontmost so front observers hear of it. URL openings are only recorded, under their
 * own lock, and whether they report success is set by the test.
 */
#include "platform/sim/sim_workspace.h"

#include "core/base/timing.h"

namespace orvak::sim {

namespace {
// The last field is left at its default; the start time is answered separately by
// secondsSinceLaunch.
platform::RunningApplication running(const SimApp& app) {
  return platform::RunningApplication{app.name, app.bundleId, app.pid, app.launchedAt, app.frameworks, app.executable, {}};
}
}  // namespace

std::optional<platform::RunningApplication> SimWorkspace::frontmostApplication() {
  const auto app = desktop_->frontmost();
  if (!app) return std::nullopt;
  return running(*app);
}

namespace {
platform::WindowInfo info(const SimWindow& w) { return {w.number, w.owner, w.pid, w.frame, w.alpha, w.title}; }
}  // namespace

std::vector<platform::WindowInfo> SimWorkspace::onScreenWindows() {
  std::vector<platform::WindowInfo> out;
  for (const SimWindow& w : desktop_->windows()) out.push_back(info(w));
  return out;
}

std::optional<platform::WindowInfo> SimWorkspace::activeWindow() {
  const auto w = desktop_->activeWindow();
  if (!w) return std::nullopt;
  return info(*w);
}

std::optional<std::uint64_t> SimWorkspace::addActivationObserver(ActivationHandler handler) {
  return desktop_->addFrontObserver([handler = std::move(handler)](const SimApp& app) { handler(running(app)); });
}

// Both pid and launchedAt must match, so a relaunched application under the same pid does not
// answer for the old launch; the result is Clock::ms of startedAt divided by 1000, and none when
// the scene did not state startedAt.
std::optional<double> SimWorkspace::secondsSinceLaunch(pid_t pid, std::uint64_t launchedAt) {
  for (const auto& app : desktop_->applications()) {
    if (app.pid == pid && app.launchedAt == launchedAt && app.startedAt) return Clock::ms(*app.startedAt) / 1000;
  }
  return std::nullopt;
}

std::vector<platform::RunningApplication> SimWorkspace::runningApplications() {
  std::vector<platform::RunningApplication> out;
  for (const auto& app : desktop_->applications()) out.push_back(running(app));
  return out;
}

// Only a pid among the desktop's applications can come to the front; any other returns false and
// leaves the front unchanged.
bool SimWorkspace::activate(pid_t pid) {
  for (const auto& app : desktop_->applications()) {
    if (app.pid == pid) {
      desktop_->setFrontmost(pid);
      return true;
    }
  }
  return false;
}

// The address is recorded even when opensUrls_ is false, so tests see attempts that reported
// failure.
bool SimWorkspace::openUrl(const std::string& address) {
  std::lock_guard guard(lock_);
  opened_.push_back(address);
  return opensUrls_;
}

std::vector<std::string> SimWorkspace::openedUrls() const {
  std::lock_guard guard(lock_);
  return opened_;
}

void SimWorkspace::setOpensUrls(bool opens) {
  std::lock_guard guard(lock_);
  opensUrls_ = opens;
}

}  // namespace orvak::sim
