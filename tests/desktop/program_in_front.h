// A workspace whose front application is one given program, for desktop tests that start the
// program themselves (there is no window manager to say which window is active).
#pragma once

#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace orvak::test {

class ProgramInFront final : public platform::Workspace {
 public:
  // `self` says whether the program counts as our own process (which only some captures read).
  // `places`, when given, tells where windows are on screen (a real workspace of a Wayland desktop).
  explicit ProgramInFront(platform::RunningApplication front, bool self = false,
                          std::shared_ptr<platform::Workspace> places = nullptr)
      : front_(std::move(front)), self_(self), places_(std::move(places)) {}
  std::optional<platform::RunningApplication> frontmostApplication() override {
    std::lock_guard lock(mutex_);
    return front_;
  }
  pid_t ownPid() override {
    std::lock_guard lock(mutex_);
    return self_ ? front_.pid : ::getpid();
  }
  // Another program comes to the front, as a click into its window would bring it.
  void bringToFront(platform::RunningApplication front) {
    std::lock_guard lock(mutex_);
    front_ = std::move(front);
  }
  std::vector<platform::WindowInfo> onScreenWindows() override { return {}; }
  std::optional<std::uint64_t> addActivationObserver(ActivationHandler) override { return std::nullopt; }
  void removeActivationObserver(std::uint64_t) override {}
  std::optional<ax::Point> accessibilityOrigin(pid_t pid, const std::optional<std::string>& title) override {
    return places_ ? places_->accessibilityOrigin(pid, title) : ax::Point{};
  }
  std::optional<ax::Point> contentOrigin(pid_t pid, const std::optional<std::string>& title, ax::Size drawn) override {
    return places_ ? places_->contentOrigin(pid, title, drawn) : ax::Point{};
  }

 private:
  std::mutex mutex_;
  platform::RunningApplication front_;
  bool self_;
  std::shared_ptr<platform::Workspace> places_;
};

}  // namespace orvak::test
