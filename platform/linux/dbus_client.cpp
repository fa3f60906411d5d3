/*
 * Turns D-Bus messages into Value trees and argument lists into messages, and wraps libdbus
 * connections and pending calls. DBusClient::send checks the names, encodes the Call through
 * appendArguments and the appendValue overloads, and returns a PendingReply. That PendingReply
 * holds its own connection reference and the client's shared abandoned counter. wait blocks,
 * dispatches queued replies meant for other calls, and decodes its own reply with decode.
 * Cancelling an unanswered call or timing out raises that counter, which DBusClient exposes. The
 * three factories differ in how they vet the address before open.
 */
#include "platform/linux/dbus_client.h"

#include <dbus/dbus.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace orvak::dbus {

namespace {

// dbus_threads_init_default runs once per process, and before any connection exists, because open
// calls this first.
void initThreads() {
  static std::once_flag once;
  std::call_once(once, [] { dbus_threads_init_default(); });
}

// Nesting is bounded: a reply from another program decides how deep it goes.
constexpr int kMaxDepth = 32;

// Declared ahead because decode and decodeAll recurse into each other.
Value decode(DBusMessageIter* it, int depth);

// Decodes from the iterator's current argument to the end of its container; every element gets the
// same depth, so only entering a container deepens it.
List decodeAll(DBusMessageIter* it, int depth) {
  List out;
  while (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_INVALID) {
    out.push_back(decode(it, depth));
    dbus_message_iter_next(it);
  }
  return out;
}

Value decode(DBusMessageIter* it, int depth) {
  Value v;
  // Past kMaxDepth the value is left as monostate instead of being decoded, so an over-deep reply
  // yields empty leaves rather than further recursion.
  if (depth > kMaxDepth) return v;
  const int type = dbus_message_iter_get_arg_type(it);
  switch (type) {
    case DBUS_TYPE_BOOLEAN: {
      dbus_bool_t b = 0;
      dbus_message_iter_get_basic(it, &b);
      v.v = b != 0;
      break;
    }
    case DBUS_TYPE_BYTE: {
      unsigned char x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::int64_t{x};
      break;
    }
    case DBUS_TYPE_INT16: {
      dbus_int16_t x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::int64_t{x};
      break;
    }
    case DBUS_TYPE_UINT16: {
      dbus_uint16_t x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::int64_t{x};
      break;
    }
    case DBUS_TYPE_INT32: {
      dbus_int32_t x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::int64_t{x};
      break;
    }
    case DBUS_TYPE_UINT32: {
      dbus_uint32_t x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::int64_t{x};
      break;
    }
    case DBUS_TYPE_INT64: {
      dbus_int64_t x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::int64_t{x};
      break;
    }
    // Every smaller integer type widens into int64_t; only UINT64 keeps an alternative of its own,
    // since its values above INT64_MAX would not fit.
    case DBUS_TYPE_UINT64: {
      dbus_uint64_t x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = std::uint64_t{x};
      break;
    }
    case DBUS_TYPE_DOUBLE: {
      double x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.v = x;
      break;
    }
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: {
      const char* s = nullptr;
      dbus_message_iter_get_basic(it, &s);
      // A null string pointer becomes an empty string.
      v.v = std::string(s ? s : "");
      break;
    }
    case DBUS_TYPE_VARIANT: {
      DBusMessageIter inner;
      dbus_message_iter_recurse(it, &inner);
      // A variant is unwrapped: the result is its content one level deeper, with no wrapper left
      // to tell it was a variant.
      return decode(&inner, depth + 1);
    }
    case DBUS_TYPE_STRUCT: {
      DBusMessageIter inner;
      dbus_message_iter_recurse(it, &inner);
      List fields = decodeAll(&inner, depth + 1);
      // (so): a reference to an object of some program.
      if (fields.size() == 2 && fields[0].text() && fields[1].text()) {
        // Two strings alone are not enough: the signature must be exactly (so), so an (ss) struct
        // stays a two-element list.
        char* sig = dbus_message_iter_get_signature(it);
        const bool objectRef = sig && std::string_view(sig) == "(so)";
        dbus_free(sig);
        if (objectRef) {
          v.v = ObjectRef{*fields[0].text(), *fields[1].text()};
          break;
        }
      }
      v.v = std::move(fields);
      break;
    }
    case DBUS_TYPE_ARRAY: {
      DBusMessageIter inner;
      dbus_message_iter_recurse(it, &inner);
      if (dbus_message_iter_get_element_type(it) == DBUS_TYPE_DICT_ENTRY) {
        // A dictionary of strings becomes a map; any other (a property list, a{sv}) a list of
        // [key, value] pairs, every entry kept.
        List pairs;
        // The check runs on decoded values, and a variant decodes to its content, so an a{sv}
        // whose variants all hold strings also becomes a map.
        bool allText = true;
        while (dbus_message_iter_get_arg_type(&inner) == DBUS_TYPE_DICT_ENTRY) {
          DBusMessageIter entry;
          dbus_message_iter_recurse(&inner, &entry);
          List kv = decodeAll(&entry, depth + 1);
          allText = allText && kv.size() == 2 && kv[0].text() && kv[1].text();
          pairs.push_back(Value{std::move(kv)});
          dbus_message_iter_next(&inner);
        }
        if (allText) {
          StringMap m;
          for (auto& pair : pairs) {
            auto& kv = std::get<List>(pair.v);
            // allText has guaranteed that each pair is a two-element List of strings, which these
            // std::get calls rely on; a repeated key keeps its later value.
            m[std::move(std::get<std::string>(kv[0].v))] = std::move(std::get<std::string>(kv[1].v));
          }
          v.v = std::move(m);
        } else {
          v.v = std::move(pairs);
        }
        break;
      }
      // Any other array, including one of structs or arrays, becomes a List of its decoded
      // elements.
      v.v = decodeAll(&inner, depth + 1);
      break;
    }
    default:
      break;
  }
  return v;
}

// One overload per type an argument or a struct member can hold.
void appendValue(DBusMessageIter* it, std::int32_t i) {
  dbus_int32_t x = i;
  dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
}
void appendValue(DBusMessageIter* it, std::uint32_t u) {
  dbus_uint32_t x = u;
  dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
}
void appendValue(DBusMessageIter* it, double d) { dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &d); }
void appendValue(DBusMessageIter* it, const std::string& s) {
  const char* p = s.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}
