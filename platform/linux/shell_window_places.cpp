#include "platform/linux/shell_window_places.h"

#include <dbus/dbus.h>

#include "core/base/log.h"
#include "platform/linux/dbus_client.h"
#include "platform/linux/proc_apps.h"

namespace orvak::gnome {

namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kName = "app.orvak.Orvak.WindowPlaces";
constexpr const char* kInterface = "app.orvak.WindowPlaces";
// How often the reader looks whether it is to stop.
constexpr int kReadSliceMs = 200;

// The bus's reply to one of its own methods about the name `name`; null when it gave none (the
// caller unrefs it).
DBusMessage* askTheBus(DBusConnection* c, const char* method, const char* name) {
  DBusMessage* ask =
      dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method);
  dbus_message_append_args(ask, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
  DBusError error;
  dbus_error_init(&error);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, ask, 2000, &error);
  dbus_message_unref(ask);
  dbus_error_free(&error);
  return reply;
}

std::string ownerOf(DBusConnection* c, const char* name) {
  DBusMessage* reply = askTheBus(c, "GetNameOwner", name);
  std::string owner;
  const char* text = nullptr;
  if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text) owner = text;
  if (reply) dbus_message_unref(reply);
  return owner;
}

// The process of the connection `unique` on the bus; none when the bus does not tell.
std::optional<pid_t> processOf(DBusConnection* c, const std::string& unique) {
  DBusMessage* reply = askTheBus(c, "GetConnectionUnixProcessID", unique.c_str());
  std::optional<pid_t> pid;
  dbus_uint32_t value = 0;
  if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID)) {
    pid = static_cast<pid_t>(value);
  }
  if (reply) dbus_message_unref(reply);
  return pid;
}

// The name is held by another connection: whose, for the log. The extension tells only an owner it
// has checked runs Orvak, but a program of another name holding it keeps Orvak's band blind.
void sayWhoHolds(DBusConnection* c) {
  const std::string owner = ownerOf(c, kName);
  const auto pid = owner.empty() ? std::nullopt : processOf(c, owner);
  const auto program = pid ? x11::programNameOf(*pid) : std::nullopt;
  const std::string who = pid ? "process " + std::to_string(*pid) + " (" + program.value_or("?") + ")" : "another program";
  Log::write(std::string("Workspace: Orvak's name ") + kName + " is held by " + who +
             ", not by this Orvak: GNOME Shell's extension tells this Orvak nothing, and Wayland windows get no band");
}

}  // namespace

std::unique_ptr<ShellWindowPlaces> ShellWindowPlaces::open() {
  DBusConnection* c = dbus::openPrivateSession();
  if (c == nullptr) return nullptr;
  DBusError error;
  const std::string shell = ownerOf(c, kShell);
  // Orvak's own, never handed over: a program that took it would hear where the user's windows
  // are while Orvak's band went blind. A second owner is refused, and waits in no queue.
  dbus_error_init(&error);
  const int got = shell.empty() ? -1 : dbus_bus_request_name(c, kName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  dbus_error_free(&error);
  if (got == DBUS_REQUEST_NAME_REPLY_EXISTS) sayWhoHolds(c);
  if (got != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && got != DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
    dbus::closePrivate(c);
    return nullptr;
  }
  return std::unique_ptr<ShellWindowPlaces>(new ShellWindowPlaces(c, shell));
}

ShellWindowPlaces::ShellWindowPlaces(DBusConnection* connection, std::string shell)
    : connection_(connection), shell_(std::move(shell)) {
  // Signals addressed to this connection reach it without a match rule.
  reader_ = std::thread([this] { read(); });
}

ShellWindowPlaces::~ShellWindowPlaces() {
  stopping_ = true;
  reader_.join();
  dbus::closePrivate(connection_);
}

void ShellWindowPlaces::read() {
  bool told = false;
  while (!stopping_) {
    if (!dbus_connection_read_write(connection_, kReadSliceMs)) return;  // disconnected
    while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
      const char* sender = dbus_message_get_sender(m);
      if (dbus_message_is_signal(m, kInterface, "FrontWindow") && sender && shell_ == sender) {
        const auto args = dbus::decodeArguments(m);
        if (args.size() >= 10) {
          Front f;
          f.pid = static_cast<pid_t>(args[0].number().value_or(0));
          f.wayland = args[1].boolean().value_or(false);
          const auto at = [&](std::size_t i) { return args[i].number().value_or(0); };
          f.place.frame = {at(2), at(3), at(4), at(5)};
          f.place.bounds = {at(6), at(7), at(8), at(9)};
          f.place.active = true;
          std::lock_guard lock(lock_);
          front_ = f;
          if (!told) Log::write("Workspace: GNOME Shell tells the window in front through Orvak's extension");
          told = true;
        }
      }
      dbus_message_unref(m);
    }
  }
}

std::optional<kwin::WindowPlace> ShellWindowPlaces::frontWindowOf(pid_t pid) const {
  std::lock_guard lock(lock_);
  if (!front_ || front_->pid != pid || !front_->wayland) return std::nullopt;
  return front_->place;
}

bool ShellWindowPlaces::heard() const {
  std::lock_guard lock(lock_);
  return front_.has_value();
}

std::optional<bool> shellExtensionEnabled() {
  std::shared_ptr<dbus::DBusClient> bus;
  try {
    bus = dbus::DBusClient::session();
  } catch (const dbus::DBusFailure&) {
    return std::nullopt;
  }
  const auto info = bus->call({kShell, "/org/gnome/Shell", "org.gnome.Shell.Extensions", "GetExtensionInfo",
                               {std::string(ShellWindowPlaces::kExtension)}, {}},
                              2000);
  if (!info.ok()) return std::nullopt;
  // GNOME's ExtensionState: 1 is enabled (called "active" from GNOME 48 on). An extension the
  // shell does not know has no fields at all.
  const auto* fields = info.first().list();
  if (fields == nullptr) return false;
  for (const auto& field : *fields) {
    const auto* pair = field.list();
    if (pair && pair->size() == 2 && (*pair)[0].text() && *(*pair)[0].text() == "state") {
      return (*pair)[1].number() == 1.0;
    }
  }
  return false;
}

}  // namespace orvak::gnome
