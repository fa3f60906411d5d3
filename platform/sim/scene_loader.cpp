// Scene files into the simulated desktop's model. The format is described in README.md beside
// this file; every problem is reported as a SceneError naming the file and the place in it.
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

#include "core/base/json.h"
#include "core/page/ax_node.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/events.h"
#include "platform/sim/sim_state.h"

namespace orvak::sim {

namespace {

using json::Json;

// Where a reference goes: one of an application's windows or element slots, or an attribute.
enum class Slot { attribute, focusedWindow, mainWindow, focusedElement };

// Element references met while building, resolved once every element exists.
struct PendingRef {
  // The node that receives the resolved reference: the element holding the attribute, or the
  // application node for the two window slots and the focused element.
  NodeIndex node;
  Slot slot;
  ax::Attribute attribute;  // with Slot::attribute
  // Ref names to look up in st_.refs; a window or focus slot always carries one name, and resolve
  // reads only the first target.
  std::vector<std::string> refs;
  // Whether the attribute answers a list of elements ("elements") or a single one ("element"); the
  // flag is kept in the stored ElementRefs.
  bool list;
  // The scene path reported when one of the refs names no element.
  std::string where;
};

// Builder writes into a SimDesktop::State and queues element references in pending_ until every
// element exists. Each entry point at the end of the file makes a fresh Builder, and scene, dump
// and changes call resolve before returning, so queued refs never outlive one call. Any problem
// throws a SceneError through fail.
class Builder {
 public:
  // Holds a reference to the state, so a Builder must not outlive it; every write goes straight
  // into st_, with no separate staging copy.
  explicit Builder(SimDesktop::State& st) : st_(st) {}

  // The message is "origin: where: what", for example "scene.json: applications[0].pid: expected a
  // positive process id"; an empty where drops the middle part.
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw SceneError(st_.origin + ": " + (where.empty() ? "" : where + ": ") + what);
  }

  // Doubles as a shape check: a non-object fails before any key is read, and the first key not in
  // allowed, in iteration order, is the one reported.
  void onlyKeys(const Json& j, const std::string& where, std::initializer_list<std::string_view> allowed) const {
    if (!j.is_object()) fail(where, "expected an object");
    for (const auto& [key, value] : j.items()) {
      (void)value;
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) fail(where, "unknown key \"" + key + "\"");
    }
  }

  std::string text(const Json& v, const std::string& where) const {
    if (!v.is_string()) fail(where, "expected a string");
    return v.get<std::string>();
  }

  // Integers pass too, since is_number covers them; NaN and infinities are refused.
  double number(const Json& v, const std::string& where) const {
    if (!v.is_number()) fail(where, "expected a number");
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(where, "expected a finite number");
    return d;
  }

  // Only values the parser holds as integers pass this check.
  std::int64_t integer(const Json& v, const std::string& where) const {
    if (!v.is_number_integer()) fail(where, "expected an integer");
    return v.get<std::int64_t>();
  }

  // Requires exactly n entries, and each one goes through number, so every entry must be finite;
  // all failures share the same where.
  std::vector<double> numbers(const Json& v, std::size_t n, const std::string& where) const {
    if (!v.is_array() || v.size() != n) fail(where, "expected an array of " + std::to_string(n) + " numbers");
    std::vector<double> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(number(v[i], where));
    return out;
  }

  std::vector<std::string> texts(const Json& v, const std::string& where) const {
    if (!v.is_array()) fail(where, "expected an array of strings");
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(text(e, where));
    return out;
  }

  // Order is x, y, width, height, as in [10, 20, 300, 200]; the origin may be negative but the
  // size may not.
  ax::Rect rect(const Json& v, const std::string& where) const {
    const auto n = numbers(v, 4, where);
    if (n[2] < 0 || n[3] < 0) fail(where, "a frame's width and height cannot be negative");
    return {n[0], n[1], n[2], n[3]};
  }

  // [4, 0] is an empty range at 4, which is how a caret is stored; both parts must be non-negative
  // integers.
  ax::Range range(const Json& v, const std::string& where) const {
    if (!v.is_array() || v.size() != 2) fail(where, "expected [location, length]");
    const auto loc = integer(v[0], where);
    const auto len = integer(v[1], where);
    if (loc < 0 || len < 0) fail(where, "a range cannot be negative");
    return {loc, len};
  }

  // A name for success is refused as well, so an injected error always fails; a non-string falls
  // through to fail, which quotes the bad JSON.
  ax::Error error(const Json& v, const std::string& where) const {
    if (v.is_string()) {
      if (const auto e = ax::errorNamed(v.get<std::string>()); e && *e != ax::Error::success) return *e;
    }
    fail(where, "unknown error " + v.dump() +
                    " (expected failure, illegalArgument, invalidElement, cannotComplete, unsupported or noValue)");
  }

  ax::Attribute attribute(const std::string& name, const std::string& where) const {
    if (const auto a = ax::attributeNamed(name)) return *a;
    fail(where, "unknown attribute \"" + name + "\"");
  }

  // What an injected error may stand in for: an attribute or a text query.
  Asked asked(const std::string& name, const std::string& where) const {
    // Attribute names are tried first, so a name that is both an attribute and a text query
    // resolves to the attribute.
    if (const auto a = ax::attributeNamed(name)) return *a;
    if (const auto q = ax::queryNamed(name)) return *q;
    fail(where, "unknown attribute or text query \"" + name + "\"");
  }

