// Hearing signals on the session bus without asking again and again: a private connection with
// match rules, read by a thread of its own that sleeps until the bus has something for it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvak::dbus {

// One signal heard: who sent it from which object, what it is, its first argument when that is
// text and its second when that is a 32-bit number (an accessibility event's detail1).
struct Signal {
  std::string sender;
  std::string path;
  std::string interface;
  std::string member;
  std::string detail;
  std::optional<std::int32_t> detail1;
};

// A method call with text arguments, made on the watch's own connection before it listens.
struct SetupCall {
  std::string destination;
  std::string path;
  std::string interface;
  std::string method;
  std::vector<std::string> arguments;
};

class SignalWatch {
 public:
  // Listens for the signals the match rules name ("type='signal',sender=…"); `heard` is called on
  // the watch's thread for each. None when the session bus cannot be reached.
  static std::unique_ptr<SignalWatch> session(const std::vector<std::string>& rules, std::function<void()> heard);
  // The same on the bus at `address`, telling what was heard. `setup` is called first, in order,
  // each answered before the next (a registration that belongs to this connection and ends with
  // it); none when the bus cannot be reached or one of them is refused.
  static std::unique_ptr<SignalWatch> at(const std::string& address, const std::vector<std::string>& rules,
                                         const std::vector<SetupCall>& setup, std::function<void(const Signal&)> heard);
  ~SignalWatch();

  // Returns once every signal the bus sent this watch before the call has been heard: the bus
  // answers a question of the watch's behind them. With `through`, the question goes to that
  // program, whose answer comes behind every signal it sent before answering. False when no answer
  // came within `seconds`.
  bool catchUp(double seconds, const std::string& through = {});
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
