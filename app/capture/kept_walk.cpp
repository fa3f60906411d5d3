#include "app/capture/kept_walk.h"

#include <utility>

#include "app/capture/web_areas.h"
#include "core/page/document_editor.h"

namespace orvak {

std::optional<std::uint64_t> KeptWalk::follow(pid_t pid, std::uint64_t launchedAt, std::function<void()> changed) {
  if (const auto s = stamp(pid, launchedAt)) return s;
  drop();
  // A counter of its own: a change of the program followed before must not count here.
  auto changes = std::make_shared<std::atomic<std::uint64_t>>(0);
  watch_ = ax_->watchChanges(pid, [changes, changed = std::move(changed)] {
    changes->fetch_add(1);
    if (changed) changed();
  });
  if (!watch_) return std::nullopt;
  pid_ = pid;
  launchedAt_ = launchedAt;
  changes_ = std::move(changes);
  return changes_->load();
}

std::optional<std::uint64_t> KeptWalk::stamp(pid_t pid, std::uint64_t launchedAt) const {
  if (!watch_ || pid_ != pid || launchedAt_ != launchedAt) return std::nullopt;
  return changes_->load();
}

void KeptWalk::keep(Entry entry) {
  if (!watch_ || entry.pid != pid_ || entry.launchedAt != launchedAt_) return;
  if (changes_->load() != entry.changesAtWalk || !worthKeeping(entry.walk)) {
    entry_.reset();
    return;
  }
  entry_ = std::move(entry);
}

std::optional<KeptWalk::Entry> KeptWalk::reuse(const platform::RunningApplication& front,
                                               const std::optional<platform::WindowInfo>& serverActive) const {
  if (!entry_ || !watch_) return std::nullopt;
  const Entry& e = *entry_;
  if (e.pid != front.pid || e.launchedAt != front.launchedAt) return std::nullopt;
  // The window in front is the one walked: the server names the same window as then.
  if (!e.found.window || !e.found.serverNumber || !serverActive || serverActive->number != *e.found.serverNumber) {
    return std::nullopt;
  }
  // Moving the window or scrolling the page tells the service nothing: every place in the walk
  // would be wrong, and with them the start and the band.
  if (AXWalker::frame(*e.found.window) != e.walk.windowFrame) return std::nullopt;
  for (const std::size_t node : probes(e.walk)) {
    if (AXWalker::frame(e.walk.elements[node]) != e.walk.nodes[node].frame) return std::nullopt;
  }
  // The program answered those questions after any change it made before them, and told of the
  // change first: once the watch has caught up, the count tells.
  if (!watch_->catchUp() || changes_->load() != e.changesAtWalk) return std::nullopt;
  return e;
}

std::optional<std::vector<std::optional<Frame>>> KeptWalk::places() const {
  if (!entry_) return std::nullopt;
  std::vector<std::optional<Frame>> out;
  for (const std::size_t node : probes(entry_->walk)) out.push_back(AXWalker::frame(entry_->walk.elements[node]));
  return out;
}

void KeptWalk::drop() {
  entry_.reset();
  watch_.reset();
  pid_ = 0;
  launchedAt_ = 0;
}

bool KeptWalk::worthKeeping(const WalkResult& walk) {
  if (walk.truncated || !walk.url || documentEditor::isDocumentAddress(*walk.url)) return false;
  return !probes(walk).empty();
}

std::vector<std::size_t> KeptWalk::probes(const WalkResult& walk) {
  std::vector<std::size_t> placed;
  forEachInWebAreas(walk.nodes, [&](std::size_t i, const AXNode& n) {
    if (i < walk.elements.size() && n.text && n.frame) placed.push_back(i);
  });
  if (placed.size() <= 3) return placed;
  return {placed.front(), placed[placed.size() / 2], placed.back()};
}

}  // namespace orvak