  // Keeps the listed order and any repeats; one unknown name fails the whole list.
  std::vector<ax::Action> actions(const Json& v, const std::string& where) const {
    std::vector<ax::Action> out;
    for (const std::string& name : texts(v, where)) {
      const auto a = ax::actionNamed(name);
      if (!a) fail(where, "unknown action \"" + name + "\"");
      out.push_back(*a);
    }
    return out;
  }

  // A typed attribute value; element references are queued instead of returned.
  std::optional<ax::Value> value(NodeIndex node, ax::Attribute attr, const Json& v, const std::string& where) {
    // Null does not remove the attribute: it stores a value holding noValue, so the attribute is
    // still listed.
    if (v.is_null()) return ax::Value(ax::Error::noValue);
    // A role or subrole is named as a dump names it, and answered as the interface answers it.
    if (v.is_string() && attr == ax::attr::role) return ax::Value(roleNamed(v.get<std::string>()));
    if (v.is_string() && attr == ax::attr::subrole) return ax::Value(subroleNamed(v.get<std::string>()));
    if (v.is_string()) return ax::Value(v.get<std::string>());
    if (v.is_boolean()) return ax::Value(v.get<bool>());
    // Every number is stored as a double, whole or not, after the finiteness check.
    if (v.is_number()) return ax::Value(number(v, where));
    // A bare array must hold only strings; other lists need a tagged object.
    if (v.is_array()) return ax::Value(texts(v, where));
    // Anything else must be a one-key object whose key names the kind, such as {"point": [3, 4]}
    // or {"element": "search"}.
    if (!v.is_object() || v.size() != 1) fail(where, "expected a value: text, number, boolean, list of texts or a one-key object");
    const std::string kind = v.begin().key();
    const Json& inner = v.begin().value();
    if (kind == "attributed") return ax::Value(ax::AttributedText{text(inner, where)});
    if (kind == "url") return ax::Value(ax::Url{text(inner, where)});
    if (kind == "error") return ax::Value(error(inner, where));
    if (kind == "point") {
      const auto n = numbers(inner, 2, where);
      return ax::Value(ax::Point{n[0], n[1]});
    }
    if (kind == "size") {
      const auto n = numbers(inner, 2, where);
      return ax::Value(ax::Size{n[0], n[1]});
    }
    if (kind == "rect") {
      const auto n = numbers(inner, 4, where);
      return ax::Value(ax::Rect{n[0], n[1], n[2], n[3]});
    }
    if (kind == "range") {
      if (!inner.is_array() || inner.size() != 2) fail(where, "expected [location, length]");
      return ax::Value(ax::Range{integer(inner[0], where), integer(inner[1], where)});
    }
    // References cannot be stored yet because the target may be built later; resolve later writes
    // them into elementAttrs and drops any plain attribute of the same name.
    if (kind == "element") {
      pending_.push_back({node, Slot::attribute, attr, {text(inner, where)}, false, where});
      // nullopt tells the caller to store nothing now.
      return std::nullopt;
    }
    if (kind == "elements") {
      pending_.push_back({node, Slot::attribute, attr, texts(inner, where), true, where});
      return std::nullopt;
    }
    fail(where, "unknown value kind \"" + kind + "\"");
  }

  // A ref is optional; without one the element can still be reached through its parent but not
  // named by changes or scripts.
  void registerRef(NodeIndex n, const Json& j, const std::string& where) {
    auto it = j.find("ref");
    if (it == j.end()) return;
    const std::string ref = text(*it, where + ".ref");
    if (ref.empty()) fail(where, "a ref cannot be empty");
    // emplace reports false when the name is taken; st_.refs lives in the state, so names must
    // also differ from those of earlier loads and changes.
    if (!st_.refs.emplace(ref, n).second) fail(where, "duplicate ref \"" + ref + "\"");
    st_.nodes[static_cast<std::size_t>(n)].ref = ref;
  }

  // Replaces an existing value in place, so an attribute keeps its first position in the list; new
  // names are appended.
  static void store(SimNode& node, ax::Attribute name, ax::Value v) {
    for (auto& [k, old] : node.attrs) {
      if (k == name) {
        old = std::move(v);
        return;
      }
    }
    node.attrs.emplace_back(name, std::move(v));
  }

  // At most one error per name is kept; success removes the entry, so an object under "errors" can
  // clear an earlier injection.
  static void storeError(SimNode& node, const Asked& name, ax::Error e) {
    std::erase_if(node.errors, [&](const auto& p) { return p.first == name; });
    if (e != ax::Error::success) node.errors.emplace_back(name, e);
  }