void appendValue(DBusMessageIter* it, bool b) {
  dbus_bool_t x = b ? 1 : 0;
  dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
}
// Opens an array of the given element signature and appends each item through the appendValue
// overload for its type, so the signature must name the type those overloads write.
template <typename T>
void appendArray(DBusMessageIter* it, const char* signature, const T& items) {
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, signature, &array);
  for (const auto& item : items) appendValue(&array, item);
  dbus_message_iter_close_container(it, &array);
}
void appendValue(DBusMessageIter* it, const std::vector<std::int32_t>& v) {
  appendArray(it, DBUS_TYPE_INT32_AS_STRING, v);
}
void appendValue(DBusMessageIter* it, const std::vector<std::string>& v) {
  appendArray(it, DBUS_TYPE_STRING_AS_STRING, v);
}
// Written as a{ss}: each key and value is a string inside a dict entry, in the map's sorted key
// order.
void appendValue(DBusMessageIter* it, const StringMap& map) {
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{ss}", &array);
  for (const auto& [key, value] : map) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    appendValue(&entry, key);
    appendValue(&entry, value);
    dbus_message_iter_close_container(&array, &entry);
  }
  dbus_message_iter_close_container(it, &array);
}
// Fields are written in order, each through the overload its alternative selects, so a vector
// field becomes an array member of the struct.
void appendValue(DBusMessageIter* it, const Struct& s) {
  DBusMessageIter fields;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &fields);
  for (const Field& f : s.fields) std::visit([&](const auto& v) { appendValue(&fields, v); }, f);
  dbus_message_iter_close_container(it, &fields);
}

