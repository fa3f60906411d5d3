// A workspace that answers as the one it stands over: a test overrides only what its desktop
// tells differently (where a window is, who holds the primary selection).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/workspace.h"

namespace orvak::test {

class WorkspaceOver : public platform::Workspace {
 public:
  explicit WorkspaceOver(std::shared_ptr<platform::Workspace> inner) : inner_(std::move(inner)) {}
  std::optional<platform::RunningApplication> frontmostApplication() override { return inner_->frontmostApplication(); }
  pid_t ownPid() override { return inner_->ownPid(); }
  std::vector<platform::WindowInfo> onScreenWindows() override { return inner_->onScreenWindows(); }
  std::optional<std::uint64_t> addActivationObserver(ActivationHandler h) override {
    return inner_->addActivationObserver(std::move(h));
  }
  void removeActivationObserver(std::uint64_t token) override { inner_->removeActivationObserver(token); }

 private:
  std::shared_ptr<platform::Workspace> inner_;
};

}  // namespace orvak::test
