// A host for the first-run window that records what it was asked; the grants and the read in
// progress are set by the test.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/onboarding/onboarding_host.h"
#include "core/base/observers.h"
#include "tests/support/temp_home.h"

namespace orvak::test {

// Counts arm and disarm calls and keeps whatever state it was last shown. Because disarm returns
// to idle only while armed() holds, a verdict such as clash or ok shown after arming survives a
// later disarm; the flow tests rely on this.
class FakeHotkeyTest : public HotkeyTest {
 public:
  const State& state() const override { return state_; }
  void arm() override {
    ++arms;
    show({State::Kind::waiting, {}});
  }
  void disarm() override {
    ++disarms;
    if (armed()) show({State::Kind::idle, {}});
  }
  // Replaces the state and notifies observers, so a test can play a verdict the way the real key
  // test would report one.
  void show(State s) {
    state_ = std::move(s);
    notifyObservers();
  }
  int arms = 0;
  int disarms = 0;

 private:
  State state_;
};

// One recorded trigger call; the defaulted equality lets tests compare whole vectors of calls at
// once.
struct Triggered {
  std::string source;
  ReadOptions opts;
  std::optional<std::string> text;
  std::optional<Vendor> vendor;
  bool operator==(const Triggered&) const = default;
};

// Query methods answer from the public fields a test sets, and request methods append a fixed name
// to calls, so a test checks both which requests were made and their order.
class FakeOnboardingHost : public OnboardingHost {
 public:
  Prefs& prefs() override { return prefs_; }
  bool hasKey(std::string_view name) const override { return keys.count(std::string(name)) != 0; }
  HotkeyTest& tester() override { return tester_; }
  platform::NotificationCenter& notifications() override { return center_; }
  bool accessibility() const override { return ax_; }
  Mic mic() const override { return mic_; }
  std::uint64_t observePermissions(std::function<void()> observer) override {
    return observers_.add(std::move(observer));
  }
  void unobservePermissions(std::uint64_t token) override { observers_.remove(token); }
  void startPolling() override { calls.push_back("poll"); }
  void requestAccessibility() override { calls.push_back("request ax"); }
  // A set freshMic lets a fresh read differ from the last published grant, as when the grant
  // changed between polls.
  Mic readMic() override { return freshMic.value_or(mic_); }
  void requestMic() override { calls.push_back("request mic"); }
  bool settingsProgram = true;  // the desktop has a settings program we know
  bool canOpenSettings(SettingsPane) const override { return settingsProgram; }
  bool openSettings(SettingsPane pane) override {
    // Any pane other than accessibility is recorded as the sound pane.
    calls.push_back(pane == SettingsPane::accessibility ? "settings accessibility" : "settings sound");
    return true;
  }
  platform::KeyReach keyReach() const override { return reach; }
  bool hasTray() const override { return tray; }
  bool wantsShellExtension() const override { return shellExtension; }
  void setAllowSelf(bool allow) override { allowSelf = allow; }
  bool canCaptureSelf() const override { return captureSelf; }
  bool hasPlayer() const override { return player; }
  // Clearing player means the next sample sees no read, and a later step change finds nothing to
  // stop.
  void stopPlayer(const std::string& reason) override {
    stops.push_back(reason);
    player = false;
  }
  void trigger(const std::string& source, ReadOptions opts, std::optional<std::string> text,
               std::optional<Vendor> vendor) override {
    triggers.push_back({source, opts, std::move(text), vendor});
  }
  void finish() override { ++finishes; }

  // Publishes new grants as the permissions' poll would.
  void grant(bool ax, Mic mic) {
    // Both values are set before the single notify, so observers never see a half-applied grant.
    ax_ = ax;
    mic_ = mic;
    observers_.notify();
  }

  FakeHotkeyTest tester_;
  std::set<std::string> keys;  // the stored keys' names
  bool allowSelf = false;
  bool player = false;
  platform::KeyReach reach = platform::KeyReach::everywhere;
  bool tray = true;
  bool shellExtension = false;  // GNOME Shell without Orvak's extension switched on
  bool captureSelf = true;
  std::optional<Mic> freshMic;
  std::vector<std::string> calls;
  std::vector<std::string> stops;
  std::vector<Triggered> triggers;
  int finishes = 0;

 private:
  // Prefs read and write a defaults.json in the directory that freshDir("onboarding") gives;
  // hotkey and vendor changes in the tests go through it.
  Prefs prefs_{std::make_shared<platform::Defaults>(freshDir("onboarding") / "defaults.json")};
  platform::NotificationCenter center_;
  bool ax_ = false;
  // Before any grant, Accessibility is off and the microphone denied; the step 0 and step 1 footer
  // cases depend on this starting point.
  Mic mic_ = Mic::denied;
  Observers<> observers_;
};

}  // namespace orvak::test
