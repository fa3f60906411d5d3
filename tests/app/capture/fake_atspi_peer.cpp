#include "tests/app/capture/fake_atspi_peer.h"

#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/text/text.h"

// Passed to `posix_spawnp` so the daemon inherits the test's environment.
extern char** environ;

namespace orvak::testing {

namespace {

// A session-bus setup that listens on a fresh Unix socket under /tmp and lets any connection own
// any name, send to any destination and eavesdrop, so the peer and the code under test need no
// policy of their own.
constexpr std::string_view kConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Code points [from, to) of a UTF-8 text; `to` below 0 or past the end: to the end.
std::string codePoints(const std::string& s, std::int32_t from, std::int32_t to) {
  // Walks every code point of `s` even past `to`, so the cost is linear in the whole text. For
  // example, "héllo" with from 1 and to 3 gives "él".
  std::string out;
  std::size_t i = 0;
  std::int32_t cp = 0;
  while (i < s.size()) {
    const char32_t c = text::nextScalar(s, i);
    if (cp >= from && (to < 0 || cp < to)) text::appendUtf8(out, c);
    ++cp;
  }
  return out;
}

// AT-SPI counts text in code points rather than graphemes, so lengths and `CharacterCount` come
// from this count.
std::int32_t codePointCount(const std::string& s) {
  std::size_t i = 0;
  std::int32_t n = 0;
  while (i < s.size()) {
    text::nextScalar(s, i);
    ++n;
  }
  return n;
}

void appendString(DBusMessageIter* it, const std::string& s) {
  // libdbus takes a pointer to the `char*` and copies the string into the message, so `s` need
  // only live through the call.
  const char* p = s.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

void appendInt(DBusMessageIter* it, std::int32_t v) {
  dbus_int32_t x = v;
  dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
}

void appendStringMap(DBusMessageIter* it, const std::map<std::string, std::string>& m) {
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{ss}", &array);
  for (const auto& [k, v] : m) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    appendString(&entry, k);
    appendString(&entry, v);
    dbus_message_iter_close_container(&array, &entry);
  }
  dbus_message_iter_close_container(it, &array);
}

// A state set as AT-SPI sends it: two 32-bit words, state n at bit n % 32 of word n / 32.
void appendStates(DBusMessageIter* it, const std::vector<std::uint32_t>& states) {
  // Two words hold states 0 to 63 only. For example, state 33 sets bit 1 of word 1.
  std::array<dbus_uint32_t, 2> words{};
  for (const std::uint32_t state : states) words[state / 32] |= 1U << (state % 32);
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "u", &array);
  for (const auto w : words) dbus_message_iter_append_basic(&array, DBUS_TYPE_UINT32, &w);
  dbus_message_iter_close_container(it, &array);
}

void appendStrings(DBusMessageIter* it, const std::vector<std::string>& strings) {
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &array);
  for (const auto& s : strings) appendString(&array, s);
  dbus_message_iter_close_container(it, &array);
}

// An AT-SPI object reference is a `(so)` struct: the bus name, then the object path.
void appendRef(DBusMessageIter* it, const std::string& bus, const std::string& path) {
  DBusMessageIter s;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  appendString(&s, bus);
  const char* p = path.c_str();
  dbus_message_iter_append_basic(&s, DBUS_TYPE_OBJECT_PATH, &p);
  dbus_message_iter_close_container(it, &s);
}

// Collects only the top-level int32 and uint32 arguments, in order, and skips every other type.
// Coordinate types arrive as uint32, which is why unsigned values are reinterpreted and kept in
// the same list as the offsets.
std::vector<std::int32_t> intArgs(DBusMessage* m) {
  std::vector<std::int32_t> out;
  DBusMessageIter it;
  if (!dbus_message_iter_init(m, &it)) return out;
  do {
    const int type = dbus_message_iter_get_arg_type(&it);
    if (type == DBUS_TYPE_INT32) {
      dbus_int32_t x = 0;
      dbus_message_iter_get_basic(&it, &x);
      out.push_back(x);
    } else if (type == DBUS_TYPE_UINT32) {
      dbus_uint32_t x = 0;
      dbus_message_iter_get_basic(&it, &x);
      out.push_back(static_cast<std::int32_t>(x));
    }
  } while (dbus_message_iter_next(&it));
  return out;
}

// Top-level string arguments only, in order; a null string becomes empty.
std::vector<std::string> stringArgs(DBusMessage* m) {
  std::vector<std::string> out;
  DBusMessageIter it;
  if (!dbus_message_iter_init(m, &it)) return out;
  do {
    if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
      const char* s = nullptr;
      dbus_message_iter_get_basic(&it, &s);
      out.emplace_back(s ? s : "");
    }
  } while (dbus_message_iter_next(&it));
  return out;
}

// A set of small numbers as AT-SPI sends it: bit n%32 of word n/32.
bool inBitArray(const std::vector<std::int32_t>& words, std::uint32_t n) {
  // A number past the last word counts as absent. For example, n = 35 tests bit 3 of word 1.
  return n / 32 < words.size() && ((static_cast<std::uint32_t>(words[n / 32]) >> (n % 32)) & 1U) != 0;
}

