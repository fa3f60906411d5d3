// Hearing signals on the session bus without asking again and again: a private connection with
// match rules, read by a thread of its own that sleeps until the bus has something for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvak::dbus {

class SignalWatch {
 public:
  // Listens for the signals the match rules name ("type='signal',sender=…"); `heard` is called on
  // the watch's thread for each. None when the session bus cannot be reached.
  static std::unique_ptr<SignalWatch> session(const std::vector<std::string>& rules, std::function<void()> heard);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  struct State;

 private:
  explicit SignalWatch(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The rules that tell when the accessibility switch may have changed: org.a11y.Status's
// properties changing on the launcher's object, and the launcher's name gaining or losing its
// owner.
std::vector<std::string> accessibilitySwitchRules();

}  // namespace orvak::dbus
