// What the last read walked of the window in front, kept in memory between reads, so that a
// double tap on a page that has not changed since costs a few questions instead of a walk.
//
// A walk is kept only while the accessibility service tells of every change of its application
// (ax::System::watchChanges): the watch starts before the walk it keeps, and a change heard after
// the walk began makes the walk stale. A kept walk is checked again when it is used: the same
// program and the same window in front, the window where it was, the page scrolled nowhere (a
// node of the page still where it was). Only web pages are kept, never a private window's (the
// capture decides that after its walk) and nothing of a program that is never read (the capture
// stops before walking it). Nothing of it is logged or written anywhere.
//
// Touched only on the capturer's queue; the watch counts changes from its own thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/front_window.h"
#include "core/page/clean_result.h"
#include "platform/ax.h"
#include "platform/workspace.h"

namespace orvak {

class KeptWalk {
 public:
  struct Entry {
    pid_t pid = 0;
    std::uint64_t launchedAt = 0;
    FrontWindow::Found found;
    WalkResult walk;
    // The page cleaned with the covered-start check made; none when a click or a selection spared it.
    std::optional<CleanResult> clean;
    std::uint64_t changesAtWalk = 0;  // changes heard when the walk began
  };

  explicit KeptWalk(std::shared_ptr<ax::System> ax) : ax_(std::move(ax)) {}

  // Hears the changes of the program `pid` from now on (a new watch, which drops what was kept of
  // another program); `changed` is called on the watch's thread for each. The changes heard so far,
  // to stamp a walk that begins now; none when this desktop does not tell of changes.
  std::optional<std::uint64_t> follow(pid_t pid, std::uint64_t launchedAt, std::function<void()> changed);
  // The stamp for a walk that begins now, when `pid` is followed.
  std::optional<std::uint64_t> stamp(pid_t pid, std::uint64_t launchedAt) const;
  bool following(pid_t pid, std::uint64_t launchedAt) const { return stamp(pid, launchedAt).has_value(); }
  pid_t followed() const { return watch_ ? pid_ : 0; }

  // Keeps `entry` when nothing changed since its walk began and it is a page worth keeping.
  void keep(Entry entry);
  // The kept walk of the window in front when it still shows what a walk now would.
  std::optional<Entry> reuse(const platform::RunningApplication& front,
                             const std::optional<platform::WindowInfo>& serverActive) const;
  // Where the kept page's probe nodes are now: two looks that agree tell that the page holds
  // still. None when nothing is kept.
  std::optional<std::vector<std::optional<Frame>>> places() const;
  // Forgets the walk and stops hearing changes.
  void drop();

  // Whether a walk is worth keeping: a web page with an address, not the online document editor's
  // (whose capture prepares the document itself), walked to its end.
  static bool worthKeeping(const WalkResult& walk);
  // The nodes whose places tell that the page scrolled: the first, the middle and the last text of
  // the web areas that have a place (not only the first: a fixed header does not move).
  static std::vector<std::size_t> probes(const WalkResult& walk);

 private:
  std::shared_ptr<ax::System> ax_;
  std::shared_ptr<ax::ChangeWatch> watch_;
  pid_t pid_ = 0;
  std::uint64_t launchedAt_ = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> changes_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::optional<Entry> entry_;
};

}  // namespace orvak