// Reads the array at the iterator's current argument until the first element that is not an int32.
// It does not move the outer iterator, so the caller must call `dbus_message_iter_next` itself.
std::vector<std::int32_t> intArray(DBusMessageIter* it) {
  std::vector<std::int32_t> out;
  DBusMessageIter a;
  dbus_message_iter_recurse(it, &a);
  while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_INT32) {
    dbus_int32_t x = 0;
    dbus_message_iter_get_basic(&a, &x);
    out.push_back(x);
    dbus_message_iter_next(&a);
  }
  return out;
}

// Gives 0 when the current argument is not an int32.
std::int32_t intAt(DBusMessageIter* it) {
  dbus_int32_t x = 0;
  if (dbus_message_iter_get_arg_type(it) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(it, &x);
  return x;
}

// The interfaces an object lists.
std::vector<std::string> interfacesOf(const FakeObject& o) {
  // Accessible and Collection are listed for every object. Hypertext is listed only together with
  // Text, and Document only when the object has a URI.
  std::vector<std::string> names = {"org.a11y.atspi.Accessible", "org.a11y.atspi.Collection"};
  if (o.component) names.emplace_back("org.a11y.atspi.Component");
  if (o.text) names.emplace_back("org.a11y.atspi.Text");
  if (o.text && o.hypertext) names.emplace_back("org.a11y.atspi.Hypertext");
  if (o.hyperlink) names.emplace_back("org.a11y.atspi.Hyperlink");
  if (o.uri) names.emplace_back("org.a11y.atspi.Document");
  return names;
}

// Same walk as `intArray`, but over strings; a null string becomes empty.
std::vector<std::string> stringArray(DBusMessageIter* it) {
  std::vector<std::string> out;
  DBusMessageIter a;
  dbus_message_iter_recurse(it, &a);
  while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRING) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&a, &s);
    out.emplace_back(s ? s : "");
    dbus_message_iter_next(&a);
  }
  return out;
}

// The states, roles and interfaces of a Collection match rule, (aiia{ss}iaiiasib): the attribute
// part is not served.
struct MatchRule {
  // Held as AT-SPI bit-array words, the same as the roles below.
  std::vector<std::int32_t> states;
  std::int32_t stateMatch = ATSPI_Collection_MATCH_ALL;
  std::vector<std::int32_t> roles;
  std::int32_t roleMatch = ATSPI_Collection_MATCH_ALL;
  std::vector<std::string> interfaces;
  std::int32_t interfaceMatch = ATSPI_Collection_MATCH_ALL;

  // Fields come in the order states, their match, attributes, their match, roles, their match,
  // interfaces, their match. The attribute dictionary and its match are skipped, and the trailing
  // invert flag is never read. A message whose first argument is not a struct gives nullopt.
  static std::optional<MatchRule> of(DBusMessage* m) {
    DBusMessageIter it;
    if (!dbus_message_iter_init(m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter f;
    dbus_message_iter_recurse(&it, &f);
    MatchRule r;
    r.states = intArray(&f);
    dbus_message_iter_next(&f);
    r.stateMatch = intAt(&f);
    dbus_message_iter_next(&f);  // attributes
    dbus_message_iter_next(&f);
    dbus_message_iter_next(&f);  // their match
    r.roles = intArray(&f);
    dbus_message_iter_next(&f);
    r.roleMatch = intAt(&f);
    dbus_message_iter_next(&f);
    r.interfaces = stringArray(&f);
    dbus_message_iter_next(&f);
    r.interfaceMatch = intAt(&f);
    return r;
  }

  // As at-spi2's bridge (2.46) matches an interface: by its short name in any case, Accessible and
  // Collection not at all.
  static bool implements(const FakeObject& o, const std::string& name) {
    // For example, "text" or "TEXT" both match an object that lists org.a11y.atspi.Text.
    if (strcasecmp(name.c_str(), "Accessible") == 0 || strcasecmp(name.c_str(), "Collection") == 0) return false;
    const auto names = interfacesOf(o);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& full) { return strcasecmp(full.c_str(), ("org.a11y.atspi." + name).c_str()) == 0; });
  }

  bool matchesInterfaces(const FakeObject& o) const {
    // With no interfaces listed, every object matches. Any match value other than ANY or NONE is
    // treated as ALL.
    if (interfaces.empty()) return true;
    const auto has = [&](const std::string& name) { return implements(o, name); };
    if (interfaceMatch == ATSPI_Collection_MATCH_ANY) return std::any_of(interfaces.begin(), interfaces.end(), has);
    if (interfaceMatch == ATSPI_Collection_MATCH_NONE) return std::none_of(interfaces.begin(), interfaces.end(), has);
    return std::all_of(interfaces.begin(), interfaces.end(), has);
  }

