#include "platform/linux/atspi_key_listener.h"

#include <dbus/dbus.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/dbus_client.h"

namespace orvak::atspi {

namespace {

constexpr const char* kListenerPath = "/org/orvak/KeystrokeListener";
constexpr const char* kListenerInterface = "org.a11y.atspi.DeviceEventListener";
constexpr const char* kControllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kControllerInterface = "org.a11y.atspi.DeviceEventController";
// AtspiEventType (atspi-constants.h): the event's kind, and the bit each kind has in a listener's
// mask of kinds.
constexpr dbus_uint32_t kKeyPressedEvent = 0;
constexpr dbus_uint32_t kKeyReleasedEvent = 1;
constexpr dbus_uint32_t kKeyKinds = (1u << kKeyPressedEvent) | (1u << kKeyReleasedEvent);
// The registry hands a key only to listeners registered for exactly the modifier mask held with
// it (X's eight modifier bits): one registration per mask hears every key once.
constexpr dbus_uint32_t kModifierMasks = 256;
// How often the thread looks whether it should stop.
constexpr int kStopCheckMs = 100;
constexpr int kRegisterTimeoutMs = 3000;

// RegisterKeystrokeListener(o listener, a(iisi) keys, u modifiers, u kinds, (bbb) mode) -> b, with
// no keys named (every key) and the mode neither synchronous nor able to consume the key.
DBusMessage* registration(dbus_uint32_t mask) {
  DBusMessage* m =
      dbus_message_new_method_call(kRegistry, kControllerPath, kControllerInterface, "RegisterKeystrokeListener");
  if (m == nullptr) return nullptr;
  DBusMessageIter it, keys, mode;
  dbus_message_iter_init_append(m, &it);
  const char* path = kListenerPath;
  dbus_uint32_t kinds = kKeyKinds;
  dbus_bool_t no = FALSE;
  const bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_OBJECT_PATH, &path) &&
                  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(iisi)", &keys) &&
                  dbus_message_iter_close_container(&it, &keys) &&
                  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &mask) &&
                  dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &kinds) &&
                  dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &mode) &&
                  dbus_message_iter_append_basic(&mode, DBUS_TYPE_BOOLEAN, &no) &&   // synchronous
                  dbus_message_iter_append_basic(&mode, DBUS_TYPE_BOOLEAN, &no) &&   // preemptive
                  dbus_message_iter_append_basic(&mode, DBUS_TYPE_BOOLEAN, &no) &&   // global
                  dbus_message_iter_close_container(&it, &mode);
  if (!ok) {
    dbus_message_unref(m);
    return nullptr;
  }
  return m;
}

// The modifier mask toolkits send with each key: X's (X.h), to which GTK adds its own Super, Hyper
// and Meta bits (GdkModifierType). Alt may sit on Mod1, Meta or, as AltGr (ISO_Level3_Shift), on
// Mod5; Super on Mod4, Super, Hyper or Mod3 on some layouts: any of them counts.
platform::Modifiers modifiersOfMask(std::uint32_t mask) {
  constexpr std::uint32_t shiftMask = 1u << 0, controlMask = 1u << 2, mod1Mask = 1u << 3, mod3Mask = 1u << 5,
                          mod4Mask = 1u << 6, mod5Mask = 1u << 7, gdkSuper = 1u << 26, gdkHyper = 1u << 27,
                          gdkMeta = 1u << 28;
  platform::Modifiers m;
  if (mask & shiftMask) m = m.with(platform::Modifiers::shift);
  if (mask & controlMask) m = m.with(platform::Modifiers::control);
  if (mask & (mod1Mask | mod5Mask | gdkMeta)) m = m.with(platform::Modifiers::alt);
  if (mask & (mod3Mask | mod4Mask | gdkSuper | gdkHyper)) m = m.with(platform::Modifiers::super);
  return m;
}

// The key an event tells of: NotifyEvent((u kind, i id, u hwCode, u modifiers, i time, s text,
// b isText)); older registries send the code and modifiers as 16-bit numbers, which decode alike.
std::optional<AtspiKeyListener::Key> keyOf(DBusMessage* message) {
  const auto args = dbus::decodeArguments(message);
  if (args.empty()) return std::nullopt;
  const auto* fields = args.front().list();
  if (fields == nullptr || fields->size() < 3) return std::nullopt;
  const auto kind = (*fields)[0].integer();
  const auto code = (*fields)[2].integer();
  if (!kind || !code || *code <= 0 || *code > 255) return std::nullopt;
  if (*kind != kKeyPressedEvent && *kind != kKeyReleasedEvent) return std::nullopt;
  AtspiKeyListener::Key key;
  key.xKeyCode = static_cast<unsigned>(*code);
  key.down = *kind == kKeyPressedEvent;
  if (const auto mask = fields->size() > 3 ? (*fields)[3].integer() : std::nullopt) {
    key.heldWith = modifiersOfMask(static_cast<std::uint32_t>(*mask));
  }
  if (const auto time = fields->size() > 4 ? (*fields)[4].integer() : std::nullopt) {
    key.time = static_cast<std::uint32_t>(*time);
  }
  return key;
}

