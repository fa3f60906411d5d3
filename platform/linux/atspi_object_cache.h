// What at-spi2's bridge for ATK toolkits (GTK 3 and 2) tells of all the objects it has shown, in
// one request: org.a11y.atspi.Cache.GetItems lists each object with its parent, its index there,
// how many children it counts, its interfaces, role and states, all worked out as it is asked.
// A walk that starts there asks each object only for what the list leaves out.
//
// The bridge keeps the list only while some client listens for events, and leaves out the
// children of an object that manages its descendants, transient objects, and those added since
// its last idle moment; a child count is the object's own at the time of asking. So an object
// the list leaves out is asked as before, and an object's children are taken from the list only
// where it holds every one it counts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/dbus_client.h"

namespace orvak::atspi {

inline constexpr const char* kCachePath = "/org/a11y/atspi/cache";
inline constexpr const char* kCacheInterface = "org.a11y.atspi.Cache";

struct CachedObject {
  std::uint32_t role = 0;
  std::uint64_t states = 0;
  std::vector<std::string> interfaces;
  // In their order, when the list holds every child the object counts.
  std::optional<std::vector<dbus::ObjectRef>> children;
};

// The objects of the program at `bus`, by path.
using ObjectCache = std::map<std::string, CachedObject>;

dbus::Call objectCacheCall(const std::string& bus);

// The objects a GetItems reply lists, in the two forms at-spi2 has sent: each object's parent,
// index and child count ("((so)(so)(so)iiassusau)", at-spi2 2.46 and later), or its children themselves
// ("((so)(so)(so)a(so)assusau)"). Empty for an error or any other form: the walk then asks each
// object itself.
ObjectCache objectCacheOf(const dbus::Reply& reply, const std::string& bus);

}  // namespace orvak::atspi