bool validUtf8(const std::string& s) { return dbus_validate_utf8(s.c_str(), nullptr); }

// Every string an argument holds is UTF-8.
bool validText(const Arg& arg) {
  // Only strings, string arrays and string maps are checked, at top level or one struct level
  // down; numbers and bools pass as they are.
  if (const auto* s = std::get_if<std::string>(&arg)) return validUtf8(*s);
  const auto* st = std::get_if<Struct>(&arg);
  if (!st) return true;
  return std::all_of(st->fields.begin(), st->fields.end(), [](const Field& f) {
    if (const auto* s = std::get_if<std::string>(&f)) return validUtf8(*s);
    if (const auto* l = std::get_if<std::vector<std::string>>(&f)) return std::all_of(l->begin(), l->end(), validUtf8);
    if (const auto* m = std::get_if<StringMap>(&f)) {
      return std::all_of(m->begin(), m->end(), [](const auto& kv) { return validUtf8(kv.first) && validUtf8(kv.second); });
    }
    return true;
  });
}

// Owns one message reference and drops it on scope exit, so every early return in send and wait
// releases it; m may be null.
struct MessageRef {
  DBusMessage* m;
  ~MessageRef() {
    if (m) dbus_message_unref(m);
  }
};

const std::string kNoReply = DBUS_ERROR_NO_REPLY;

}  // namespace

// A uint64 above INT64_MAX gives nullopt rather than a wrapped negative number, a bool counts as 0
// or 1, and a double is never an integer.
std::optional<std::int64_t> Value::integer() const {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
  if (const auto* u = std::get_if<std::uint64_t>(&v)) {
    if (*u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(*u);
    return std::nullopt;
  }
  if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
  return std::nullopt;
}

// A uint64 is converted directly, so values above INT64_MAX, which integer refuses, still give a
// double; a bool gives 0 or 1 through integer.
std::optional<double> Value::number() const {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* u = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*u);
  if (auto i = integer()) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<bool> Value::boolean() const {
  if (const auto* b = std::get_if<bool>(&v)) return *b;
  return std::nullopt;
}

// The static empty Value lets callers read first() of an error or an argument-less reply without
// checking; its v is monostate.
const Value& Reply::first() const {
  static const Value empty;
  return values.empty() ? empty : values.front();
}

// A message with no arguments gives an empty list.
List decodeArguments(DBusMessage* message) {
  DBusMessageIter it;
  if (!dbus_message_iter_init(message, &it)) return {};
  return decodeAll(&it, 0);
}

// Takes its own connection reference, released in cancel, so the connection object stays valid for
// wait and cancel even after the DBusClient has closed it.
PendingReply::PendingReply(DBusPendingCall* call, DBusConnection* connection, std::shared_ptr<Abandoned> abandoned)
    : call_(call), connection_(connection), abandoned_(std::move(abandoned)) {
  if (connection_) dbus_connection_ref(connection_);
}

// The source is left with a null call and connection, so its destructor releases nothing.
PendingReply::PendingReply(PendingReply&& o) noexcept
    : call_(std::exchange(o.call_, nullptr)),
      connection_(std::exchange(o.connection_, nullptr)),
      abandoned_(std::move(o.abandoned_)) {}

PendingReply& PendingReply::operator=(PendingReply&& o) noexcept {
  if (this != &o) {
    // The call and connection this object held are released first; otherwise their references
    // would be lost when overwritten.
    cancel();
    call_ = std::exchange(o.call_, nullptr);
    connection_ = std::exchange(o.connection_, nullptr);
    abandoned_ = std::move(o.abandoned_);
  }
  return *this;
}

PendingReply::~PendingReply() { cancel(); }

void PendingReply::cancel() {
  if (call_) {
    // Counted only when no answer has arrived yet; a completed call has nothing more on the way.
    if (!dbus_pending_call_get_completed(call_) && abandoned_) abandoned_->fetch_add(1);
    dbus_pending_call_cancel(call_);
    dbus_pending_call_unref(call_);
    call_ = nullptr;
  }
  if (connection_) dbus_connection_unref(connection_);
  connection_ = nullptr;
}

Reply PendingReply::wait() {
  Reply r;
  if (!call_) {
    r.errorName = DBUS_ERROR_DISCONNECTED;
    r.errorMessage = "not sent";
    return r;
  }
  if (!dbus_pending_call_get_completed(call_)) dbus_pending_call_block(call_);
  // MessageRef takes over the reply, so it is unreferenced when wait returns; call_ is cleared so
  // the later cancel leaves the finished call alone.
  MessageRef reply{dbus_pending_call_steal_reply(call_)};
  dbus_pending_call_unref(call_);
  call_ = nullptr;
  // Without a main loop, replies to the other calls in flight wait in the connection's queue,
  // and every later wait searches that queue: hand them to their calls now.
  if (connection_) {
    while (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
      dbus_connection_dispatch(connection_);
    }
  }
  // A missing reply and an error named NoReply both end with errorName kNoReply, which is what the
  // count below tests.
  if (!reply.m) {
    r.errorName = kNoReply;
  } else if (dbus_message_get_type(reply.m) == DBUS_MESSAGE_TYPE_ERROR) {
    const char* name = dbus_message_get_error_name(reply.m);
    r.errorName = name ? name : DBUS_ERROR_FAILED;
    const List args = decodeArguments(reply.m);
    // Only a leading string argument becomes the message; an error without one keeps an empty
    // message.
    if (!args.empty() && args[0].text()) r.errorMessage = *args[0].text();
  } else {
    r.values = decodeArguments(reply.m);
  }
  // Given up on at its time-out: the answer may still come, to be read and dropped.
  if (r.errorName == kNoReply && abandoned_) abandoned_->fetch_add(1);
  return r;
}

namespace {

// A private connection is never shared with other libdbus users in the process, and its owner must
// close it before the last unref, as closePrivate does.
DBusConnection* open(const std::string& address) {
  initThreads();
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &error);
  if (!c) {
    std::string message = error.message ? error.message : "cannot connect";
    dbus_error_free(&error);
    throw DBusFailure("D-Bus: " + message);
  }
  // A closed connection must not end the program.
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  return c;
}

// Escapes the value for use inside an address, so characters such as ',' or ';' in the path cannot
// add keys or entries.
std::string escaped(const std::string& value) {
  char* e = dbus_address_escape_value(value.c_str());
  if (e == nullptr) throw DBusFailure("D-Bus: out of memory");
  std::string out(e);
  dbus_free(e);
  return out;
}

}  // namespace

