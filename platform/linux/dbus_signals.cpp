/*
 * Listens for D-Bus signals on a private connection that a thread of its own reads. at opens and
 * registers the connection, adds the match rules, makes the setup calls synchronously, then
 * installs filter and starts read; after that only the reader thread reads the connection. On that
 * thread, filter turns each signal into a Signal for the callback and records the reply serials
 * that catchUp waits on after sending a Ping. The destructor wakes the reader through an eventfd
 * and joins it before removing the filter and closing the connection.
 */
#include "platform/linux/dbus_signals.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <thread>

#include "core/base/log.h"

namespace orvak::dbus {

// Shared by the owning SignalWatch, the reader thread and filter (through its user pointer); the
// destructor joins the thread before the State goes away.
struct SignalWatch::State {
  DBusConnection* connection = nullptr;
  std::mutex answers;
  std::condition_variable answered;
  std::uint32_t lastAnswer = 0;  // the serial the last reply heard answers
  int stop = -1;  // an eventfd the destructor writes to end the thread
  std::function<void(const Signal&)> heard;
  std::thread reader;
};

namespace {

DBusHandlerResult filter(DBusConnection*, DBusMessage* message, void* user) {
  auto* state = static_cast<SignalWatch::State*>(user);
  const int type = dbus_message_get_type(message);
  // The answer to a catch-up question: every signal before it was heard.
  if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) {
    {
      std::lock_guard lock(state->answers);
      // max keeps lastAnswer from moving back when an older serial's reply is dispatched after a
      // newer one; any reply on this connection counts.
      state->lastAnswer = std::max(state->lastAnswer, dbus_message_get_reply_serial(message));
    }
    state->answered.notify_all();
    return DBUS_HANDLER_RESULT_HANDLED;
  }
  if (type != DBUS_MESSAGE_TYPE_SIGNAL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  // The bus greets every new connection with its name: not one of the signals asked for.
  if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameAcquired") ||
      dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // Without a callback, signals are left to other handlers.
  if (!state->heard) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  Signal heard;
  const auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
  heard.sender = text(dbus_message_get_sender(message));
  heard.interface = text(dbus_message_get_interface(message));
  heard.member = text(dbus_message_get_member(message));
  heard.path = text(dbus_message_get_path(message));
  DBusMessageIter args;
  // Only a leading string argument becomes detail, and an int32 right after it becomes detail1;
  // other layouts leave both at their defaults.
  if (dbus_message_iter_init(message, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_STRING) {
    const char* detail = nullptr;
    dbus_message_iter_get_basic(&args, &detail);
    heard.detail = text(detail);
    if (dbus_message_iter_next(&args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_INT32) {
      dbus_int32_t detail1 = 0;
      dbus_message_iter_get_basic(&args, &detail1);
      heard.detail1 = detail1;
    }
  }
  // Runs on the reader thread with no lock held; returning NOT_YET_HANDLED lets any other filter
  // see the signal too.
  state->heard(heard);
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void read(SignalWatch::State* state) {
  // Named, or it carries the name of whichever queue made the watch.
  pthread_setname_np(pthread_self(), "orvak.signals");
  int fd = -1;
  // Without a socket descriptor the thread ends at once, and no signal is ever heard.
  if (!dbus_connection_get_unix_fd(state->connection, &fd)) return;
  while (true) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {state->stop, POLLIN, 0}};
    // No time-out: the thread sleeps until the bus or the destructor has something for it.
    if (::poll(fds, 2, -1) < 0) continue;
    // The stop descriptor is checked first, so the destructor ends the thread even while data is
    // waiting.
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // the bus went away
    dbus_connection_read_write(state->connection, 0);
    // Dispatching runs filter for each queued message until the queue is empty.
    while (dbus_connection_dispatch(state->connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
  }
}

}  // namespace

namespace {

void closeConnection(DBusConnection* c) {
  dbus_connection_close(c);
  dbus_connection_unref(c);
}

// Whether the call was answered without an error, within a few seconds.
bool callAndWait(DBusConnection* c, const SetupCall& call) {
  DBusMessage* m = dbus_message_new_method_call(call.destination.c_str(), call.path.c_str(), call.interface.c_str(),
                                                call.method.c_str());
  if (m == nullptr) return false;
  for (const auto& argument : call.arguments) {
    const char* value = argument.c_str();
    // Each argument is appended as a string, in order.
    dbus_message_append_args(m, DBUS_TYPE_STRING, &value, DBUS_TYPE_INVALID);
  }
  DBusError error;
  dbus_error_init(&error);
  constexpr int kSetupTimeoutMs = 3000;
  // Blocks the caller for up to 3 s; an error reply also yields null here, so it counts as a
  // refusal.
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, m, kSetupTimeoutMs, &error);
  dbus_message_unref(m);
  if (reply == nullptr) {
    Log::write("D-Bus: " + call.method + " refused (" + std::string(error.message ? error.message : "?") + ")");
    dbus_error_free(&error);
    return false;
  }
  dbus_message_unref(reply);
  return true;
}

}  // namespace

std::unique_ptr<SignalWatch> SignalWatch::session(const std::vector<std::string>& rules, std::function<void()> heard) {
  // The session of this login only: never one that libdbus would launch for us.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return nullptr;
  // No setup calls are made, and the Signal itself is dropped: the caller learns only that
  // something matching arrived.
  return at(address, rules, {}, [heard = std::move(heard)](const Signal&) {
    if (heard) heard();
  });
}

std::unique_ptr<SignalWatch> SignalWatch::at(const std::string& address, const std::vector<std::string>& rules,
                                             const std::vector<SetupCall>& setup,
                                             std::function<void(const Signal&)> heard) {
  // The function-local static makes the thread initialisation run once, on the first call to at.
  static const bool threads = dbus_threads_init_default();
  (void)threads;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
  if (c != nullptr && !dbus_bus_register(c, &error)) {
    closeConnection(c);
    c = nullptr;
  }
  if (c == nullptr) {
    Log::write(std::string("D-Bus: cannot listen to the bus (") + (error.message ? error.message : "?") + ")");
    dbus_error_free(&error);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(c, false);
  auto state = std::make_unique<State>();
  state->connection = c;
  state->heard = std::move(heard);
  for (const auto& rule : rules) {
    // A refused rule is logged and skipped; the watch still starts with the remaining rules.
    dbus_bus_add_match(c, rule.c_str(), &error);
    if (dbus_error_is_set(&error)) {
      Log::write("D-Bus: match rule refused (" + std::string(error.message ? error.message : "?") + ")");
      dbus_error_free(&error);
    }
  }
  // Before the reader runs, so no other thread reads this connection while a call waits.
  for (const auto& call : setup) {
    if (!callAndWait(c, call)) {
      closeConnection(c);
      return nullptr;
    }
  }
  // The filter's user data is state.get(); the State moves into the SignalWatch unchanged, so the
  // pointer stays valid until the destructor removes the filter.
  dbus_connection_add_filter(c, filter, state.get(), nullptr);
  state->stop = ::eventfd(0, EFD_CLOEXEC);
  if (state->stop < 0) {
    closeConnection(c);
    return nullptr;
  }
  State* raw = state.get();
  // The thread gets the raw pointer, since the unique_ptr is moved into the SignalWatch only
  // afterwards.
  state->reader = std::thread([raw] { read(raw); });
  return std::unique_ptr<SignalWatch>(new SignalWatch(std::move(state)));
}

SignalWatch::SignalWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Pings the bus, or the program named by through, and waits until a reply with this serial or a
// later one has been dispatched. It returns false for an invalid name, a failed send, or when
// seconds pass first.
bool SignalWatch::catchUp(double seconds, const std::string& through) {
  if (!through.empty() && !dbus_validate_bus_name(through.c_str(), nullptr)) return false;
  DBusMessage* ping = through.empty()
                          ? dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_PEER, "Ping")
                          : dbus_message_new_method_call(through.c_str(), "/", DBUS_INTERFACE_PEER, "Ping");
  if (ping == nullptr) return false;
  dbus_uint32_t serial = 0;
  const bool sent = dbus_connection_send(state_->connection, ping, &serial);
  dbus_message_unref(ping);
  if (!sent) return false;
  // flush writes the ping now instead of leaving it queued until the reader thread next wakes.
  dbus_connection_flush(state_->connection);
  std::unique_lock lock(state_->answers);
  return state_->answered.wait_for(lock, std::chrono::duration<double>(seconds),
                                   [&] { return state_->lastAnswer >= serial; });
}

SignalWatch::~SignalWatch() {
  const std::uint64_t one = 1;
  // Writing one makes the eventfd readable, which ends the poll loop in read.
  [[maybe_unused]] const auto n = ::write(state_->stop, &one, sizeof one);
  if (state_->reader.joinable()) state_->reader.join();
  ::close(state_->stop);
  // The filter is removed and the connection closed only after the join, so no dispatch can reach
  // filter while the State is being destroyed.
  dbus_connection_remove_filter(state_->connection, filter, state_.get());
  closeConnection(state_->connection);
}

// Match rules for the accessibility bus: PropertiesChanged on its org.a11y.Status interface, and
// NameOwnerChanged for the org.a11y.Bus name.
std::vector<std::string> accessibilitySwitchRules() {
  return {
      "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',interface='org.freedesktop.DBus.Properties',"
      "member='PropertiesChanged',arg0='org.a11y.Status'",
      "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',"
      "arg0='org.a11y.Bus'",
  };
}

}  // namespace orvak::dbus
