// The application's services on a simulated desktop, as the controller's tests and benchmarks
// launch it: the desktop's Accessibility, workspace and keyboard, a granted microphone, a network
// that is up, a quiet session, notifications, a pill and screens without a window system, the
// settings given, and the service as a signed-out user reaches it. Callers replace what they script
// or watch, and add the graph and the engines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/controller/app_services.h"
#include "app/pill/pill_doubles.h"
#include "app/prefs.h"
#include "core/base/dispatch.h"
#include "platform/notify.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_microphone.h"
#include "platform/sim/sim_session.h"
#include "platform/sim/sim_workspace.h"

namespace orvak::test {

// Nothing to refresh, every question refused.
class SignedOutAccount final : public AccountClient {
 public:
  void refresh() override {}
  std::optional<std::uint64_t> lastRefresh() const override { return std::nullopt; }
  void handle(const std::string&) override {}
  account::Exchange askStream(const account::AskQuestion&, std::function<void(const std::string&)>,
                              std::function<void(account::Result<account::AskReply>)> done) override {
    dispatch::main().async([done] { done(account::Fail::signedOut()); });
    return {};
  }
};

inline AppServices simAppServices(const std::shared_ptr<sim::SimDesktop>& desktop, std::shared_ptr<Prefs> prefs) {
  AppServices s;
  s.ax = desktop;
  s.events = std::make_shared<sim::SimEvents>(desktop);
  s.workspace = std::make_shared<sim::SimWorkspace>(desktop);
  s.microphone = std::make_shared<sim::SimMicrophone>();
  s.network = std::make_shared<sim::SimNetwork>(true);
  s.session = std::make_shared<sim::SimSession>();
  s.notifications = std::make_shared<platform::NotificationCenter>();
  s.pillPanel = std::make_shared<RecordingPanel>();
  s.screens = std::make_shared<FixedScreens>();
  s.prefs = std::move(prefs);
  s.account = std::make_shared<SignedOutAccount>();
  return s;
}

}  // namespace orvak::test