  // As the toolkits' bridges match: ALL, every listed number in the set; ANY, one; NONE, none.
  // An empty list matches everything.
  static bool matches(const std::vector<std::int32_t>& listed, std::int32_t how, const std::vector<std::uint32_t>& set) {
    // Scans every bit the listed words can hold, 32 per word. For example, listed {6} names states
    // 1 and 2; against the set {1}, ALL fails, ANY passes and NONE fails. Match values other than
    // ANY and NONE fall through to ALL.
    bool any = false;
    bool all = true;
    bool empty = true;
    for (std::uint32_t n = 0; n < 32 * listed.size(); ++n) {
      if (!inBitArray(listed, n)) continue;
      empty = false;
      const bool has = std::find(set.begin(), set.end(), n) != set.end();
      any = any || has;
      all = all && has;
    }
    if (empty) return true;
    if (how == ATSPI_Collection_MATCH_ANY) return any;
    if (how == ATSPI_Collection_MATCH_NONE) return !any;
    return all;
  }

  bool matches(const FakeObject& o) const {
    // When `queriedStates` is set, a Collection query sees those states instead of the ones
    // `GetState` answers. The role is tested as a set of one.
    return matches(states, stateMatch, o.queriedStates.value_or(o.states)) && matches(roles, roleMatch, {o.role}) &&
           matchesInterfaces(o);
  }
};

}  // namespace

// Answers one request from the objects as they are now.
struct FakeAtspiPeer::Handler {
  // One `Handler` is built for each incoming method call in `handle`. `request` is that call,
  // which every reply and error answers.
  const FakeAtspiPeer& peer;
  DBusMessage* request;

  DBusMessage* error(const char* name) const { return dbus_message_new_error(request, name, "not served"); }

  // Whether the object lists the interface a request is sent to; the properties interface asks
  // the interface named in its first argument.
  bool implements(const FakeObject& o, std::string_view interface) const {
    // A `Properties` call with no string argument counts as implemented.
    std::string asked(interface);
    if (interface == "org.freedesktop.DBus.Properties") {
      const auto args = stringArgs(request);
      if (args.empty()) return true;
      asked = args[0];
    }
    const auto names = interfacesOf(o);
    return std::find(names.begin(), names.end(), asked) != names.end();
  }

  // A text range's screen rectangle: characters 8 pixels wide on the object's first line.
  static std::array<std::int32_t, 4> rangeExtents(const FakeObject& o, std::int32_t from, std::int32_t to) {
    if (o.extents[2] < 0) return {0, 0, 0, 0};  // what a program that does not know yet answers
    // For example, extents {100, 50, 200, 16} with from 2 and to 5 give {116, 50, 24, 16}.
    return {o.extents[0] + 8 * from, o.extents[1], 8 * (to - from), o.extents[3]};
  }

  // A place on screen in the coordinates asked: counted from the window's corner in window ones.
  static std::array<std::int32_t, 4> inCoords(const FakeObject& o, std::array<std::int32_t, 4> place,
                                              std::int32_t coords) {
    // Screen coordinates, and any rectangle with neither width nor height, pass through unchanged,
    // so an unknown all-zero answer stays all zero.
    if (coords != ATSPI_COORD_TYPE_WINDOW || (place[2] <= 0 && place[3] <= 0)) return place;
    return {place[0] - o.windowCorner[0], place[1] - o.windowCorner[1], place[2], place[3]};
  }

