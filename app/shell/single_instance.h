// One Orvak per login session: the first process owns the bundle identifier as a name on the
// session bus and answers "Open" calls; a later one hands its arguments to it and ends, waiting for
// a first that is slow to answer (a loaded machine) as long as it still answers the bus. A first
// that answers nothing (stopped) still owns the name and would act on the next double tap as well:
// a later start then says so and ends, unless the first has gone meanwhile, when it takes the name
// over.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;

namespace orvak::shell {

class SingleInstance {
 public:
  enum class Role {
    first,      // this process owns the name and receives the others' arguments
    forwarded,  // another process owns it and took the arguments
    alone,      // no session bus, or another program holds the name: run without the others
    refused,    // another process owns it and would not answer: this one must end (it said why)
  };

  // Needs the Qt application. `onOpen` runs on the main thread with each later start's arguments
  // (empty: a plain start, meaning "reopen").
  SingleInstance(const std::string& service, const std::vector<std::string>& args,
                 std::function<void(std::vector<std::string>)> onOpen);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

 private:
  // Registers the name and the receiver; false when another process holds the name.
  bool takeOver(QDBusConnection& bus, const std::function<void(std::vector<std::string>)>& onOpen);
  void refuse(std::optional<unsigned> pid, const std::string& why);
  // The name is held by a process running another program than this one: said in the log, and
  // this one runs alone. False when an Orvak holds it, or who holds it cannot be told.
  bool heldByAnotherProgram(QDBusConnection& bus);

  class Receiver;
  Role role_ = Role::alone;
  std::unique_ptr<Receiver> receiver_;
  std::string service_;
};

}  // namespace orvak::shell
