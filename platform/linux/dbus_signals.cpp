#include "platform/linux/dbus_signals.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/base/log.h"

namespace orvak::dbus {

struct SignalWatch::State {
  DBusConnection* connection = nullptr;
  int stop = -1;  // an eventfd the destructor writes to end the thread
  std::function<void()> heard;
  std::thread reader;
};

namespace {

DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* user) {
  if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // The bus greets every new connection with its name: not one of the signals asked for.
  if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameAcquired") ||
      dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  auto* state = static_cast<SignalWatch::State*>(user);
  if (state->heard) state->heard();
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void read(SignalWatch::State* state) {
  int fd = -1;
  if (!dbus_connection_get_unix_fd(state->connection, &fd)) return;
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {state->stop, POLLIN, 0}};
    // No time-out: the thread sleeps until the bus or the destructor has something for it.
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // the bus went away
    dbus_connection_read_write(state->connection, 0);
    while (dbus_connection_dispatch(state->connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
  }
}

}  // namespace

std::unique_ptr<SignalWatch> SignalWatch::session(const std::vector<std::string>& rules, std::function<void()> heard) {
  static const bool threads = dbus_threads_init_default();
  (void)threads;
  // The session of this login only: never one that libdbus would launch for us.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_connection_open_private(address, &error);
  if (c != nullptr && !dbus_bus_register(c, &error)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  if (c == nullptr) {
    Log::write(std::string("D-Bus: cannot listen to the session bus (") + (error.message ? error.message : "?") + ")");
    dbus_error_free(&error);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(c, false);
  auto state = std::make_unique<State>();
  state->connection = c;
  state->heard = std::move(heard);
  for (const auto& rule : rules) {
    dbus_bus_add_match(c, rule.c_str(), &error);
    if (dbus_error_is_set(&error)) {
      Log::write("D-Bus: match rule refused (" + std::string(error.message ? error.message : "?") + ")");
      dbus_error_free(&error);
    }
  }
  dbus_connection_add_filter(c, filter, state.get(), nullptr);
  state->stop = ::eventfd(0, EFD_CLOEXEC);
  if (state->stop < 0) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
  }
  State* raw = state.get();
  state->reader = std::thread([raw] { read(raw); });
  return std::unique_ptr<SignalWatch>(new SignalWatch(std::move(state)));
}

SignalWatch::SignalWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

SignalWatch::~SignalWatch() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(state_->stop, &one, sizeof one);
  if (state_->reader.joinable()) state_->reader.join();
  ::close(state_->stop);
  dbus_connection_remove_filter(state_->connection, filter, state_.get());
  dbus_connection_close(state_->connection);
  dbus_connection_unref(state_->connection);
}

std::vector<std::string> accessibilitySwitchRules() {
  return {
      "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',interface='org.freedesktop.DBus.Properties',"
      "member='PropertiesChanged',arg0='org.a11y.Status'",
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
      "arg0='org.a11y.Bus'",
  };
}

}  // namespace orvak::dbus
