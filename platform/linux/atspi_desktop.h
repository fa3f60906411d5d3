// The Accessibility interface over AT-SPI2, the accessibility service of Linux desktops: the
// real `ax::System` on Linux. Programs expose their trees on the accessibility bus of the
// session; this backend reads them with plain D-Bus calls (see atspi_bus.h).
//
// Trust: this process may read other programs when the accessibility bus answers and
// accessibility is switched on for the session; asking with the prompt switches it on, since
// programs only expose their windows while it is on (some only when started after that). Whether
// it is on is asked of the launcher once and then kept while the launcher's signals on the session
// bus tell of no change: every read asks, and the answer goes through the session bus's daemon and
// the launcher, each waiting for a processor beside busy loops.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ax.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/dbus_signals.h"

namespace orvak::atspi {

class AtspiDesktop final : public ax::System {
 public:
  AtspiDesktop() : bus_(std::make_shared<AtspiBus>()) {}

  bool isProcessTrusted(bool prompt = false) override;
  // The launcher's switch changing, or the launcher coming or going, on the session bus.
  bool watchTrust(std::function<void()> changed) override;
  ax::Element systemWide() override;
  // The application registered by that process; an element answering invalidElement when no
  // application of that process is registered.
  ax::Element application(pid_t pid) override;
  // The processes of the registered applications that mark exactly one of their windows active:
  // the focused window's, and any a toolkit left marked.
  std::vector<pid_t> markedApplications();
  // Over the accessibility bus's event signals from that application (atspi_change_watch.cpp).
  std::shared_ptr<ax::ChangeWatch> watchChanges(pid_t pid, std::function<void(const ax::Change&)> changed) override;
  // Every program's caret moves, on a connection of its own (atspi_change_watch.cpp).
  std::shared_ptr<ax::ChangeWatch> watchCarets(std::function<void(const ax::Element&)> moved) override;

  // Questions of the launcher's switch made so far (for tests).
  std::uint64_t switchQuestions() const { return switchQuestions_.load(); }
  // D-Bus requests made so far (for benchmarks).
  std::uint64_t requestCount() const { return bus_->requestCount(); }
  std::map<std::string, std::uint64_t> requestsByMethod() const { return bus_->requestsByMethod(); }

 private:
  // The launcher's switch: kept from the last answer while no change was heard since it was asked.
  std::optional<bool> accessibilityEnabled();
  void switchMayHaveChanged() { ++switchChanges_; }

  std::shared_ptr<AtspiBus> bus_;
  std::atomic<std::uint64_t> switchChanges_{0};
  std::atomic<std::uint64_t> switchQuestions_{0};
  std::mutex switchLock_;  // guards what follows
  std::optional<bool> switchKnown_;
  std::uint64_t switchKnownAt_ = 0;  // the changes heard when it was asked
  // Declared last, gone first: their threads call back into the above.
  std::unique_ptr<dbus::SignalWatch> switchWatch_;
  std::unique_ptr<dbus::SignalWatch> trustWatch_;
};

}  // namespace orvak::atspi
