#include "platform/linux/atspi_object_cache.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "platform/linux/atspi_bus.h"

namespace orvak::atspi {

namespace {

// One listed object, whichever form it came in.
struct Item {
  dbus::ObjectRef self;
  dbus::ObjectRef parent;
  std::int64_t index = -1;
  std::int64_t childCount = -1;
  std::optional<std::vector<dbus::ObjectRef>> children;  // of the older form
  CachedObject facts;
};

// Every element of the list `v` as a T (a string, an object reference); none when `v` is no list
// or one of its elements is something else.
template <class T>
std::optional<std::vector<T>> listOf(const dbus::Value& v) {
  const auto* l = v.list();
  if (!l) return std::nullopt;
  std::vector<T> out;
  out.reserve(l->size());
  for (const auto& element : *l) {
    const auto* value = std::get_if<T>(&element.v);
    if (!value) return std::nullopt;
    out.push_back(*value);
  }
  return out;
}

// Interfaces, name, role, description and states, from `at` on.
bool takeFacts(const dbus::List& f, std::size_t at, CachedObject& facts) {
  auto interfaces = listOf<std::string>(f[at]);
  const auto role = f[at + 2].integer();
  const auto* states = f[at + 4].list();
  if (!interfaces || !f[at + 1].text() || !role || !f[at + 3].text() || !states || states->size() != 2) return false;
  facts.interfaces = std::move(*interfaces);
  facts.role = static_cast<std::uint32_t>(*role);
  facts.states = stateBits(f[at + 4]);
  return true;
}

std::optional<Item> itemOf(const dbus::Value& v) {
  const auto* f = v.list();
  if (!f || f->size() < 9 || !(*f)[0].object() || !(*f)[2].object()) return std::nullopt;
  Item item;
  item.self = *(*f)[0].object();
  item.parent = *(*f)[2].object();
  if (f->size() == 10 && (*f)[3].integer() && (*f)[4].integer()) {
    item.index = *(*f)[3].integer();
    item.childCount = *(*f)[4].integer();
    if (!takeFacts(*f, 5, item.facts)) return std::nullopt;
    return item;
  }
  if (f->size() == 9) {
    item.children = listOf<dbus::ObjectRef>((*f)[3]);
    if (!item.children || !takeFacts(*f, 4, item.facts)) return std::nullopt;
    return item;
  }
  return std::nullopt;
}

}  // namespace

dbus::Call objectCacheCall(const std::string& bus) { return {bus, kCachePath, kCacheInterface, "GetItems", {}, {}}; }

ObjectCache objectCacheOf(const dbus::Reply& reply, const std::string& bus) {
  const auto* list = reply.ok() ? reply.first().list() : nullptr;
  if (!list) return {};
  std::vector<Item> items;
  items.reserve(list->size());
  for (const auto& v : *list) {
    auto item = itemOf(v);
    if (!item) return {};
    if (item->self.bus == bus) items.push_back(std::move(*item));
  }
  ObjectCache cache;
  // The children each parent's listed children place at their indices.
  std::map<std::string, std::vector<std::pair<std::int64_t, dbus::ObjectRef>>> placed;
  for (auto& item : items) {
    if (item.parent.bus == bus && item.index >= 0) placed[item.parent.path].emplace_back(item.index, item.self);
    item.facts.children = std::move(item.children);
    cache[item.self.path] = std::move(item.facts);
  }
  for (const auto& item : items) {
    if (item.childCount < 0) continue;
    auto& facts = cache[item.self.path];
    auto kids = std::move(placed[item.self.path]);
    std::sort(kids.begin(), kids.end());
    bool whole = kids.size() == static_cast<std::size_t>(item.childCount);
    for (std::size_t k = 0; whole && k < kids.size(); ++k) whole = kids[k].first == static_cast<std::int64_t>(k);
    if (!whole) continue;
    facts.children.emplace();
    for (auto& [index, ref] : kids) facts.children->push_back(std::move(ref));
  }
  return cache;
}

}  // namespace orvak::atspi