DBusHandlerResult onMessage(DBusConnection* connection, DBusMessage* message, void* data) {
  if (!dbus_message_is_method_call(message, kListenerInterface, "NotifyEvent")) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  // Answered first and always "not consumed": the toolkit waits for the answer before the window
  // gets its key.
  if (DBusMessage* reply = dbus_message_new_method_return(message)) {
    dbus_bool_t consumed = FALSE;
    dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &consumed, DBUS_TYPE_INVALID);
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
  }
  if (const auto key = keyOf(message)) {
    const auto& handler = *static_cast<const AtspiKeyListener::Handler*>(data);
    handler(*key);
  }
  return DBUS_HANDLER_RESULT_HANDLED;
}

}  // namespace

std::unique_ptr<AtspiKeyListener> AtspiKeyListener::start(Handler handler) {
  std::optional<std::string> address;
  try {
    address = accessibilityBusAddress(*dbus::DBusClient::session());
  } catch (const dbus::DBusFailure& e) {
    Log::write("Keys: no session bus for the accessibility service's keys: " + std::string(e.what()));
    return nullptr;
  }
  if (!address) return nullptr;
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* connection = dbus_connection_open_private(address->c_str(), &error);
  if (connection == nullptr || !dbus_bus_register(connection, &error)) {
    Log::write("Keys: cannot reach the accessibility bus: " + std::string(error.message ? error.message : "?"));
    dbus_error_free(&error);
    if (connection != nullptr) {
      dbus_connection_close(connection);
      dbus_connection_unref(connection);
    }
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  return std::unique_ptr<AtspiKeyListener>(new AtspiKeyListener(connection, std::move(handler)));
}

AtspiKeyListener::AtspiKeyListener(DBusConnection* connection, Handler handler)
    : connection_(connection), handler_(std::move(handler)) {
  thread_ = std::thread([this] { run(); });
}

AtspiKeyListener::~AtspiKeyListener() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

void AtspiKeyListener::run() {
  // The object exists before the registry is told of it: the first key may follow at once.
  static const DBusObjectPathVTable vtable{nullptr, &onMessage, nullptr, nullptr, nullptr, nullptr};
  if (!dbus_connection_register_object_path(connection_, kListenerPath, &vtable, &handler_)) {
    Log::write("Keys: cannot listen on the accessibility bus");
    return;
  }
  // Every registration goes out at once, and keys are dispatched while the answers come: a
  // registry slow to answer one of them must not hold back the keys the others already bring.
  for (dbus_uint32_t mask = 0; mask < kModifierMasks; ++mask) {
    DBusMessage* m = registration(mask);
    DBusPendingCall* call = nullptr;
    if (m != nullptr && dbus_connection_send_with_reply(connection_, m, &call, kRegisterTimeoutMs) && call) {
      if (dbus_pending_call_set_notify(call, &AtspiKeyListener::onRegistered, &registrations_, nullptr)) {
        ++registrations_.asked;
      }
      dbus_pending_call_unref(call);
    }
    if (m != nullptr) dbus_message_unref(m);
  }
  if (registrations_.asked == 0) tellRegistrations();
  bool told = registrations_.asked == 0;
  while (!stopping_) {
    if (!dbus_connection_read_write_dispatch(connection_, kStopCheckMs)) break;  // disconnected
    if (!told && registrations_.answered == registrations_.asked) {
      tellRegistrations();
      told = true;
    }
  }
}

void AtspiKeyListener::onRegistered(DBusPendingCall* call, void* data) {
  auto& registrations = *static_cast<Registrations*>(data);
  // A registration not answered in time is answered with an error by the connection itself.
  DBusMessage* reply = dbus_pending_call_steal_reply(call);
  if (reply == nullptr || dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) ++registrations.refused;
  if (reply != nullptr) dbus_message_unref(reply);
  ++registrations.answered;
}

void AtspiKeyListener::tellRegistrations() const {
  const auto& r = registrations_;
  if (r.asked == 0 || r.refused == r.asked) {
    Log::write("Keys: the accessibility service's registry took no keystroke listener");
  } else if (r.refused > 0) {
    Log::write("Keys: the accessibility service's registry refused " + std::to_string(r.refused) + " of " +
               std::to_string(r.asked) + " keystroke registrations");
  }
}

}  // namespace orvak::atspi