  // Cache.GetItems: every listed object but the application, in at-spi2's order (none in
  // particular).
  DBusMessage* objectList() const {
    // These two list modes make the cache call fail, so callers must fall back to asking objects
    // one by one.
    if (peer.list_ == ObjectList::unknown) return error(DBUS_ERROR_UNKNOWN_METHOD);
    if (peer.list_ == ObjectList::failing) return error(DBUS_ERROR_FAILED);
    const std::string& bus = peer.busName_;
    const std::string app = "/org/a11y/atspi/accessible/root";
    // If a path is a child of more than one object, the parent visited last in path order wins.
    // Objects that are nobody's child are reported under the application at index 0.
    std::map<std::string, std::pair<std::string, std::int32_t>> placeOf;  // parent and index by path
    for (const auto& [path, o] : peer.objects_) {
      for (std::size_t k = 0; k < o.children.size(); ++k) placeOf[o.children[k]] = {path, static_cast<std::int32_t>(k)};
    }
    DBusMessage* reply = dbus_message_new_method_return(request);
    DBusMessageIter it;
    dbus_message_iter_init_append(reply, &it);
    // The `placed` form carries index and child count plus states. The `withChildren` form carries
    // the child references instead of index and count. The last form carries index and count
    // without states.
    const char* signature = peer.list_ == ObjectList::placed         ? "((so)(so)(so)iiassusau)"
                            : peer.list_ == ObjectList::withChildren ? "((so)(so)(so)a(so)assusau)"
                                                                     : "((so)(so)(so)iiassus)";
    DBusMessageIter array;
    dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, signature, &array);
    // Walks the map in reverse, so items come in descending path order rather than the tree's
    // order.
    for (auto o = peer.objects_.rbegin(); o != peer.objects_.rend(); ++o) {
      if (o->second.unlisted) continue;
      const FakeObject& object = o->second;
      const auto place = placeOf.find(object.path);
      DBusMessageIter item;
      dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &item);
      appendRef(&item, bus, object.path);
      appendRef(&item, bus, app);
      appendRef(&item, bus, place == placeOf.end() ? app : place->second.first);
      if (peer.list_ == ObjectList::withChildren) {
        DBusMessageIter kids;
        dbus_message_iter_open_container(&item, DBUS_TYPE_ARRAY, "(so)", &kids);
        for (const auto& c : object.children) appendRef(&kids, bus, c);
        dbus_message_iter_close_container(&item, &kids);
      } else {
        appendInt(&item, place == placeOf.end() ? 0 : place->second.second);
        appendInt(&item, static_cast<std::int32_t>(object.children.size()));
      }
      appendStrings(&item, interfacesOf(object));
      appendString(&item, object.name);
      dbus_uint32_t role = object.role;
      dbus_message_iter_append_basic(&item, DBUS_TYPE_UINT32, &role);
      appendString(&item, object.description);
      // Only the `otherForm` layout has no states field, which matches its signature.
      if (peer.list_ != ObjectList::otherForm) appendStates(&item, object.states);
      dbus_message_iter_close_container(&array, &item);
    }
    dbus_message_iter_close_container(&it, &array);
    return reply;
  }

  DBusMessage* answer(const FakeObject& o, std::string_view interface, std::string_view member) const {
    DBusMessage* reply = dbus_message_new_method_return(request);
    DBusMessageIter it;
    dbus_message_iter_init_append(reply, &it);
    // Integer arguments are read once here for every branch below.
    const auto args = intArgs(request);
    const std::string& bus = peer.busName_;
    if (interface == "org.a11y.atspi.Accessible") {
      if (member == "GetRole") {
        dbus_uint32_t r = o.role;
        dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &r);
      } else if (member == "GetAttributes") {
        appendStringMap(&it, o.attributes);
      } else if (member == "GetInterfaces") {
        appendStrings(&it, interfacesOf(o));
      } else if (member == "GetState") {
        appendStates(&it, o.states);
      } else if (member == "GetChildren") {
        DBusMessageIter array;
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(so)", &array);
        for (const auto& c : o.children) appendRef(&array, bus, c);
        dbus_message_iter_close_container(&it, &array);
      } else {
        // Any other Accessible member gets an unknown-method error. The reply begun above is
        // dropped, because a message must carry either a return or an error, not both.
        dbus_message_unref(reply);
        return error(DBUS_ERROR_UNKNOWN_METHOD);
      }
      return reply;
    }
    const bool scroll = (interface == "org.a11y.atspi.Component" && member == "ScrollToPoint" && o.component) ||
                        (interface == "org.a11y.atspi.Text" && member == "ScrollSubstringToPoint" && o.text);
    if (scroll) {
      // Scrolls always report success; what was asked is logged in `handle`.
      dbus_bool_t done = TRUE;
      dbus_message_iter_append_basic(&it, DBUS_TYPE_BOOLEAN, &done);
      return reply;
    }
    if (interface == "org.a11y.atspi.Component" && member == "GetExtents" && o.component) {
      DBusMessageIter s;
      dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &s);
      for (const auto v : o.extents) appendInt(&s, v);
      dbus_message_iter_close_container(&it, &s);
      return reply;
    }
    if (interface == "org.a11y.atspi.Text" && o.text) {
      const std::int32_t length = codePointCount(*o.text);
      // A missing Text argument, or any member not handled here, ends in the unknown-method error
      // below, not in an empty reply.
      if (member == "GetText" && args.size() >= 2) {
        appendString(&it, codePoints(*o.text, args[0], args[1]));
      } else if (member == "GetRangeExtents" && args.size() >= 2) {
        for (const auto v : inCoords(o, rangeExtents(o, args[0], args[1]), args.size() > 2 ? args[2] : 0)) {
          appendInt(&it, v);
        }
      } else if (member == "GetCharacterExtents" && !args.empty()) {
        const auto placed = inCoords(o, rangeExtents(o, args[0], args[0] + 1), args.size() > 1 ? args[1] : 0);
        // While `textPending` is set, a character's rectangle is all zeros no matter what
        // `extents` hold.
        for (const auto v : o.textPending ? std::array<std::int32_t, 4>{} : placed) appendInt(&it, v);
      } else if (member == "GetAttributeRun" && !args.empty()) {
        const bool generated = o.generatedEnd > 0 && args[0] < o.generatedEnd;
        std::map<std::string, std::string> attributes;
        if (generated) attributes["auto-generated"] = "true";
        appendStringMap(&it, attributes);
        appendInt(&it, generated ? 0 : o.generatedEnd);
        appendInt(&it, generated ? o.generatedEnd : length);
      } else if (member == "GetSelection" && o.selectionUnanswered) {
        dbus_message_unref(reply);
        // Gives the caller a no-reply error at once, so a test can exercise a timed-out selection
        // without waiting.
        return error(DBUS_ERROR_NO_REPLY);
      } else if (member == "GetSelection") {
        appendInt(&it, o.selection ? o.selection->first : 0);
        appendInt(&it, o.selection ? o.selection->second : 0);
      } else {
        dbus_message_unref(reply);
        return error(DBUS_ERROR_UNKNOWN_METHOD);
      }
      return reply;
    }
    if (interface == "org.a11y.atspi.Hypertext" && o.text && o.hypertext) {
      // The k-th replacement character stands for the k-th child.
      if (member == "GetLinkIndex" && !args.empty()) {
        const std::string at = codePoints(*o.text, args[0], args[0] + 1);
        std::int32_t index = -1;
        if (at == "\uFFFC") {
          index = 0;
          for (std::int32_t i = 0; i < args[0]; ++i) index += codePoints(*o.text, i, i + 1) == "\uFFFC" ? 1 : 0;
        }
        appendInt(&it, index);
        return reply;
      }
      // Out-of-range indexes fall through to the unknown-method error at the end.
      if (member == "GetLink" && !args.empty() && args[0] >= 0 && static_cast<std::size_t>(args[0]) < o.children.size()) {
        appendRef(&it, bus, o.children[static_cast<std::size_t>(args[0])]);
        return reply;
      }
    }
    if (interface == "org.a11y.atspi.Hyperlink" && o.hyperlink && member == "GetObject") {
      // A link reports itself as its own target object.
      appendRef(&it, bus, o.path);
      return reply;
    }
    if (interface == "org.a11y.atspi.Collection" && member == "GetMatches") {
      const auto rule = MatchRule::of(request);
      if (!rule) {
        dbus_message_unref(reply);
        return error(DBUS_ERROR_INVALID_ARGS);
      }
      // Every element below, once, in the order a walk visits them: a tree that leads back into
      // itself is listed up to where it does.
      DBusMessageIter array;
      dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "(so)", &array);
      // Children are pushed in reverse so the stack pops them in their listed order, which gives a
      // pre-order walk. `listed` starts with the object itself, so the object is never matched
      // against the rule, and a cycle back to it ends the walk there. Paths missing from the map
      // are skipped. The rule's count and sort arguments are not read, so every match is returned.
      std::vector<std::string> todo(o.children.rbegin(), o.children.rend());
      std::set<std::string> listed = {o.path};
      while (!todo.empty()) {
        const auto found = peer.objects_.find(todo.back());
        todo.pop_back();
        if (found == peer.objects_.end() || !listed.insert(found->first).second) continue;
        if (rule->matches(found->second)) appendRef(&array, bus, found->first);
        todo.insert(todo.end(), found->second.children.rbegin(), found->second.children.rend());
      }
      dbus_message_iter_close_container(&it, &array);
      return reply;
    }
    if (interface == "org.a11y.atspi.Document" && member == "GetAttributes" && o.uri) {
      appendStringMap(&it, {{"URI", *o.uri}});
      return reply;
    }
    if (interface == "org.a11y.atspi.Application" && member == "GetApplicationBusAddress" &&
        peer.offer_.kind != Offer::Kind::none) {
      appendString(&it, peer.offer_.address);
      return reply;
    }
    if (interface == "org.freedesktop.DBus.Properties") {
      const auto names = stringArgs(request);
      const auto property = [&](DBusMessageIter* into, std::string_view name) {
        DBusMessageIter v;
        // Unknown names, and `CharacterCount` on an object without text, make the lambda return
        // false without opening a variant, so the caller can send an error instead.
        if (name == "Name" || name == "Description" || name == "ToolkitName") {
          const std::string& s = name == "Name" ? o.name : name == "Description" ? o.description : peer.toolkit_;
          dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "s", &v);
          appendString(&v, s);
        } else if (name == "ChildCount") {
          dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "i", &v);
          appendInt(&v, static_cast<std::int32_t>(o.children.size()));
        } else if (name == "CaretOffset") {
          dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "i", &v);
          // The caret is always reported as absent.
          appendInt(&v, -1);
        } else if (name == "CharacterCount" && o.text) {
          dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, "i", &v);
          appendInt(&v, codePointCount(*o.text));
        } else {
          return false;
        }
        dbus_message_iter_close_container(into, &v);
        return true;
      };
      // `Get` expects two string arguments, the interface and then the property name. A name it
      // cannot answer falls through to the unknown-property error.
      if (member == "Get" && names.size() == 2 && property(&it, names[1])) return reply;
      // `GetAll` is served only for the Accessible interface, and only with these three
      // properties.
      if (member == "GetAll" && names.size() == 1 && names[0] == "org.a11y.atspi.Accessible") {
        DBusMessageIter array;
        dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &array);
        for (const char* name : {"Name", "Description", "ChildCount"}) {
          DBusMessageIter entry;
          dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
          appendString(&entry, name);
          property(&entry, name);
          dbus_message_iter_close_container(&array, &entry);
        }
        dbus_message_iter_close_container(&it, &array);
        return reply;
      }
      dbus_message_unref(reply);
      return error(DBUS_ERROR_UNKNOWN_PROPERTY);
    }
    dbus_message_unref(reply);
    return error(DBUS_ERROR_UNKNOWN_METHOD);
  }

  static DBusHandlerResult handle(DBusConnection* connection, DBusMessage* message, void* data) {
    // Signals and replies are left to libdbus.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL) return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    auto& peer = *static_cast<FakeAtspiPeer*>(data);
    // Queued `TextChanged` signals go out before this call is answered, so the caller sees the
    // change ahead of the reply. This is done before taking `mutex_`, because `tellHeldChanges`
    // takes that lock itself.
    if (connection == peer.connection_) peer.tellHeldChanges();
    const char* path = dbus_message_get_path(message);
    const char* interface = dbus_message_get_interface(message);
    const char* member = dbus_message_get_member(message);
    Handler h{peer, message};
    DBusMessage* reply = nullptr;
    {
      std::lock_guard lock(peer.mutex_);
      // Counts every call by member name, including pings and calls to unknown objects.
      ++peer.answered_[member ? member : ""];
      if (connection != peer.connection_) ++peer.answeredDirectly_;
      const std::string_view extents = member ? member : "";
      const auto args = intArgs(message);
      // In the list `intArgs` builds, the coordinate type is third for `GetRangeExtents` (start,
      // end, coords) and second for `GetCharacterExtents` (offset, coords).
      const std::size_t coords = extents == "GetRangeExtents" ? 2 : 1;
      if ((extents == "GetRangeExtents" || extents == "GetCharacterExtents") && args.size() > coords &&
          args[coords] == ATSPI_COORD_TYPE_WINDOW) {
        ++peer.answered_[std::string(extents) + " in window"];
      }
      // A ping is answered here and returns at once, so it is not recorded in `asked_` and never
      // releases held replies.
      if (dbus_message_is_method_call(message, DBUS_INTERFACE_PEER, "Ping")) {
        reply = dbus_message_new_method_return(message);
        dbus_connection_send(connection, reply, nullptr);
        dbus_connection_flush(connection);
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
      }
      // A temporary object stands for the application root when the map has no entry for it. A
      // pointer to it is valid only inside this block, which is where every reply is built.
      FakeObject root;
      root.path = "/org/a11y/atspi/accessible/root";
      const FakeObject* o = nullptr;
      if (const auto it = peer.objects_.find(path ? path : ""); it != peer.objects_.end()) {
        o = &it->second;
      } else if (root.path == (path ? path : "")) {
        o = &root;  // the application: only its toolkit is asked
      }
      const std::string_view asked = member ? member : "";
      const bool textAsked = asked == "GetText" || asked == "GetStringAtOffset" || asked == "GetTextAtOffset" ||
                             (asked == "Get" && stringArgs(message).size() == 2 &&
                              stringArgs(message)[1] == "CharacterCount");
      // The call is logged but still answered. That includes text asked while `textPending` is
      // set, which `answer` then serves as usual. The root is never logged.
      if (o && o != &root && (!h.implements(*o, interface ? interface : "") || (o->textPending && textAsked))) {
        std::string asked = std::string(path) + " " + (interface ? interface : "") + "." + (member ? member : "");
        for (const auto& a : stringArgs(message)) asked += " " + a;
        peer.unimplemented_.push_back(std::move(asked));
      }
      // Records the x and y of `ScrollToPoint` (type, x, y) and the range and point of
      // `ScrollSubstringToPoint` (start, end, type, x, y).
      if (o && asked == "ScrollToPoint" && args.size() == 3) {
        peer.scrolls_.push_back(std::string(path) + " ScrollToPoint " + std::to_string(args[1]) + "," +
                                std::to_string(args[2]));
      } else if (o && asked == "ScrollSubstringToPoint" && args.size() == 5) {
        peer.scrolls_.push_back(std::string(path) + " ScrollSubstringToPoint " + std::to_string(args[0]) + "-" +
                                std::to_string(args[1]) + " " + std::to_string(args[3]) + "," +
                                std::to_string(args[4]));
      }
      if (std::string_view(path ? path : "") == "/org/a11y/atspi/cache") {
        reply = h.objectList();
      } else {
        reply = o ? h.answer(*o, interface ? interface : "", member ? member : "")
                  : h.error(DBUS_ERROR_UNKNOWN_OBJECT);
      }
      const std::string at(path ? path : "");
      // Records every path and member pair asked, so a later call can tell whether a reply it
      // waits on may be released.
      peer.asked_.emplace(at, std::string(asked));
      if (o) {
        // If this member's reply must wait for another member on the same path, and that member
        // has not been asked yet, the reply is parked under that member and nothing is sent now.
        // For example, with {GetText: GetState}, the reply to `GetText` waits until `GetState` is
        // asked at that path.
        if (const auto until = o->answerHeldUntil.find(std::string(asked));
            until != o->answerHeldUntil.end() && !peer.asked_.contains({at, until->second})) {
          peer.held_[{at, until->second}].emplace_back(connection, reply);
          return DBUS_HANDLER_RESULT_HANDLED;
        }
      }
      // Asking a member releases every reply parked under it at this path, each on its own
      // connection. Those go out before this call's reply, which is sent after the lock is
      // released.
      if (const auto let = peer.held_.find({at, std::string(asked)}); let != peer.held_.end()) {
        for (auto& [c, r] : let->second) {
          dbus_connection_send(c, r, nullptr);
          dbus_message_unref(r);
        }
        peer.held_.erase(let);
      }
    }
    dbus_connection_send(connection, reply, nullptr);
    dbus_connection_flush(connection);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
  }
};