std::shared_ptr<DBusClient> DBusClient::peer(const std::string& address) {
  // The address comes from another program, and libdbus would follow any form of it (even one that
  // starts a program): only a single socket of this user's is taken.
  DBusAddressEntry** entries = nullptr;
  int count = 0;
  DBusError error;
  dbus_error_init(&error);
  if (!dbus_parse_address(address.c_str(), &entries, &count, &error)) {
    dbus_error_free(&error);
    throw DBusFailure("D-Bus: not an address");
  }
  std::string path;
  // Only an address with a single entry, of method unix and with a path key, passes; anything else
  // leaves path empty and is refused below.
  if (count == 1 && std::string_view(dbus_address_entry_get_method(entries[0])) == "unix") {
    const char* p = dbus_address_entry_get_value(entries[0], "path");
    if (p) path = p;
  }
  dbus_address_entries_free(entries);
  struct stat socket {};
  // stat follows symbolic links, so the test applies to the file the path finally names, which
  // must be a socket owned by the effective user.
  if (path.empty() || ::stat(path.c_str(), &socket) != 0 || !S_ISSOCK(socket.st_mode) || socket.st_uid != ::geteuid()) {
    throw DBusFailure("D-Bus: not a socket of this user's");
  }
  // The address is rebuilt from the path alone, so no other key of the original reaches libdbus.
  return std::shared_ptr<DBusClient>(new DBusClient(open("unix:path=" + escaped(path))));
}

