#include "core/page/ax_node.h"

#include <algorithm>

#include "core/base/json.h"

namespace orvak {

namespace {

// Four numbers. A non-finite coordinate cannot be written; 0 keeps the frame's shape. A frame that
// is not four numbers is an unknown frame: the node stays, without geometry, as a node whose
// frame the walk could not read would.
struct FrameEntry {
  void put(json::Json& j, const char* key, const std::optional<Frame>& frame) const {
    if (!frame) return;
    json::Json f = json::Json::array();
    for (double v : *frame) f.push_back(std::isfinite(v) ? v : 0.0);
    j[key] = std::move(f);
  }
  void read(const json::Json& j, const char* key, std::optional<Frame>& out) const {
    out.reset();
    auto it = j.find(key);
    if (it == j.end() || !it->is_array() || it->size() != 4) return;
    Frame f{};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!(*it)[i].is_number()) return;
      f[i] = (*it)[i].get<double>();
    }
    out = f;
  }
};

// A role or subrole by its stored name; an unknown name reads as unknown rather than failing, as
// any text did when roles were text.
struct RoleEntry {
  template <class T>
  void put(json::Json& j, const char* key, const T& value) const {
    if constexpr (std::is_same_v<T, Role>) {
      j[key] = std::string(name(value));
    } else if (value) {
      j[key] = std::string(name(*value));
    }
  }
  void read(const json::Json& j, const char* key, Role& out) const { out = roleNamed(json::get<std::string>(j, key)); }
  void read(const json::Json& j, const char* key, std::optional<Subrole>& out) const {
    const auto text = json::getOptional<std::string>(j, key);
    out = text ? std::optional(subroleNamed(*text)) : std::nullopt;
  }
};

}  // namespace

void fields(json::Record<AXNode> auto& n, auto&& f) {
  f("id", n.id);
  f("parent", n.parent);
  f("depth", n.depth, json::orElse(0));
  f("role", n.role, RoleEntry{});
  f("subrole", n.subrole, RoleEntry{});
  f("text", n.text);
  f("textSource", n.textSource);
  f("title", n.title);
  f("desc", n.desc);
  f("frame", n.frame, FrameEntry{});
  f("domClasses", n.domClasses);
  f("domId", n.domId);
  f("childCount", n.childCount, json::orElse(0));
  f("secureSkipped", n.secureSkipped, json::orElse(false));
  f("caret", n.caret);
}

Frame intersection(const Frame& a, const Frame& b) {
  const double left = std::max(a[0], b[0]);
  const double top = std::max(a[1], b[1]);
  const double right = std::min(a[0] + a[2], b[0] + b[2]);
  const double bottom = std::min(a[1] + a[3], b[1] + b[3]);
  return {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

void to_json(json::Json& j, const AXNode& n) { json::writeFields(j, n); }
void from_json(const json::Json& j, AXNode& n) { json::readFields(j, n); }

}  // namespace orvak