FakeAtspiPeer::FakeAtspiPeer(std::string toolkit, std::vector<FakeObject> objects, Offer offer, ObjectList list)
    : toolkit_(std::move(toolkit)), offer_(std::move(offer)), list_(list) {
  // Objects are keyed by path; if two share a path, the later one replaces the earlier.
  for (auto& o : objects) objects_[o.path] = std::move(o);
  try {
    start();
  } catch (...) {
    // A constructor that throws never runs the destructor, so whatever `start` managed to set up
    // is torn down here before the exception is rethrown.
    shutDown();
    throw;
  }
}

void FakeAtspiPeer::start() {

  // The configuration goes in a file of its own because dbus-daemon reads it from a path.
  char config[] = "/tmp/orvak-fake-bus-XXXXXX";
  const int configFd = mkstemp(config);
  if (configFd < 0) throw std::runtime_error("fake accessibility bus: no configuration file");
  configPath_ = config;
  (void)!write(configFd, kConfig.data(), kConfig.size());
  close(configFd);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("fake accessibility bus: no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's write end becomes fd 3 in the daemon, where `--print-address=3` writes the bus
  // address. Closing the parent's copy right after the spawn lets the read below see end of file
  // if the daemon exits.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  // Its notes (a resource limit it may not raise in a sandbox) are not the test's output.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string configArg = "--config-file=" + configPath_;
  const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=3", nullptr};
  const int spawned = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    daemon_ = 0;
    throw std::runtime_error("fake accessibility bus: dbus-daemon did not start");
  }
  char buffer[512];
  std::string line;
  ssize_t got = 0;
  // Reads until the first newline or end of file; only the first line is taken as the address.
  while (line.find('\n') == std::string::npos && (got = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
    line.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeFds[0]);
  address_ = line.substr(0, line.find('\n'));
  if (address_.empty()) throw std::runtime_error("fake accessibility bus: no address");

  DBusError error;
  dbus_error_init(&error);
  connection_ = dbus_connection_open_private(address_.c_str(), &error);
  // Keeps a dropped bus from ending the test process.
  if (connection_) dbus_connection_set_exit_on_disconnect(connection_, FALSE);
  // Registering gives the connection a unique name, which every object reference this peer sends
  // uses as its bus name.
  if (!connection_ || !dbus_bus_register(connection_, &error)) {
    dbus_error_free(&error);
    throw std::runtime_error("fake accessibility bus: cannot connect");
  }
  busName_ = dbus_bus_get_unique_name(connection_);
  // A ping is answered in turn with everything else, not by libdbus before the rest.
  dbus_connection_set_route_peer_messages(connection_, TRUE);
  static const DBusObjectPathVTable table = {nullptr, &Handler::handle, nullptr, nullptr, nullptr, nullptr};
  // A fallback at "/" sends every object path to `handle`, with this peer as its data.
  dbus_connection_register_fallback(connection_, "/", &table, this);
  // The socket must exist before the thread starts, because `serve` chooses its loop from whether
  // `server_` is set.
  if (offer_.kind == Offer::Kind::ownSocket) listen();
  thread_ = std::thread([this] { serve(); });
}

// As at-spi2's bridge does: a socket in a folder of its own, its address offered as it is.
void FakeAtspiPeer::listen() {
  char folder[] = "/tmp/orvak-fake-peer-XXXXXX";
  if (mkdtemp(folder) == nullptr) throw std::runtime_error("fake accessibility bus: no socket folder");
  socketFolder_ = folder;
  DBusError error;
  dbus_error_init(&error);
  // Its address replaces whatever the offer held, and that address is what
  // `GetApplicationBusAddress` answers.
  server_ = dbus_server_listen(("unix:path=" + socketFolder_ + "/socket").c_str(), &error);
  if (server_ == nullptr) {
    dbus_error_free(&error);
    throw std::runtime_error("fake accessibility bus: cannot listen on a socket of its own");
  }
  char* address = dbus_server_get_address(server_);
  offer_.address = address;
  dbus_free(address);
  // The server's watches are only collected here, so that `serve` can poll their descriptors
  // itself; no toggle callback is needed, because enablement is read on every round.
  dbus_server_set_watch_functions(
      server_,
      [](DBusWatch* w, void* self) -> dbus_bool_t {
        static_cast<FakeAtspiPeer*>(self)->serverWatches_.push_back(w);
        return TRUE;
      },
      [](DBusWatch* w, void* self) { std::erase(static_cast<FakeAtspiPeer*>(self)->serverWatches_, w); }, nullptr,
      this, nullptr);
  dbus_server_set_new_connection_function(server_, &FakeAtspiPeer::accepted, this, nullptr);
}

void FakeAtspiPeer::accepted(DBusServer*, DBusConnection* connection, void* self) {
  auto& peer = *static_cast<FakeAtspiPeer*>(self);
  // libdbus closes a new connection after this callback unless it is referenced, so the peer takes
  // a reference here. The reference is dropped when the connection goes or at shutdown.
  dbus_connection_ref(connection);
  dbus_connection_set_exit_on_disconnect(connection, FALSE);
  static const DBusObjectPathVTable table = {nullptr, &Handler::handle, nullptr, nullptr, nullptr, nullptr};
  // Runs from `dbus_watch_handle` on the serving thread, which is the only thread that touches
  // `directOnes_` while serving.
  dbus_connection_register_fallback(connection, "/", &table, &peer);
  peer.directOnes_.push_back(connection);
}

FakeAtspiPeer::~FakeAtspiPeer() { shutDown(); }

void FakeAtspiPeer::shutDown() {
  // The thread is stopped first, so no handler can run while the connections, server and held
  // replies below are freed. Each step resets its own field, so a second call changes nothing.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& [let, replies] : held_) {
    // Replies still parked are dropped without being sent.
    for (auto& [c, r] : replies) dbus_message_unref(r);
  }
  held_.clear();
  for (DBusConnection* c : directOnes_) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
  }
  directOnes_.clear();
  if (server_ != nullptr) {
    dbus_server_disconnect(server_);
    dbus_server_unref(server_);
    server_ = nullptr;
  }
  if (!socketFolder_.empty()) {
    unlink((socketFolder_ + "/socket").c_str());
    rmdir(socketFolder_.c_str());
    socketFolder_.clear();
  }
  if (connection_) {
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
  }
  if (daemon_ > 0) {
    // Terminates the daemon and reaps it so no zombie process is left behind.
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
    daemon_ = 0;
  }
  if (!configPath_.empty()) unlink(configPath_.c_str());
  configPath_.clear();
}