std::shared_ptr<DBusClient> DBusClient::connect(const std::string& address) {
  DBusConnection* c = open(address);
  DBusError error;
  dbus_error_init(&error);
  // Registration asks the bus for this connection's unique name, which uniqueName later reports.
  // On failure nothing else holds the connection, so it is closed and released before throwing.
  if (!dbus_bus_register(c, &error)) {
    std::string message = error.message ? error.message : "cannot register";
    dbus_error_free(&error);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    throw DBusFailure("D-Bus: " + message);
  }
  return std::shared_ptr<DBusClient>(new DBusClient(c));
}

std::shared_ptr<DBusClient> DBusClient::session() {
  // An empty variable is treated the same as an unset one.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) throw DBusFailure("D-Bus: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
  return connect(address);
}

DBusClient::~DBusClient() { closePrivate(connection_); }

// dbus_bus_get_private opens and registers a fresh session connection; the error is freed unread,
// so a failure shows only as nullptr.
DBusConnection* openPrivateSession() {
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
  dbus_error_free(&error);
  if (c != nullptr) dbus_connection_set_exit_on_disconnect(c, FALSE);
  return c;
}

void closePrivate(DBusConnection* connection) {
  dbus_connection_close(connection);
  dbus_connection_unref(connection);
}

void DBusClient::refuseMessagesOver(long bytes) { dbus_connection_set_max_message_size(connection_, bytes); }

bool DBusClient::connected() const { return dbus_connection_get_is_connected(connection_) != 0; }

void DBusClient::drain() {
  // A zero time-out reads only what has already arrived. Each queued message is then dispatched,
  // which hands replies to their pending calls.
  dbus_connection_read_write(connection_, 0);
  while (dbus_connection_get_dispatch_status(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
    dbus_connection_dispatch(connection_);
  }
}

std::string DBusClient::uniqueName() const {
  const char* n = dbus_bus_get_unique_name(connection_);
  return n ? n : "";
}

// Every string is checked before anything is appended, so a false result leaves the message
// without arguments rather than half written.
bool appendArguments(DBusMessage* message, const std::vector<Arg>& args) {
  if (!std::all_of(args.begin(), args.end(), validText)) return false;
  DBusMessageIter it;
  dbus_message_iter_init_append(message, &it);
  for (const Arg& a : args) std::visit([&](const auto& v) { appendValue(&it, v); }, a);
  return true;
}

PendingReply DBusClient::send(const Call& call, int timeoutMs) {
  // libdbus aborts the program on an invalid name or path: check them first.
  if (!dbus_validate_bus_name(call.bus.c_str(), nullptr) || !dbus_validate_path(call.path.c_str(), nullptr) ||
      !dbus_validate_interface(call.interface.c_str(), nullptr) ||
      !dbus_validate_member(call.method.c_str(), nullptr)) {
    return PendingReply();
  }
  MessageRef m{dbus_message_new_method_call(call.bus.c_str(), call.path.c_str(), call.interface.c_str(),
                                            call.method.c_str())};
  if (!m.m || !appendArguments(m.m, call.args)) return PendingReply();
  DBusMessageIter it;
  dbus_message_iter_init_append(m.m, &it);
  // The boolean goes after all other arguments, wrapped in a variant of signature b, as the value
  // argument of Properties.Set.
  if (call.setBool) {
    DBusMessageIter variant;
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &variant);
    dbus_bool_t b = *call.setBool ? 1 : 0;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
    dbus_message_iter_close_container(&it, &variant);
  }
  DBusPendingCall* pending = nullptr;
  // A time-out below 1 ms is raised to 1, so -1, libdbus's "use the default" value, never reaches
  // it. A failed send returns an empty PendingReply, whose wait reports Disconnected "not sent".
  if (!dbus_connection_send_with_reply(connection_, m.m, &pending, timeoutMs < 1 ? 1 : timeoutMs) || !pending) {
    return PendingReply();
  }
  // Every reply shares the client's abandoned counter, so cancels and time-outs on any thread add
  // to one total.
  return PendingReply(pending, connection_, abandoned_);
}

}  // namespace orvak::dbus