  // The keys an element may carry besides "ref" and "children"; used when building and by "set".
  void elementKeys(NodeIndex n, const Json& j, const std::string& where) {
    auto node = [&]() -> SimNode& { return st_.nodes[static_cast<std::size_t>(n)]; };
    for (const auto& [key, v] : j.items()) {
      const std::string at = where + "." + key;
      // These two are handled by element and flatWindow; in a "set" change they are skipped
      // without complaint.
      if (key == "ref" || key == "children") continue;
      if (key == "role") {
        // The name is mapped the way a dump names roles, and the typed role is stored.
        store(node(), ax::attr::role, roleNamed(text(v, at)));
      } else if (key == "subrole" || key == "title" || key == "desc" || key == "domId") {
        static const std::pair<std::string_view, ax::Attribute> names[] = {{"subrole", ax::attr::subrole},
                                                                           {"title", ax::attr::title},
                                                                           {"desc", ax::attr::description},
                                                                           {"domId", ax::attr::domIdentifier}};
        // clang 14 cannot capture a structured binding in a lambda; a plain local it can.
        const std::string_view name = key;
        // The branch above has already matched one of the four names, so find_if cannot reach the
        // end here.
        const ax::Attribute attr =
            std::find_if(std::begin(names), std::end(names), [&](auto& p) { return p.first == name; })->second;
        // Unlike null under "attributes", null here deletes the attribute outright.
        if (v.is_null()) {
          std::erase_if(node().attrs, [&](const auto& p) { return p.first == attr; });
        } else if (name == "subrole") {
          store(node(), attr, subroleNamed(text(v, at)));
        } else {
          store(node(), attr, text(v, at));
        }
      } else if (key == "value" || key == "text") {
        // Both keys set the node's text; only "value" marks it as the value, while "text" leaves
        // it readable through text queries alone.
        setText(node(), text(v, at), key == "value");
      } else if (key == "frame") {
        node().frame = rect(v, at);
      } else if (key == "domClasses") {
        store(node(), ax::attr::domClassList, texts(v, at));
      } else if (key == "url") {
        store(node(), ax::attr::url, ax::Url{text(v, at)});
      } else if (key == "selection") {
        // "selection" and "caret" both write node.selection, so whichever key is read later wins.
        node().selection = range(v, at);
      } else if (key == "caret") {
        const auto c = integer(v, at);
        if (c < 0) fail(at, "a caret cannot be negative");
        // A caret of 5 becomes the empty range [5, 0].
        node().selection = ax::Range{c, 0};
      } else if (key == "actions") {
        // Replaces the node's whole action list rather than adding to it.
        node().actions = actions(v, at);
      } else if (key == "attributes") {
        if (!v.is_object()) fail(at, "expected an object of attribute values");
        for (const auto& [name, raw] : v.items()) {
          const ax::Attribute a = attribute(name, at);
          // An element reference yields no value here; it is queued and written by resolve.
          if (auto val = value(n, a, raw, at + "." + name)) store(node(), a, std::move(*val));
        }
      } else if (key == "errors") {
        if (!v.is_object()) fail(at, "expected an object of attribute errors");
        for (const auto& [name, raw] : v.items()) storeError(node(), asked(name, at), error(raw, at + "." + name));
      } else if (key == "failBatch") {
        const ax::Error e = error(v, at);
        // Naming success turns batch failures off again.
        node().batchError = e == ax::Error::success ? std::nullopt : std::optional(e);
      } else if (key == "invalid") {
        if (!v.is_boolean()) fail(at, "expected a boolean");
        node().invalid = v.get<bool>();
      } else if (key == "latency") {
        const double s = number(v, at);
        if (s < 0) fail(at, "latency cannot be negative");
        node().latency = s;
      } else if (key == "alpha") {
        // Checked before the number is read, so a non-window fails with this message whatever the
        // value.
        if (!st_.isWindow(n)) fail(at, "only a window has an alpha");
        const double a = number(v, at);
        if (a < 0 || a > 1) fail(at, "expected an opacity from 0 to 1");
        node().alpha = a;
      } else {
        // The path is that of the element, not that of the key, since the key is in the message.
        fail(where, "unknown key \"" + key + "\"");
      }
    }
  }

  // Caps the count below INT32_MAX before the new position is cast to NodeIndex.
  NodeIndex newNode(SimNode::Kind kind, NodeIndex parent, pid_t pid) {
    if (st_.nodes.size() >= static_cast<std::size_t>(INT32_MAX - 1)) fail("", "too many elements");
    SimNode node;
    node.kind = kind;
    node.parent = parent;
    node.pid = pid;
    st_.nodes.push_back(std::move(node));
    // A node's index is its position in st_.nodes; nodes are never erased, so indexes stay valid,
    // and the parent lists children in creation order.
    const auto n = static_cast<NodeIndex>(st_.nodes.size() - 1);
    if (parent != kNone) st_.nodes[static_cast<std::size_t>(parent)].children.push_back(n);
    return n;
  }