void FakeAtspiPeer::serve() {
  if (server_ == nullptr) {
    // Without its own socket, the bus connection alone is served. Each wait lasts at most 20 ms,
    // so `stop_` is noticed quickly, and the loop also ends when the bus drops.
    while (!stop_ && dbus_connection_read_write_dispatch(connection_, 20)) {
    }
    return;
  }
  // The bus, the connections made to its own socket and the socket itself, from one thread.
  while (!stop_) {
    std::vector<DBusConnection*> connections{connection_};
    connections.insert(connections.end(), directOnes_.begin(), directOnes_.end());
    std::vector<pollfd> fds;
    for (DBusConnection* c : connections) {
      // Each round first flushes and reads without blocking, then dispatches everything queued on
      // each connection, so requests that arrived during the last poll are answered before the
      // next wait.
      dbus_connection_read_write(c, 0);
      while (dbus_connection_dispatch(c) == DBUS_DISPATCH_DATA_REMAINS) {
      }
      int fd = -1;
      if (dbus_connection_get_unix_fd(c, &fd)) fds.push_back({fd, POLLIN, 0});
    }
    // The watches are copied because handling one can run `accepted` or the watch callbacks, which
    // change `serverWatches_`. Disabled watches get fd -1, which `poll` ignores, and the server's
    // descriptors sit last in `fds`.
    const std::vector<DBusWatch*> watches = serverWatches_;
    for (DBusWatch* w : watches) fds.push_back({dbus_watch_get_enabled(w) ? dbus_watch_get_unix_fd(w) : -1, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
    for (std::size_t i = 0; i < watches.size(); ++i) {
      if (fds[fds.size() - watches.size() + i].revents != 0) dbus_watch_handle(watches[i], DBUS_WATCH_READABLE);
    }
    // Direct connections whose client has gone are unreferenced and dropped.
    std::erase_if(directOnes_, [](DBusConnection* c) {
      if (dbus_connection_get_is_connected(c)) return false;
      dbus_connection_unref(c);
      return true;
    });
  }
}

void FakeAtspiPeer::change(const std::string& path, const std::function<void(FakeObject&)>& edit) {
  // The handler reads objects under the same mutex, so it sees either none of an edit or all of
  // it. An unknown path throws `std::out_of_range` from `at`.
  std::lock_guard lock(mutex_);
  edit(objects_.at(path));
}

std::map<std::string, int> FakeAtspiPeer::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

void FakeAtspiPeer::tellWhenNextAsked(const std::string& path) {
  std::lock_guard lock(mutex_);
  // The path's signal is sent at the next method call that arrives on the bus connection, ahead of
  // that call's reply.
  toTell_.push_back(path);
}

void FakeAtspiPeer::tellHeldChanges() {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(mutex_);
    // The queue is swapped out under the lock, and the signals are then sent without holding it.
    paths.swap(toTell_);
  }
  for (const auto& path : paths) {
    // Each queued path gets one `TextChanged` signal: an insert of "x" at offset 0 with length 1.
    DBusMessage* signal = dbus_message_new_signal(path.c_str(), "org.a11y.atspi.Event.Object", "TextChanged");
    DBusMessageIter it;
    dbus_message_iter_init_append(signal, &it);
    appendString(&it, "insert");
    appendInt(&it, 0);
    appendInt(&it, 1);
    DBusMessageIter v;
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &v);
    appendString(&v, "x");
    dbus_message_iter_close_container(&it, &v);
    dbus_connection_send(connection_, signal, nullptr);
    dbus_message_unref(signal);
  }
}

int FakeAtspiPeer::answeredDirectly() const {
  std::lock_guard lock(mutex_);
  // Counts calls that came in through the peer's own socket rather than through the bus.
  return answeredDirectly_;
}

std::vector<std::string> FakeAtspiPeer::scrolls() const {
  std::lock_guard lock(mutex_);
  return scrolls_;
}

std::vector<std::string> FakeAtspiPeer::unimplemented() const {
  std::lock_guard lock(mutex_);
  return unimplemented_;
}

}  // namespace orvak::testing
