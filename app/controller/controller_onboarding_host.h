// The first-run window's host, built from the parts it serves (see HostParts). Held by the window,
// which the controller's window manager owns, so the parts outlive it.
#pragma once

#include <functional>

#include "app/controller/controller_host.h"
#include "app/onboarding/onboarding_host.h"

namespace orvak {

class ControllerOnboardingHost final : public OnboardingHost {
 public:
  // `hasTray` asks the desktop whether it has a system tray now; `openSettings` opens the
  // desktop's settings program at a page and `canOpenSettings` says whether there is one (none:
  // nothing opens).
  ControllerOnboardingHost(HostParts parts, std::function<void()> finish, std::function<bool()> hasTray,
                           std::function<bool(SettingsPane)> openSettings,
                           std::function<bool(SettingsPane)> canOpenSettings)
      : parts_(std::move(parts)),
        finish_(std::move(finish)),
        hasTray_(std::move(hasTray)),
        openSettings_(std::move(openSettings)),
        canOpenSettings_(std::move(canOpenSettings)) {}

  Prefs& prefs() override { return *parts_.prefs; }
  bool hasKey(std::string_view name) const override { return parts_.secrets->has(std::string(name)); }
  HotkeyTest& tester() override { return *parts_.tester; }
  platform::NotificationCenter& notifications() override { return *parts_.notifications; }
  bool accessibility() const override { return parts_.perms->accessibility(); }
  Mic mic() const override { return parts_.perms->mic(); }
  std::uint64_t observePermissions(std::function<void()> observer) override {
    return parts_.perms->addObserver(std::move(observer));
  }
  void unobservePermissions(std::uint64_t token) override { parts_.perms->removeObserver(token); }
  void startPolling() override { parts_.perms->startPolling(); }
  void requestAccessibility() override { parts_.perms->requestAccessibility(); }
  Mic readMic() override { return parts_.perms->readMic(); }
  void requestMic() override { parts_.perms->requestMic(); }
  bool openSettings(SettingsPane pane) override { return openSettings_ && openSettings_(pane); }
  bool canOpenSettings(SettingsPane pane) const override { return canOpenSettings_ && canOpenSettings_(pane); }
  platform::KeyReach keyReach() const override { return platform::keyReach(platform::processEnvironment()); }
  bool hasTray() const override { return hasTray_ && hasTray_(); }
  bool wantsShellExtension() const override { return parts_.workspace && parts_.workspace->wantsShellExtension(); }
  void setAllowSelf(bool allow) override { parts_.capturer->allowSelf = allow; }
  bool canCaptureSelf() const override {
    return parts_.perms->accessibility() && (!parts_.ax || parts_.ax->holdsOwnWindows());
  }
  bool hasPlayer() const override { return parts_.read->player() != nullptr; }
  void stopPlayer(const std::string& reason) override {
    // The read session lets go of the player when it reports its end.
    if (auto player = parts_.read->player()) player->stop(reason);
  }
  void trigger(const std::string& source, ReadOptions opts, std::optional<std::string> text,
               std::optional<Vendor> vendor) override {
    if (parts_.trigger) parts_.trigger(source, -1, opts, std::move(text), vendor);
  }
  void finish() override {
    if (finish_) finish_();
  }

 private:
  HostParts parts_;
  std::function<void()> finish_;
  std::function<bool()> hasTray_;
  std::function<bool(SettingsPane)> openSettings_;
  std::function<bool(SettingsPane)> canOpenSettings_;
};

}  // namespace orvak