  // A nested element and its subtree.
  NodeIndex element(const Json& j, NodeIndex parent, pid_t pid, bool window, const std::string& where) {
    if (!j.is_object()) fail(where, "expected an element object");
    // The ref is registered before any other key is read, so a duplicate ref is reported ahead of
    // other problems in the element.
    const NodeIndex n = newNode(SimNode::Kind::element, parent, pid);
    registerRef(n, j, where);
    // Defaults go in first so that a "role" or "subrole" key read by elementKeys overrides them.
    store(st_.nodes[static_cast<std::size_t>(n)], ax::attr::role, window ? Role::window : Role::group);
    // contains also sees an explicit null, so "subrole": null skips the default and elementKeys
    // then erases nothing, leaving a window with no subrole.
    if (window && !j.contains("subrole")) {
      store(st_.nodes[static_cast<std::size_t>(n)], ax::attr::subrole, Subrole::standardWindow);
    }
    elementKeys(n, j, where);
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) fail(where + ".children", "expected an array of elements");
      for (std::size_t i = 0; i < it->size(); ++i) {
        // Children are built with window false, so only the top-level objects in "windows" (or
        // children appended to an application) receive window defaults; a path looks like
        // applications[0].windows[1].children[2].
        element((*it)[i], n, pid, false, where + ".children[" + std::to_string(i) + "]");
      }
    }
    return n;
  }

  // A window given as the flat node list of a capture dump.
  NodeIndex flatWindow(const Json& nodes, NodeIndex app, pid_t pid, const std::string& where) {
    // Nodes come in parent-first order, and the first node is the window, attached to the
    // application.
    if (!nodes.is_array() || nodes.empty()) fail(where, "expected a non-empty array of nodes");
    // Maps each dump id to the node built for it; a parent must therefore appear earlier in the
    // list.
    std::unordered_map<std::int64_t, NodeIndex> byId;
    NodeIndex window = kNone;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::string at = where + "[" + std::to_string(i) + "]";
      const Json& j = nodes[i];
      AXNode rec;
      try {
        rec = j.get<AXNode>();
      } catch (const std::exception& e) {
        // A conversion failure becomes a SceneError carrying this node's path.
        fail(at, e.what());
      }
      NodeIndex parent = app;
      if (rec.parent) {
        auto it = byId.find(*rec.parent);
        if (it == byId.end()) fail(at, "parent " + std::to_string(*rec.parent) + " is not an earlier node");
        parent = it->second;
      } else if (i != 0) {
        // A first node that does have a parent fails above instead, since byId is still empty
        // then.
        fail(at, "only the first node (the window) may have no parent");
      }
      const NodeIndex n = newNode(SimNode::Kind::element, parent, pid);
      // Checked after newNode has run; the throw ends the load in either case.
      if (!byId.emplace(rec.id, n).second) fail(at, "duplicate node id " + std::to_string(rec.id));
      if (i == 0) window = n;
      registerRef(n, j, at);
      SimNode& node = st_.nodes[static_cast<std::size_t>(n)];
      store(node, ax::attr::role, rec.role);
      if (rec.subrole) store(node, ax::attr::subrole, *rec.subrole);
      if (rec.title) store(node, ax::attr::title, *rec.title);
      if (rec.desc) store(node, ax::attr::description, *rec.desc);
      if (rec.domId) store(node, ax::attr::domIdentifier, *rec.domId);
      if (rec.domClasses) store(node, ax::attr::domClassList, *rec.domClasses);
      if (rec.frame) node.frame = ax::Rect{(*rec.frame)[0], (*rec.frame)[1], (*rec.frame)[2], (*rec.frame)[3]};
      if (rec.text) {
        // "title" and "description" fill those attributes only when the record did not set them;
        // "stringForRange" keeps the text out of the value; any other source, including the
        // default "value", makes it the value. With textSource "title", no title and text "Inbox",
        // the title becomes "Inbox".
        const std::string source = rec.textSource.value_or("value");
        if (source == "title") {
          if (!rec.title) store(node, ax::attr::title, *rec.text);
        } else if (source == "description") {
          if (!rec.desc) store(node, ax::attr::description, *rec.text);
        } else {
          setText(node, *rec.text, source != "stringForRange");
        }
      }
      // A negative recorded caret is ignored and leaves the selection unset.
      if (rec.caret && *rec.caret >= 0) node.selection = ax::Range{*rec.caret, 0};
      // Scene extras a recorded node may be given by hand.
      Json extras = Json::object();
      // Only these keys are forwarded, so role, title and the rest come from the record alone and
      // cannot be given twice.
      for (const char* key : {"url", "attributes", "errors", "failBatch", "invalid", "latency", "actions", "selection"}) {
        if (auto it = j.find(key); it != j.end()) extras[key] = *it;
      }
      elementKeys(n, extras, at);
    }
    return window;
  }

  pid_t application(const Json& j, const std::string& where) {
    onlyKeys(j, where, {"ref", "name", "bundleId", "pid", "frameworks", "executable", "toolkit", "toolkitVersion",
                        "focusedWindow", "mainWindow", "focusedElement", "latency", "windows", "attributes", "errors",
                        "startedSecondsAgo"});
    if (!j.contains("pid")) fail(where, "an application needs a \"pid\"");
    const auto pid64 = integer(j["pid"], where + ".pid");
    // Accepts 1 to INT32_MAX so the value fits pid_t after the cast.
    if (pid64 <= 0 || pid64 > INT32_MAX) fail(where + ".pid", "expected a positive process id");
    const auto pid = static_cast<pid_t>(pid64);
    // Compared against every application loaded so far, including earlier loads; one removed by
    // "quit" no longer blocks its pid.
    for (NodeIndex a : st_.apps) {
      if (st_.nodes[static_cast<std::size_t>(a)].pid == pid) fail(where + ".pid", "duplicate process id");
    }
    const NodeIndex n = newNode(SimNode::Kind::application, kNone, pid);
    st_.apps.push_back(n);
    registerRef(n, j, where);
    SimApp app;
    app.pid = pid;
    // A shared counter, so launch order is comparable across applications; "relaunch" bumps it
    // again.
    app.launchedAt = ++st_.launches;
    // Null leaves the name unset, just as if the key were missing.
    if (auto it = j.find("name"); it != j.end() && !it->is_null()) app.name = text(*it, where + ".name");
    if (auto it = j.find("bundleId"); it != j.end() && !it->is_null()) app.bundleId = text(*it, where + ".bundleId");
    if (auto it = j.find("frameworks"); it != j.end()) app.frameworks = texts(*it, where + ".frameworks");
    if (auto it = j.find("executable"); it != j.end()) app.executable = text(*it, where + ".executable");
    if (auto it = j.find("startedSecondsAgo"); it != j.end()) {
      const double ago = number(*it, where + ".startedSecondsAgo");
      // Negative values count as zero; 2.5 becomes 2,500,000,000 ns before Clock::now(), and a
      // clock lower than that gives 0.
      const auto agoNs = static_cast<std::uint64_t>(std::max(0.0, ago) * 1e9);
      const std::uint64_t now = Clock::now();
      app.startedAt = now > agoNs ? now - agoNs : 0;
    }
    st_.nodes[static_cast<std::size_t>(n)].app = app;
    store(st_.nodes[static_cast<std::size_t>(n)], ax::attr::role, Role::application);
    // The application's title is its name, when one is given.
    if (app.name) store(st_.nodes[static_cast<std::size_t>(n)], ax::attr::title, *app.name);
    if (auto it = j.find("toolkit"); it != j.end()) {
      store(st_.nodes[static_cast<std::size_t>(n)], ax::attr::toolkitName, text(*it, where + ".toolkit"));
    }
    if (auto it = j.find("toolkitVersion"); it != j.end()) {
      store(st_.nodes[static_cast<std::size_t>(n)], ax::attr::toolkitVersion, text(*it, where + ".toolkitVersion"));
    }
    Json extras = Json::object();
    // These keys go through elementKeys, so they are checked exactly as an element's keys; the
    // other element keys are kept out by onlyKeys above.
    for (const char* key : {"latency", "attributes", "errors"}) {
      if (auto it = j.find(key); it != j.end()) extras[key] = *it;
    }
    elementKeys(n, extras, where);

    if (auto it = j.find("windows"); it != j.end()) {
      if (!it->is_array()) fail(where + ".windows", "expected an array of windows");
      for (std::size_t i = 0; i < it->size(); ++i) {
        const std::string at = where + ".windows[" + std::to_string(i) + "]";
        const Json& w = (*it)[i];
        // An object with "nodes" is a recorded flat window and may carry nothing else; anything
        // else is built as a nested window element.
        if (w.is_object() && w.contains("nodes")) {
          onlyKeys(w, at, {"nodes"});
          flatWindow(w["nodes"], n, pid, at + ".nodes");
        } else {
          element(w, n, pid, true, at);
        }
      }
    }
    // A missing key means the first window; null means none.
    auto slot = [&](const char* key, Slot name) {
      auto it = j.find(key);
      // Read after the windows are built, so the children here are exactly this application's
      // windows.
      const auto& windows = st_.nodes[static_cast<std::size_t>(n)].children;
      if (it == j.end()) {
        // Only the window slots get a default: with a missing key they take the first window, and
        // with no windows they stay unset; the focused element never gets one.
        if (name != Slot::focusedElement && !windows.empty()) {
          (name == Slot::focusedWindow ? st_.nodes[static_cast<std::size_t>(n)].focusedWindow
                                       : st_.nodes[static_cast<std::size_t>(n)].mainWindow) = windows.front();
        }
      } else if (!it->is_null()) {
        // A named window is queued, because the ref may point at a window of a later application.
        pending_.push_back({n, name, ax::Attribute::role, {text(*it, where + "." + key)}, false, where + "." + key});
      }
    };
    slot("focusedWindow", Slot::focusedWindow);
    slot("mainWindow", Slot::mainWindow);
    slot("focusedElement", Slot::focusedElement);
    return pid;
  }

  // Turns queued references into node indexes.
  void resolve() {
    // Every ref of an entry must exist; the first missing one fails the load.
    for (const PendingRef& p : pending_) {
      std::vector<NodeIndex> targets;
      for (const std::string& ref : p.refs) {
        auto it = st_.refs.find(ref);
        if (it == st_.refs.end()) fail(p.where, "no element has ref \"" + ref + "\"");
        targets.push_back(it->second);
      }
      SimNode& node = st_.nodes[static_cast<std::size_t>(p.node)];
      if (p.slot == Slot::focusedWindow) {
        node.focusedWindow = targets.front();
      } else if (p.slot == Slot::mainWindow) {
        node.mainWindow = targets.front();
      } else if (p.slot == Slot::focusedElement) {
        node.focusedElement = targets.front();
      } else {
        // Both lists are cleared for this attribute, so a reference replaces any earlier value or
        // reference of the same name.
        std::erase_if(node.elementAttrs, [&](const auto& e) { return e.first == p.attribute; });
        std::erase_if(node.attrs, [&](const auto& e) { return e.first == p.attribute; });
        node.elementAttrs.emplace_back(p.attribute, ElementRefs{std::move(targets), p.list});
      }
    }
    // Cleared so the next resolve, after a later batch of changes, does not apply these again.
    pending_.clear();
  }

  std::vector<std::string> modifierNames(const Json& v, const std::string& where) const {
    auto keys = texts(v, where);
    for (const auto& k : keys) {
      // Each name is checked on its own, so one unknown name fails even when others are valid.
      if (platform::Modifiers::fromNames({k}).empty()) {
        fail(where, "unknown modifier \"" + k + "\" (expected alt, super, shift, control, function, capsLock or numLock)");
      }
    }
    // Sorted so the same set written in any order gives the same list; repeats are kept.
    std::sort(keys.begin(), keys.end());
    return keys;
  }

  std::optional<pid_t> pidOrRef(const Json& v, const std::string& where) const {
    if (v.is_null()) return std::nullopt;
    // A number is taken directly as the process id; a string is looked up as a ref and must name
    // an application node.
    if (v.is_number_integer()) return static_cast<pid_t>(v.get<std::int64_t>());
    const NodeIndex n = st_.lookup(text(v, where));
    if (st_.nodes[static_cast<std::size_t>(n)].kind != SimNode::Kind::application) fail(where, "not an application");
    return st_.nodes[static_cast<std::size_t>(n)].pid;
  }

  // A window the window server may call active, or kNone for null.
  NodeIndex serverWindowRef(const Json& v, const std::string& where) const {
    if (v.is_null()) return kNone;
    const NodeIndex n = lookup(v, where);
    if (!st_.isWindow(n)) fail(where, "not a window");
    return n;
  }

  NodeIndex lookup(const Json& v, const std::string& where) const {
    // Catches the state's own lookup failure and reports it with this scene path.
    try {
      return st_.lookup(text(v, where));
    } catch (const SceneError&) {
      fail(where, "no element has ref " + v.dump());
    }
  }

  // Removes an element and everything under it: every handle onto them answers invalidElement.
  void removeSubtree(NodeIndex n) {
    // Detached first, then walked with an explicit stack, so a very deep tree cannot exhaust the
    // call stack. Nodes stay in st_.nodes, which keeps every index stable; they are only marked
    // invalid and stripped of children.
    st_.detach(n);
    std::vector<NodeIndex> stack{n};
    while (!stack.empty()) {
      const NodeIndex m = stack.back();
      stack.pop_back();
      SimNode& node = st_.nodes[static_cast<std::size_t>(m)];
      node.invalid = true;
      stack.insert(stack.end(), node.children.begin(), node.children.end());
      node.children.clear();
    }
  }

  void changes(const Json& list, const std::string& where) {
    if (!list.is_array()) fail(where, "expected an array of changes");
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& c = list[i];
      const std::string at = where + "[" + std::to_string(i) + "]";
      if (!c.is_object()) fail(at, "expected a change object");
      // Keys are tested in this order, so an object holding both "set" and "remove" takes the set
      // branch and then fails onlyKeys on "remove".
      if (c.contains("set")) {
        onlyKeys(c, at, {"set", "attributes"});
        const NodeIndex n = lookup(c["set"], at + ".set");
        if (!c.contains("attributes")) fail(at, "\"set\" needs \"attributes\"");
        // Reuses the build-time key handling, so a change accepts the same keys as a scene
        // element.
        elementKeys(n, c["attributes"], at + ".attributes");
      } else if (c.contains("appendChildren") || c.contains("replaceChildren")) {
        const bool replace = c.contains("replaceChildren");
        onlyKeys(c, at, {replace ? "replaceChildren" : "appendChildren", "children"});
        const NodeIndex n = lookup(c[replace ? "replaceChildren" : "appendChildren"], at);
        if (replace) {
          // A copy, since removing a child may change the list being walked.
          const auto old = st_.nodes[static_cast<std::size_t>(n)].children;
          for (NodeIndex child : old) removeSubtree(child);
        }
        // A missing "children" means an empty list, so replaceChildren alone empties the element.
        const Json& kids = c.value("children", Json::array());
        if (!kids.is_array()) fail(at + ".children", "expected an array of elements");
        const pid_t pid = st_.nodes[static_cast<std::size_t>(n)].pid;
        // Children added to an application are built as windows, with window defaults.
        const bool app = st_.nodes[static_cast<std::size_t>(n)].kind == SimNode::Kind::application;
        for (std::size_t k = 0; k < kids.size(); ++k) {
          element(kids[k], n, pid, app, at + ".children[" + std::to_string(k) + "]");
        }
      } else if (c.contains("remove")) {
        onlyKeys(c, at, {"remove"});
        removeSubtree(lookup(c["remove"], at + ".remove"));
      } else if (c.contains("scroll")) {
        onlyKeys(c, at, {"scroll", "dy"});
        const NodeIndex w = lookup(c["scroll"], at + ".scroll");
        if (!st_.isWindow(w)) fail(at + ".scroll", "not a window");
        auto& y = st_.nodes[static_cast<std::size_t>(w)].scrollY;
        // Scrolling stops at the top: scrollY 30 with dy -50 gives 0; a missing dy leaves the
        // offset unchanged.
        y = std::max(0.0, y + number(c.value("dy", Json(0)), at + ".dy"));
      } else if (c.contains("quit")) {
        // The application's process ends: it leaves the running applications, its elements die.
        onlyKeys(c, at, {"quit"});
        const NodeIndex a = lookup(c["quit"], at + ".quit");
        SimNode& app = st_.nodes[static_cast<std::size_t>(a)];
        if (app.kind != SimNode::Kind::application) fail(at + ".quit", "not an application");
        // The quitting application cannot stay frontmost, so frontmost is cleared when it held
        // that pid.
        if (st_.frontmost == app.pid) st_.frontmost.reset();
        std::erase(st_.apps, a);
        removeSubtree(a);
      } else if (c.contains("frontmost")) {
        onlyKeys(c, at, {"frontmost"});
        // The new value is set before announceFrontmost is called; null clears it.
        st_.frontmost = pidOrRef(c["frontmost"], at + ".frontmost");
        st_.announceFrontmost();
      } else if (c.contains("activeWindow")) {
        onlyKeys(c, at, {"activeWindow"});
        st_.serverActive = serverWindowRef(c["activeWindow"], at + ".activeWindow");
      } else if (c.contains("trusted")) {
        onlyKeys(c, at, {"trusted"});
        if (!c["trusted"].is_boolean()) fail(at + ".trusted", "expected a boolean");
        st_.trusted = c["trusted"].get<bool>();
      } else if (c.contains("modifiers")) {
        onlyKeys(c, at, {"modifiers"});
        st_.modifiers = modifierNames(c["modifiers"], at + ".modifiers");
      } else if (c.contains("relaunch")) {
        onlyKeys(c, at, {"relaunch"});
        const NodeIndex n = lookup(c["relaunch"], at + ".relaunch");
        SimNode& app = st_.nodes[static_cast<std::size_t>(n)];
        if (app.kind != SimNode::Kind::application) fail(at + ".relaunch", "not an application");
        // Only the launch counter moves; the application's elements stay as they are.
        app.app.launchedAt = ++st_.launches;
      } else {
        fail(at, "unknown change (expected set, appendChildren, replaceChildren, remove, scroll, frontmost, "
                 "activeWindow, trusted, modifiers or relaunch)");
      }
    }
    // Resolved once after the whole list, so a change may refer to an element appended later in
    // the same list.
    resolve();
  }

  Script script(const Json& entry, const std::string& where) {
    // "do" is checked only to be an array and kept as raw JSON; its changes are validated when
    // they are applied.
    onlyKeys(entry, where, {"when", "do"});
    if (!entry.contains("when") || !entry.contains("do")) fail(where, "a script entry needs \"when\" and \"do\"");
    const Json& w = entry["when"];
    const std::string at = where + ".when";
    Script s;
    if (w.contains("walks")) {
      onlyKeys(w, at, {"walks", "window"});
      s.kind = Script::Kind::walks;
      // Clamped to 0 through 1,000,000 before the narrowing cast.
      s.count = static_cast<int>(std::clamp<std::int64_t>(integer(w["walks"], at + ".walks"), 0, 1'000'000));
      if (w.contains("window")) {
        s.target = lookup(w["window"], at + ".window");
        if (!st_.isWindow(s.target)) fail(at + ".window", "not a window");
      }
    } else if (w.contains("seconds")) {
      onlyKeys(w, at, {"seconds"});
      s.kind = Script::Kind::seconds;
      s.seconds = number(w["seconds"], at + ".seconds");
    } else if (w.contains("keyChord")) {
      onlyKeys(w, at, {"keyChord", "app", "count"});
      s.kind = Script::Kind::keyChord;
      const Json& k = w["keyChord"];
      onlyKeys(k, at + ".keyChord", {"keyCode", "flags"});
      // A missing keyCode becomes -1.
      s.chord.keyCode = static_cast<int>(integer(k.value("keyCode", Json(-1)), at + ".keyChord.keyCode"));
      // Checked like held modifiers: a misspelt flag would otherwise leave the step waiting forever.
      if (k.contains("flags")) s.chord.flags = modifierNames(k["flags"], at + ".keyChord.flags");
      // Null for the application stores 0.
      if (w.contains("app")) s.chord.pid = pidOrRef(w["app"], at + ".app").value_or(0);
      // A missing count means one chord.
      s.count = w.contains("count") ? static_cast<int>(integer(w["count"], at + ".count")) : 1;
    } else if (w.contains("setAttribute")) {
      onlyKeys(w, at, {"setAttribute", "element"});
      s.kind = Script::Kind::setAttribute;
      s.attribute = attribute(text(w["setAttribute"], at + ".setAttribute"), at + ".setAttribute");
      // Without "element" the target keeps its default.
      if (w.contains("element")) s.target = lookup(w["element"], at + ".element");
    } else {
      fail(at, "expected walks, seconds, keyChord or setAttribute");
    }
    if (!entry["do"].is_array()) fail(where + ".do", "expected an array of changes");
    s.changes = entry["do"];
    return s;
  }

  void scene(const Json& j) {
    if (!j.is_object()) fail("", "a scene is a JSON object");
    // An object with both "meta" and "nodes" is read as a capture dump instead of a scene.
    if (j.contains("meta") && j.contains("nodes")) return dump(j);
    onlyKeys(j, "", {"trusted", "frontmost", "activeWindow", "self", "modifiers", "latency", "layout", "applications",
                     "script", "seesEveryWindow"});
    if (auto it = j.find("modifiers"); it != j.end()) st_.modifiers = modifierNames(*it, "modifiers");
    if (auto it = j.find("trusted"); it != j.end()) {
      if (!it->is_boolean()) fail("trusted", "expected a boolean");
      st_.trusted = it->get<bool>();
    }
    if (auto it = j.find("seesEveryWindow"); it != j.end()) {
      if (!it->is_boolean()) fail("seesEveryWindow", "expected a boolean");
      st_.seesEveryWindow = it->get<bool>();
    }
    if (auto it = j.find("latency"); it != j.end()) {
      st_.defaultLatency = number(*it, "latency");
      if (st_.defaultLatency < 0) fail("latency", "latency cannot be negative");
    }
    if (auto it = j.find("layout"); it != j.end()) {
      onlyKeys(*it, "layout", {"charWidth", "lineHeight"});
      if (it->contains("charWidth")) st_.metrics.charWidth = number((*it)["charWidth"], "layout.charWidth");
      if (it->contains("lineHeight")) st_.metrics.lineHeight = number((*it)["lineHeight"], "layout.lineHeight");
      // Written as !(x > 0) so zero and negatives both fail, including values left unset by this
      // layout object.
      if (!(st_.metrics.charWidth > 0) || !(st_.metrics.lineHeight > 0)) fail("layout", "sizes must be positive");
    }
    if (auto it = j.find("applications"); it != j.end()) {
      if (!it->is_array()) fail("applications", "expected an array");
      for (std::size_t i = 0; i < it->size(); ++i) application((*it)[i], "applications[" + std::to_string(i) + "]");
    }
    // Applications and their focus slots are complete before frontmost, the active window, self
    // and scripts are read.
    resolve();
    if (auto it = j.find("frontmost"); it != j.end()) {
      st_.frontmost = pidOrRef(*it, "frontmost");
    } else if (!st_.apps.empty()) {
      // With no "frontmost", the first application listed is frontmost.
      st_.frontmost = st_.nodes[static_cast<std::size_t>(st_.apps.front())].pid;
    }
    if (auto it = j.find("activeWindow"); it != j.end()) st_.serverActive = serverWindowRef(*it, "activeWindow");
    if (auto it = j.find("self"); it != j.end()) st_.self = pidOrRef(*it, "self");
    if (auto it = j.find("script"); it != j.end()) {
      if (!it->is_array()) fail("script", "expected an array of entries");
      for (std::size_t i = 0; i < it->size(); ++i) {
        st_.scripts.push_back(script((*it)[i], "script[" + std::to_string(i) + "]"));
      }
    }
  }

  // A capture dump: one application with the recorded window in front.
  void dump(const Json& j) {
    const Json& meta = j["meta"];
    if (!meta.is_object()) fail("meta", "expected an object");
    Json app = Json::object();
    // A dump has no process id, so the application always gets 1000.
    app["pid"] = 1000;
    if (meta.contains("appName")) app["name"] = meta["appName"];
    // A bundle id of "?" is left out.
    if (meta.contains("bundleId") && meta["bundleId"] != "?") app["bundleId"] = meta["bundleId"];
    application(app, "meta");
    const NodeIndex appNode = st_.apps.front();
    const NodeIndex w = flatWindow(j["nodes"], appNode, 1000, "nodes");
    SimNode& app0 = st_.nodes[static_cast<std::size_t>(appNode)];
    // Set here because the application was built with no windows, so its slot defaults found
    // nothing.
    app0.focusedWindow = app0.mainWindow = w;
    SimNode& win = st_.nodes[static_cast<std::size_t>(w)];
    if (auto it = meta.find("windowTitle"); it != meta.end())
      store(win, ax::attr::title, text(*it, "meta.windowTitle"));
    // The meta frame is used only when the window node recorded none.
    if (auto it = meta.find("windowFrame"); it != meta.end() && !win.frame) win.frame = rect(*it, "meta.windowFrame");
    // The address belongs to the first web area, where the walk looks for it.
    if (auto it = meta.find("url"); it != meta.end()) {
      const std::string url = text(*it, "meta.url");
      // Searched from the window's index onward, in the dump's node order, so the first web area
      // gets the address.
      for (std::size_t i = static_cast<std::size_t>(w); i < st_.nodes.size(); ++i) {
        SimNode& n = st_.nodes[i];
        auto role =
            std::find_if(n.attrs.begin(), n.attrs.end(), [](const auto& p) { return p.first == ax::attr::role; });
        if (role != n.attrs.end() && role->second == ax::Value(Role::webArea)) {
          store(n, ax::attr::url, ax::Url{url});
          break;
        }
      }
    }
    // The recorded application is made frontmost regardless of what it was before.
    st_.frontmost = 1000;
    resolve();
  }

 private:
  SimDesktop::State& st_;
  std::vector<PendingRef> pending_;
};

}  // namespace

// Keeps the UTF-8 text and a UTF-16 copy; "a😀" is 5 bytes of UTF-8 but 3 UTF-16 code units in
// text16.
void setText(SimNode& node, const std::string& utf8, bool isValue) {
  node.hasText = true;
  node.textIsValue = isValue;
  node.textUtf8 = utf8;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  node.text16.assign(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

// A fresh Builder per load; loadedAt is stamped only when the whole scene was built without a
// throw.
void loadScene(SimDesktop::State& st, const json::Json& scene) {
  Builder(st).scene(scene);
  st.loadedAt = dispatch::monotonicNanos();
}

// Applies and resolves one list of changes against the state as it stands; a failure partway
// leaves the earlier changes applied.
void applyChanges(SimDesktop::State& st, const json::Json& changes, const std::string& where) {
  Builder(st).changes(changes, where);
}

// Only parses and checks the entry; its changes are not applied here.
Script parseScript(SimDesktop::State& st, const json::Json& entry, const std::string& where) {
  return Builder(st).script(entry, where);
}

}  // namespace orvak::sim
