/*
 * Simulates a desktop's Accessibility tree for tests: a JSON scene becomes one shared State of
 * indexed nodes, and SimElement handles answer attribute, action and query requests against it.
 * Every element request takes the State mutex, first fires any timed scripts that are due, answers
 * or gives up at its time-out, then spends its simulated latency after releasing the lock. Scripts
 * fire once, on elapsed time, window walks, attribute sets or key chords, applying their JSON
 * changes and telling change watches. SimDesktop adds test controls (errors, latency, focus,
 * scrolling, trust) and readers for what was logged. Element values are kept as node indexes, and
 * observers and watches share one token counter.
 */
#include "platform/sim/sim_desktop.h"
#include "core/base/json.h"
#include "core/base/read_file.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "core/base/dispatch.h"
#include "platform/ax_deadline.h"
#include "platform/sim/sim_state.h"

namespace orvak::sim {

namespace {

// What a request to an element without a time-out of its own, with none set process-wide, may take.
constexpr double kDefaultMessagingTimeout = 6.0;

using State = SimDesktop::State;

// Plain vector indexing with no bounds check, so a negative index must be ruled out first, as
// `request` and `pid` do.
SimNode& at(State& st, NodeIndex n) { return st.nodes[static_cast<std::size_t>(n)]; }
const SimNode& at(const State& st, NodeIndex n) { return st.nodes[static_cast<std::size_t>(n)]; }

// Linear search that returns the first entry stored under the name, or null when there is none.
const ax::Value* stored(const SimNode& node, ax::Attribute name) {
  for (const auto& [k, v] : node.attrs) {
    if (k == name) return &v;
  }
  return nullptr;
}

// Converts UTF-16 to UTF-8 through ICU; the read-only aliasing constructor wraps the view's buffer
// instead of copying it.
std::string utf8(std::u16string_view s) {
  std::string out;
  icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size())).toUTF8String(out);
  return out;
}

// Runs a script's changes once. A change that cannot apply is reported on stderr rather than
// thrown into the caller's Accessibility request.
void fire(State& st, Script& s) {
  // Marked done before applying, so a change that throws is not retried on the next trigger.
  s.done = true;
  try {
    applyChanges(st, s.changes, "script");
    // Reached only when every change applied; a SceneError skips the notification.
    st.tellChange(&s.changes);
  } catch (const SceneError& e) {
    std::fprintf(stderr, "sim: %s\n", e.what());
  }
}

void fireTimedScripts(State& st) {
  if (st.scripts.empty()) return;
  // Seconds since load on the dispatch clock. Scripts fire only when something polls: one set for
  // 2.5 s fires at the first request or check made after that moment.
  const double elapsed = static_cast<double>(dispatch::monotonicNanos() - st.loadedAt) / 1e9;
  for (Script& s : st.scripts) {
    if (!s.done && s.kind == Script::Kind::seconds && elapsed >= s.seconds) fire(st, s);
  }
}

// One element of the simulated desktop. Holds the model alive, so a handle stays usable as long as
// someone keeps it.
class SimElement final : public ax::ElementImpl {
 public:
  // The shared pointer keeps the whole State alive for as long as any handle exists.
  SimElement(std::shared_ptr<State> st, NodeIndex n) : st_(std::move(st)), n_(n) {}

  static ax::Element make(const std::shared_ptr<State>& st, NodeIndex n) {
    return ax::Element(std::make_shared<const SimElement>(st, n));
  }

  const State* owner() const { return st_.get(); }
  NodeIndex index() const { return n_; }

  bool sameElement(const ax::ElementImpl& other) const override {
    // The cast fails for a handle from another backend, which then never compares equal.
    const auto* o = dynamic_cast<const SimElement*>(&other);
    return o && o->st_ == st_ && o->n_ == n_;
  }
  std::size_t hash() const override {
    // Equal elements share a State and an index, so they hash alike; multiplying the index spreads
    // nearby indexes across the bits before the XOR.
    return std::hash<const void*>{}(st_.get()) ^ (std::hash<NodeIndex>{}(n_) * 0x9e3779b97f4a7c15ULL);
  }

  ax::Result<ax::Value> attribute(ax::Attribute name) const override {
    // `request` handles locking, latency and the time-out; `read` does the answering.
    return request<ax::Value>([&](State& st) -> ax::Result<ax::Value> { return read(st, name); });
  }

  ax::Result<std::vector<ax::Value>> attributes(std::span<const ax::Attribute> names) const override {
    return request<std::vector<ax::Value>>([&](State& st) -> ax::Result<std::vector<ax::Value>> {
      // A walk begins with the window's batch, which asks its children; a look at where it is does not.
      if (st.isWindow(n_) && std::find(names.begin(), names.end(), ax::attr::children) != names.end()) {
        // The walk is counted, and walk scripts fire, before the invalid and batch-error checks,
        // so a walk that then fails still counts.
        ++at(st, n_).walks;
        fireWalkScripts(st);
      }
      const SimNode& node = at(st, n_);
      // A batch error fails the whole request; errors on single attributes instead fill their own
      // slot.
      if (node.invalid) return ax::Error::invalidElement;
      if (node.batchError) return *node.batchError;
      std::vector<ax::Value> out;
      out.reserve(names.size());
      for (const ax::Attribute name : names) {
        auto r = read(st, name);
        // Failures become error values in place, keeping each result at the same position as its
        // name.
        out.push_back(r.ok() ? std::move(r.value) : ax::Value(r.error));
      }
      return out;
    });
  }

  ax::Result<ax::Value> parameterizedAttribute(ax::Query name, const ax::Value& param) const override {
    return request<ax::Value>([&](State& st) -> ax::Result<ax::Value> { return parameterized(st, name, param); });
  }

  ax::Error setAttribute(ax::Attribute name, const ax::Value& value) const override {
    auto r = request<bool>([&](State& st) -> ax::Result<bool> {
      SimNode& node = at(st, n_);
      // An injected error wins and nothing is stored.
      if (auto e = injected(node, name)) return *e;
      // Element values are refused here; only `storeAttribute` keeps them, as node indexes.
      if (value.is<ax::Element>() || value.is<ax::ElementList>()) return ax::Error::illegalArgument;
      // Drops any element-valued entry of this name, since `read` checks those first and would
      // otherwise shadow the new plain value.
      std::erase_if(node.elementAttrs, [&](const auto& p) { return p.first == name; });
      bool found = false;
      for (auto& [k, v] : node.attrs) {
        if (k == name) {
          v = value;
          found = true;
        }
      }
      if (!found) node.attrs.emplace_back(name, value);
      // Scripts on this attribute fire when they target any element (kNone) or this node; `fire`
      // marks each done, so each fires once.
      for (Script& s : st.scripts) {
        if (!s.done && s.kind == Script::Kind::setAttribute && s.attribute == name &&
            (s.target == kNone || s.target == n_)) {
          fire(st, s);
        }
      }
      return true;
    });
    return r.error;
  }

  ax::Error performAction(ax::Action action) const override {
    auto r = request<bool>([&](State& st) -> ax::Result<bool> {
      const SimNode& node = at(st, n_);
      // An element without a ref is named by its index, so node 12 logs as "#12" followed by the
      // action's name.
      const std::string who = node.ref.empty() ? "#" + std::to_string(n_) : node.ref;
      // Scrolling into view works for any element inside a window, whatever actions it lists;
      // windows and elements outside a window refuse it.
      if (action == ax::action::scrollToVisible) {
        const NodeIndex w = st.windowOf(n_);
        if (w == kNone || w == n_) return ax::Error::unsupported;
        scrollToVisible(st, w);
      } else if (std::find(node.actions.begin(), node.actions.end(), action) == node.actions.end()) {
        return ax::Error::unsupported;
      }
      // Only actions that succeed reach the log.
      st.actionsLog.push_back(who + " " + std::string(ax::nameOf(action)));
      return true;
    });
    return r.error;
  }

  ax::Error scrollTo(ax::Point point) const override {
    auto r = request<bool>([&](State& st) -> ax::Result<bool> {
      const NodeIndex w = st.windowOf(n_);
      if (w == kNone || w == n_) return ax::Error::unsupported;
      // The reported frame already includes the window's current scroll.
      const auto f = st.reportedFrame(n_);
      if (!f) return ax::Error::cannotComplete;
      // Only up and down, and never above the top of the content.
      double& y = at(st, w).scrollY;
      // The element's reported top moves to `point.y`: reported at 500, point at 200, scroll 0
      // gives scroll 300. A point at 700 would give -200, clamped to 0, so the element ends up
      // below the point.
      y = std::max(0.0, y + (f->y - point.y));
      const SimNode& node = at(st, n_);
      const std::string who = node.ref.empty() ? "#" + std::to_string(n_) : node.ref;
      st.actionsLog.push_back(who + " AXScrollToPoint");
      return true;
    });
    return r.error;
  }

  ax::Error setMessagingTimeout(double seconds) const override {
    // Takes the lock directly instead of going through `request`, so this costs no latency, fires
    // no scripts and is not counted.
    std::lock_guard lock(st_->mutex);
    if (n_ < 0) return ax::Error::invalidElement;
    SimNode& node = at(*st_, n_);
    if (node.invalid) return ax::Error::invalidElement;
    // Set on the system-wide element it becomes the process-wide default that `timeoutOf` falls
    // back to.
    if (node.kind == SimNode::Kind::systemWide) {
      st_->globalTimeout = seconds;
    } else {
      node.timeout = seconds;
    }
    return ax::Error::success;
  }

  double messagingTimeout() const override {
    std::lock_guard lock(st_->mutex);
    // Reports the time-out a request would get now, including the clamp to the running request
    // deadline.
    return timeoutOf(*st_, n_);
  }

  ax::Result<ax::Element> elementAtPosition(double x, double y) const override {
    return request<ax::Element>([&](State& st) -> ax::Result<ax::Element> {
      const ax::Point p{x, y};
      std::vector<NodeIndex> apps;
      const SimNode& self = at(st, n_);
      // An application searches only its own windows, the system-wide element searches every
      // application's, and any other element searches only within itself.
      if (self.kind == SimNode::Kind::application) {
        apps.push_back(n_);
      } else if (self.kind == SimNode::Kind::systemWide) {
        // The frontmost application's windows lie on top of everyone else's.
        for (NodeIndex a : st.apps) {
          // The frontmost application moves to the head of the list while the others keep their
          // order.
          if (st.frontmost && at(st, a).pid == *st.frontmost) apps.insert(apps.begin(), a);
          else apps.push_back(a);
        }
      } else {
        // Asked of one element: the deepest element under the point within it.
        if (NodeIndex hit = hitTest(st, n_, p); hit != kNone) return SimElement::make(st_, hit);
        return ax::Error::noValue;
      }
      // The first window, in application and then child order, that holds a hit answers; later
      // windows are not searched.
      for (NodeIndex a : apps) {
        for (NodeIndex w : at(st, a).children) {
          if (NodeIndex hit = hitTest(st, w, p); hit != kNone) return SimElement::make(st_, hit);
        }
      }
      return ax::Error::noValue;
    });
  }

  ax::Result<pid_t> pid() const override {
    std::lock_guard lock(st_->mutex);
    // Unknown and removed elements are invalid, and the system-wide element has no process of its
    // own.
    if (n_ < 0 || at(*st_, n_).invalid) return ax::Error::invalidElement;
    if (at(*st_, n_).kind == SimNode::Kind::systemWide) return ax::Error::illegalArgument;
    return at(*st_, n_).pid;
  }

 private:
  // Answers under the lock, then spends the element's latency outside it. A request that would
  // take longer than its time-out gives up at the time-out with cannotComplete.
  template <class T, class F>
  ax::Result<T> request(F&& answer) const {
    double cost = 0;
    ax::Result<T> result = ax::Error::cannotComplete;
    {
      std::lock_guard lock(st_->mutex);
      // Counted before any check, so requests that fail as invalid are counted too.
      ++st_->requests;
      if (n_ < 0) return ax::Error::invalidElement;
      // Timed scripts fire before the answer, so it sees their changes.
      fireTimedScripts(*st_);
      const SimNode& node = at(*st_, n_);
      if (node.invalid) return ax::Error::invalidElement;
      const double latency = latencyOf(*st_, n_);
      const double timeout = timeoutOf(*st_, n_);
      // Latency 8 against a time-out of 6 blocks 6 s and answers cannotComplete without running
      // `answer`, so the request changes nothing. A time-out of zero or below fails the same way
      // without blocking at all.
      if (latency > timeout || timeout <= 0) {
        cost = timeout;
      } else {
        cost = latency;
        result = answer(*st_);
      }
    }
    // Blocking after the lock is released lets other threads' requests go ahead during the
    // simulated latency.
    if (cost > 0) dispatch::blockFor(cost);
    return result;
  }

  static double timeoutOf(const State& st, NodeIndex n) {
    // A node's own time-out, else the process-wide one, else the 6 s default, capped by what is
    // left of the request deadline: own 0, global 2 and 1.5 s left give 1.5.
    const double own = n >= 0 ? at(st, n).timeout : 0;
    return std::min(own > 0 ? own : st.globalTimeout > 0 ? st.globalTimeout : kDefaultMessagingTimeout,
                    ax::RequestDeadline::left());
  }

  static double latencyOf(const State& st, NodeIndex n) {
    const SimNode& node = at(st, n);
    // The node's own latency wins, even a zero one, then its application's, then the desktop's
    // default.
    if (node.latency) return *node.latency;
    const NodeIndex app = st.appOf(n);
    if (app != kNone && at(st, app).latency) return *at(st, app).latency;
    return st.defaultLatency;
  }

  // Shared by attribute reads and sets and by parameterized queries; `setError` keeps at most one
  // entry per attribute.
  static std::optional<ax::Error> injected(const SimNode& node, const Asked& name) {
    for (const auto& [k, e] : node.errors) {
      if (k == name) return e;
    }
    return std::nullopt;
  }

  ax::Element handle(NodeIndex n) const { return SimElement::make(st_, n); }

  // Order of precedence: invalid, injected error, element-valued entry, stored value, then a value
  // derived from the tree.
  ax::Result<ax::Value> read(State& st, ax::Attribute name) const {
    SimNode& node = at(st, n_);
    if (node.invalid) return ax::Error::invalidElement;
    if (auto e = injected(node, name)) return *e;
    for (const auto& [k, refs] : node.elementAttrs) {
      if (k != name) continue;
      // A single-element entry answers with its first index.
      if (!refs.list) return ax::Value(handle(refs.nodes.front()));
      ax::ElementList list;
      list.reserve(refs.nodes.size());
      for (NodeIndex r : refs.nodes) list.push_back(handle(r));
      return ax::Value(std::move(list));
    }
    if (const ax::Value* v = stored(node, name)) {
      // A stored error value is answered as that error, not as a value.
      if (const auto* e = v->as<ax::Error>()) return *e;
      return *v;
    }
    return derived(st, node, name);
  }

  ax::Result<ax::Value> derived(State& st, const SimNode& node, ax::Attribute name) const {
    const bool isApp = node.kind == SimNode::Kind::application;
    // Both come from the node's children, so an application's windows and children are always the
    // same list.
    if (name == ax::attr::children || (isApp && name == ax::attr::windows)) {
      ax::ElementList list;
      list.reserve(node.children.size());
      for (NodeIndex c : node.children) list.push_back(handle(c));
      return ax::Value(std::move(list));
    }
    if (name == ax::attr::parent) {
      if (node.parent == kNone) return ax::Error::noValue;
      return ax::Value(handle(node.parent));
    }
    if (name == ax::attr::position || name == ax::attr::size) {
      // Uses the reported frame, so an element's position follows its window's scroll.
      const auto f = st.reportedFrame(n_);
      if (!f) return ax::Error::noValue;
      if (name == ax::attr::position) return ax::Value(ax::Point{f->x, f->y});
      return ax::Value(ax::Size{f->width, f->height});
    }
    if (name == ax::attr::window) {
      const NodeIndex w = st.windowOf(n_);
      if (w == kNone) return ax::Error::noValue;
      return ax::Value(handle(w));
    }
    if (isApp &&
        (name == ax::attr::focusedWindow || name == ax::attr::mainWindow || name == ax::attr::focusedUIElement)) {
      const NodeIndex target = name == ax::attr::focusedWindow ? node.focusedWindow
                               : name == ax::attr::mainWindow  ? node.mainWindow
                                                               : node.focusedElement;
      // Pointing at a removed element counts as having no value.
      if (target == kNone || at(st, target).invalid) return ax::Error::noValue;
      return ax::Value(handle(target));
    }
    if (node.kind == SimNode::Kind::systemWide && name == ax::attr::focusedApplication) {
      for (NodeIndex a : st.apps) {
        // The system-wide element's focused application is the one whose pid is frontmost; with
        // none frontmost it has no value.
        if (st.frontmost && at(st, a).pid == *st.frontmost) return ax::Value(handle(a));
      }
      return ax::Error::noValue;
    }
    if (node.hasText) {
      if (name == ax::attr::value && node.textIsValue) return ax::Value(node.textUtf8);
      // Counts UTF-16 code units, as the selection range does.
      if (name == ax::attr::numberOfCharacters) return ax::Value(static_cast<double>(node.text16.size()));
      if (name == ax::attr::selectedTextRange && node.selection) return ax::Value(*node.selection);
      if (name == ax::attr::selectedText && node.selection) {
        const auto size = static_cast<std::int64_t>(node.text16.size());
        // The selection is clamped to the text: text of 5 units with location 3 and length 10
        // gives from 3 and length 2, the last two units.
        const std::int64_t from = std::clamp<std::int64_t>(node.selection->location, 0, size);
        const std::int64_t len = std::clamp<std::int64_t>(node.selection->length, 0, size - from);
        return ax::Value(utf8(std::u16string_view(node.text16).substr(static_cast<std::size_t>(from),
                                                                      static_cast<std::size_t>(len))));
      }
    }
    // An element without text may still report a stored selection.
    if (name == ax::attr::selectedTextRange && node.selection) return ax::Value(*node.selection);
    return ax::Error::noValue;
  }

  ax::Result<ax::Value> parameterized(State& st, ax::Query name, const ax::Value& param) const {
    SimNode& node = at(st, n_);
    if (auto e = injected(node, name)) return *e;
    // A simulated text holds its words only: no child stands in it.
    if (!node.hasText || name == ax::query::elementForIndex) return ax::Error::unsupported;
    const auto size = static_cast<std::int64_t>(node.text16.size());
    // Layout-based queries need a frame, and take the scrolled one.
    if (name == ax::query::rangeForPosition || name == ax::query::lineForIndex || name == ax::query::boundsForRange) {
      const auto frame = st.reportedFrame(n_);
      if (!frame) return ax::Error::noValue;
      const TextLayout layout(node.text16, *frame, st.metrics);
      if (name == ax::query::rangeForPosition) {
        const auto* p = param.as<ax::Point>();
        if (!p) return ax::Error::illegalArgument;
        return ax::Value(layout.rangeForPosition(*p));
      }
      if (name == ax::query::lineForIndex) {
        const auto* i = param.as<double>();
        if (!i || !std::isfinite(*i)) return ax::Error::illegalArgument;
        // Clamping before the cast keeps it within the range of int64, and turns any value below
        // -1 into -1; `lineForIndex` decides what is out of range.
        const auto line = layout.lineForIndex(static_cast<std::int64_t>(std::clamp(*i, -1.0, 9e15)));
        if (!line) return ax::Error::illegalArgument;
        return ax::Value(*line);
      }
      const auto* r = param.as<ax::Range>();
      if (!r) return ax::Error::illegalArgument;
      const auto bounds = layout.boundsForRange(*r);
      if (!bounds) return ax::Error::illegalArgument;
      return ax::Value(*bounds);
    }
    const auto* r = param.as<ax::Range>();
    // Compares the length with `size - location`, so adding the two can never overflow: text of 10
    // with range {8, 3} is refused because 3 > 2.
    if (!r || r->location < 0 || r->length < 0 || r->location > size || r->length > size - r->location) {
      return ax::Error::illegalArgument;
    }
    std::string s = utf8(std::u16string_view(node.text16).substr(static_cast<std::size_t>(r->location),
                                                                  static_cast<std::size_t>(r->length)));
    // Any other query that reaches here answers with the plain substring.
    if (name == ax::query::attributedStringForRange) return ax::Value(ax::AttributedText{std::move(s)});
    return ax::Value(std::move(s));
  }

  // The deepest element of the window under the point; among equals the one listed last (drawn on
  // top). Elements without a frame are searched through; a framed element that misses the point
  // hides its subtree.
  static NodeIndex hitTest(const State& st, NodeIndex window, ax::Point p) {
    NodeIndex best = kNone;
    std::size_t bestDepth = 0;
    // Depth-first search on an explicit stack, with the window at depth 0.
    std::vector<std::pair<NodeIndex, std::size_t>> stack{{window, 0}};
    while (!stack.empty()) {
      const auto [n, depth] = stack.back();
      stack.pop_back();
      const SimNode& node = at(st, n);
      // A removed element hides its whole subtree from the search.
      if (node.invalid) continue;
      const auto f = st.reportedFrame(n);
      // An unframed node is never a candidate itself, but its children are still searched.
      if (f) {
        if (!f->contains(p)) continue;
        if (best == kNone || depth >= bestDepth) {
          best = n;
          bestDepth = depth;
        }
      }
      for (NodeIndex c : node.children) stack.emplace_back(c, depth + 1);
    }
    return best;
  }

  void scrollToVisible(State& st, NodeIndex window) const {
    // Works in the unscrolled frames: the target's top on screen is its frame's y minus the
    // current scroll.
    const auto& win = at(st, window);
    const auto target = at(st, n_).frame;
    if (!win.frame || !target) return;
    double& y = at(st, window).scrollY;
    const double top = target->y - y;
    const double bottom = top + target->height;
    // Example: window at y 100, height 400; target at y 900, height 50; scroll 0. Its bottom at
    // 950 lies below 500, so the scroll becomes 450, which brings the target's bottom to the
    // window's bottom. A target taller than the window is instead aligned at the window's top.
    if (top < win.frame->y || target->height > win.frame->height) {
      y = std::max(0.0, target->y - win.frame->y);
    } else if (bottom > win.frame->y + win.frame->height) {
      y = std::max(0.0, target->y + target->height - (win.frame->y + win.frame->height));
    }
  }

  void fireWalkScripts(State& st) const {
    const int walks = at(st, n_).walks;
    for (Script& s : st.scripts) {
      // `walks > s.count`, so a script with count 2 fires on the third walk.
      if (!s.done && s.kind == Script::Kind::walks && (s.target == kNone || s.target == n_) && walks > s.count) {
        fire(st, s);
      }
    }
  }

 private:
  std::shared_ptr<State> st_;
  NodeIndex n_;
};

}  // namespace

// ---- State ----

NodeIndex State::lookup(std::string_view ref) const {
  auto it = refs.find(std::string(ref));
  // The error names the scene's origin, so a bad ref can be traced to its file.
  if (it == refs.end()) throw SceneError(origin + ": no element has ref \"" + std::string(ref) + "\"");
  return it->second;
}

NodeIndex State::appOf(NodeIndex n) const {
  while (n != kNone && at(*this, n).kind != SimNode::Kind::application) n = at(*this, n).parent;
  return n;
}

bool State::isWindow(NodeIndex n) const {
  // A window is a plain element whose parent is an application.
  const SimNode& node = at(*this, n);
  return node.kind == SimNode::Kind::element && node.parent != kNone &&
         at(*this, node.parent).kind == SimNode::Kind::application;
}

NodeIndex State::windowOf(NodeIndex n) const {
  while (n != kNone && !isWindow(n)) n = at(*this, n).parent;
  return n;
}

std::optional<ax::Rect> State::reportedFrame(NodeIndex n) const {
  auto f = at(*this, n).frame;
  if (!f) return f;
  const NodeIndex w = windowOf(n);
  // Only elements inside a window move with its scroll; the window's own frame stays put. A frame
  // at y 900 with scroll 450 reports y 450.
  if (w != kNone && w != n) f->y -= at(*this, w).scrollY;
  return f;
}

void State::detach(NodeIndex n) {
  // Unlinks the node from its parent's children only; the node's own parent field and subtree are
  // left as they are.
  const NodeIndex p = at(*this, n).parent;
  if (p != kNone) std::erase(at(*this, p).children, n);
}

void State::announceFrontmost() {
  if (frontmost == announcedFront) return;
  // Updated even when nobody hears, so a later call with the same frontmost stays silent.
  announcedFront = frontmost;
  if (!frontmost || frontObservers.empty()) return;
  const auto app = std::find_if(apps.begin(), apps.end(), [&](NodeIndex a) { return at(*this, a).pid == *frontmost; });
  if (app == apps.end()) return;
  // Copied by value, so the queued task never reads the State for it.
  const SimApp front = at(*this, *app).app;
  for (const auto& [token, observer] : frontObservers) {
    // Looked up again when it runs: an observer removed meanwhile hears nothing.
    dispatch::main().async([weak = weak_from_this(), token = token, front] {
      std::function<void(const SimApp&)> handler;
      if (auto st = weak.lock()) {
        std::lock_guard lock(st->mutex);
        if (auto it = st->frontObservers.find(token); it != st->frontObservers.end()) handler = it->second;
      }
      // Called after the lock is released, so a handler may call back into the desktop.
      if (handler) handler(front);
    });
  }
}

// ---- SimDesktop ----

SimDesktop::SimDesktop(std::shared_ptr<State> state) : state_(std::move(state)) {}
SimDesktop::~SimDesktop() = default;

std::shared_ptr<SimDesktop> SimDesktop::fromJson(const json::Json& scene, const std::string& origin) {
  auto st = std::make_shared<State>();
  st->origin = origin;
  SimNode system;
  system.kind = SimNode::Kind::systemWide;
  system.attrs.emplace_back(ax::attr::role, ax::Value(Role::systemWide));
  // The system-wide node is always index 0, which `systemWide` relies on.
  st->nodes.push_back(std::move(system));
  loadScene(*st, scene);
  // Taking the loaded frontmost as already announced keeps loading from telling observers.
  st->announcedFront = st->frontmost;
  return std::shared_ptr<SimDesktop>(new SimDesktop(std::move(st)));
}

std::shared_ptr<SimDesktop> SimDesktop::load(const std::filesystem::path& file) {
  const auto text = readFile(file, maxFileBytes);
  if (text.status == FileContents::Status::tooLarge) {
    // Shifting by 20 turns bytes into whole mebibytes, rounding down.
    throw SceneError(file.string() + ": too large (a scene or dump may hold at most " +
                     std::to_string(maxFileBytes >> 20) + " MB)");
  }
  if (!text.ok()) throw SceneError(file.string() + ": cannot be read");
  json::Json scene;
  try {
    scene = json::parse(text.bytes);
  } catch (const json::DecodeError& e) {
    // JSON errors come back as SceneError with the file's name.
    throw SceneError(file.string() + ": not valid JSON: " + e.what());
  }
  return fromJson(scene, file.string());
}

bool SimDesktop::isProcessTrusted(bool prompt) {
  std::lock_guard lock(state_->mutex);
  // Prompts are counted only when one is asked for while not trusted.
  if (prompt && !state_->trusted) ++state_->prompts;
  return state_->trusted;
}

ax::Element SimDesktop::systemWide() { return SimElement::make(state_, 0); }

ax::Element SimDesktop::application(pid_t pid) {
  std::lock_guard lock(state_->mutex);
  for (NodeIndex a : state_->apps) {
    if (at(*state_, a).pid == pid) return SimElement::make(state_, a);
  }
  // An unknown pid yields a handle at kNone, which answers invalidElement to requests.
  return SimElement::make(state_, kNone);
}

std::vector<SimApp> SimDesktop::applications() const {
  std::lock_guard lock(state_->mutex);
  std::vector<SimApp> out;
  for (NodeIndex a : state_->apps) out.push_back(at(*state_, a).app);
  return out;
}

std::optional<SimApp> SimDesktop::frontmost() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->frontmost) return std::nullopt;
  for (NodeIndex a : state_->apps) {
    if (at(*state_, a).pid == *state_->frontmost) return at(*state_, a).app;
  }
  return std::nullopt;
}

void SimDesktop::setFrontmost(std::optional<pid_t> pid) {
  std::lock_guard lock(state_->mutex);
  state_->frontmost = pid;
  // Observers run later on the main dispatch queue, not within this call.
  state_->announceFrontmost();
}

namespace {
SimWindow serverWindow(const SimDesktop::State& st, NodeIndex w) {
  const SimNode& win = at(st, w);
  const SimNode& app = at(st, st.appOf(w));
  SimWindow out{w, app.app.name, app.pid, win.frame, win.alpha, std::nullopt};
  for (const auto& [name, value] : win.attrs) {
    // Only a title stored as a string counts; with several, the last one wins.
    if (const auto* title = value.as<std::string>(); name == ax::attr::title && title) out.title = *title;
  }
  return out;
}
}  // namespace

std::optional<SimWindow> SimDesktop::activeWindow() const {
  std::lock_guard lock(state_->mutex);
  fireTimedScripts(*state_);
  // Inactive when none is set or that window has been removed.
  if (state_->serverActive == kNone || at(*state_, state_->serverActive).invalid) return std::nullopt;
  return serverWindow(*state_, state_->serverActive);
}

std::vector<SimWindow> SimDesktop::windows() const {
  std::lock_guard lock(state_->mutex);
  fireTimedScripts(*state_);
  std::vector<NodeIndex> order = state_->apps;
  // The front application's windows lie on top of everyone else's.
  std::stable_partition(order.begin(), order.end(), [&](NodeIndex a) {
    return state_->frontmost && at(*state_, a).pid == *state_->frontmost;
  });
  std::vector<SimWindow> out;
  for (NodeIndex a : order) {
    const SimNode& app = at(*state_, a);
    for (NodeIndex w : app.children) {
      const SimNode& win = at(*state_, w);
      if (win.invalid) continue;
      out.push_back(serverWindow(*state_, w));
    }
  }
  return out;
}

std::uint64_t SimDesktop::addFrontObserver(std::function<void(const SimApp&)> observer) {
  std::lock_guard lock(state_->mutex);
  // One counter for front observers and both watch maps, so a token names one registration across
  // all of them.
  const std::uint64_t token = state_->nextObserver++;
  state_->frontObservers.emplace(token, std::move(observer));
  return token;
}

void SimDesktop::removeFrontObserver(std::uint64_t token) {
  std::lock_guard lock(state_->mutex);
  state_->frontObservers.erase(token);
}

void SimDesktop::setTrusted(bool trusted) {
  std::lock_guard lock(state_->mutex);
  state_->trusted = trusted;
}

int SimDesktop::trustPrompts() const {
  std::lock_guard lock(state_->mutex);
  return state_->prompts;
}

pid_t SimDesktop::ownPid() const {
  std::lock_guard lock(state_->mutex);
  return state_->self.value_or(::getpid());
}

bool SimDesktop::seesEveryWindow() const {
  std::lock_guard lock(state_->mutex);
  return state_->seesEveryWindow;
}

ax::Element SimDesktop::element(std::string_view ref) const {
  std::lock_guard lock(state_->mutex);
  return SimElement::make(state_, state_->lookup(ref));
}

void State::tellChange(const json::Json* changes) const {
  if (!tellsChanges) return;
  // A non-empty batch of only scrolls tells nothing; anything else, or no batch at all, tells
  // every change watch once with an empty Change.
  if (changes && changes->is_array() && !changes->empty() &&
      std::all_of(changes->begin(), changes->end(), [](const json::Json& c) { return c.contains("scroll"); })) {
    return;
  }
  for (const auto& [token, watch] : changeWatches) watch(ax::Change{});
}

namespace {

// A caret or change watch's registration, gone with its handle.
class SimCaretWatch final : public ax::ChangeWatch {
 public:
  SimCaretWatch(std::weak_ptr<State> state, std::uint64_t token) : state_(std::move(state)), token_(token) {}
  ~SimCaretWatch() override {
    // The weak pointer lets a watch outlive the desktop; its destructor then does nothing.
    if (const auto st = state_.lock()) {
      std::lock_guard lock(st->mutex);
      st->caretWatches.erase(token_);
      // Tokens are unique across both maps, so erasing from each removes just this registration.
      st->changeWatches.erase(token_);
    }
  }
  // Changes are told as they are made; a watch set to lag behind them catches up after its lag, on
  // the dispatch clock, or not within `seconds`.
  bool catchUp(double seconds) override {
    const auto st = state_.lock();
    // Read atomically, without the lock.
    const double lag = st ? st->watchLag.load() : 0;
    if (lag > 0) dispatch::blockFor(std::min(lag, seconds));
    // Lag 0.5 within 2 s blocks 0.5 s and returns true; lag 3 within 2 s blocks 2 s and returns
    // false.
    return lag <= seconds;
  }

 private:
  std::weak_ptr<State> state_;
  std::uint64_t token_;
};

}  // namespace

std::shared_ptr<ax::ChangeWatch> SimDesktop::watchCarets(std::function<void(const ax::Element&)> moved) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t token = state_->nextObserver++;
  state_->caretWatches.emplace(token, std::move(moved));
  return std::make_shared<SimCaretWatch>(state_, token);
}

namespace {

// Stores an attribute; the caller holds the lock.
void storeAttribute(State& st, std::string_view ref, ax::Attribute name, const ax::Value& value) {
  SimNode& node = at(st, st.lookup(ref));
  // Clearing both lists keeps each name in at most one of them.
  std::erase_if(node.attrs, [&](const auto& p) { return p.first == name; });
  std::erase_if(node.elementAttrs, [&](const auto& p) { return p.first == name; });
  // Element values are kept as node indexes, so the model never holds a handle onto itself.
  auto indexOf = [&](const ax::Element& e) -> NodeIndex {
    const auto* impl = dynamic_cast<const SimElement*>(e.impl());
    // Refuses handles from another backend, from another State and at a negative index.
    if (!impl || impl->owner() != &st || impl->index() < 0) {
      throw SceneError(st.origin + ": an element value must come from this desktop");
    }
    return impl->index();
  };
  if (const auto* e = value.as<ax::Element>()) {
    node.elementAttrs.emplace_back(name, ElementRefs{{indexOf(*e)}, false});
  } else if (const auto* list = value.as<ax::ElementList>()) {
    ElementRefs refs{{}, true};
    for (const ax::Element& e : *list) refs.nodes.push_back(indexOf(e));
    node.elementAttrs.emplace_back(name, std::move(refs));
  } else {
    node.attrs.emplace_back(name, value);
  }
}

}  // namespace

std::shared_ptr<ax::ChangeWatch> SimDesktop::watchChanges(pid_t, std::function<void(const ax::Change&)> changed) {
  std::lock_guard lock(state_->mutex);
  // When changes are not told, no watch is handed out.
  if (!state_->tellsChanges) return nullptr;
  const std::uint64_t token = state_->nextObserver++;
  state_->changeWatches.emplace(token, std::move(changed));
  return std::make_shared<SimCaretWatch>(state_, token);
}

// Written atomically without the lock, so a lag can change while watches are catching up.
void SimDesktop::setWatchLag(double seconds) { state_->watchLag = seconds; }

void SimDesktop::tellChanges(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->tellsChanges = on;
}

void SimDesktop::moveCaret(std::string_view ref, int location) {
  std::vector<std::function<void(const ax::Element&)>> watches;
  // Resolved before the lock is taken, since `element` locks the same non-recursive mutex itself.
  const ax::Element moved = element(ref);
  {
    std::lock_guard lock(state_->mutex);
    storeAttribute(*state_, ref, ax::attr::selectedTextRange, ax::Value(ax::Range{location, 0}));
    // Caret watches are copied and called after the lock is released; change watches are called
    // while it is held.
    for (const auto& [token, watch] : state_->caretWatches) watches.push_back(watch);
    if (state_->tellsChanges) {
      for (const auto& [token, watch] : state_->changeWatches) watch(ax::Change{ax::Change::Kind::caret, moved});
    }
  }
  for (const auto& watch : watches) watch(moved);
}

void SimDesktop::tell(std::optional<std::string_view> ref, ax::Change::Kind kind) {
  // The element is looked up before locking, for the same reason as in `moveCaret`.
  const ax::Change change{kind, ref ? element(*ref) : ax::Element()};
  std::lock_guard lock(state_->mutex);
  if (!state_->tellsChanges) return;
  for (const auto& [token, watch] : state_->changeWatches) watch(change);
}

void SimDesktop::setAttribute(std::string_view ref, ax::Attribute name, const ax::Value& value) {
  std::lock_guard lock(state_->mutex);
  storeAttribute(*state_, ref, name, value);
  // Told as a plain change with no batch, so watches always hear it.
  state_->tellChange();
}

void SimDesktop::setAttribute(std::string_view ref, ax::Attribute name, const ax::Value& value,
                              ax::Change::Kind toldAs) {
  {
    std::lock_guard lock(state_->mutex);
    storeAttribute(*state_, ref, name, value);
  }
  // `tell` takes the lock itself, so it runs after the scope above has released it.
  tell(ref, toldAs);
}

void SimDesktop::setError(std::string_view ref, ax::Attribute attribute, ax::Error error) {
  std::lock_guard lock(state_->mutex);
  SimNode& node = at(*state_, state_->lookup(ref));
  std::erase_if(node.errors, [&](const auto& p) { return p.first == Asked(attribute); });
  // Setting success only clears the injected error.
  if (error != ax::Error::success) node.errors.emplace_back(attribute, error);
}

void SimDesktop::setBatchError(std::string_view ref, ax::Error error) {
  std::lock_guard lock(state_->mutex);
  at(*state_, state_->lookup(ref)).batchError = error == ax::Error::success ? std::nullopt : std::optional(error);
}

void SimDesktop::setLatency(std::string_view ref, double seconds) {
  std::lock_guard lock(state_->mutex);
  // Negative latencies are stored as zero.
  at(*state_, state_->lookup(ref)).latency = std::max(0.0, seconds);
}

void SimDesktop::remove(std::string_view ref) {
  // Goes through `apply`, so change watches hear of the removal.
  apply(json::Json::array({json::Json{{"remove", std::string(ref)}}}));
}

void SimDesktop::apply(const json::Json& changes) {
  std::lock_guard lock(state_->mutex);
  applyChanges(*state_, changes, "changes");
  state_->tellChange(&changes);
}

void SimDesktop::addScript(const json::Json& entry) {
  std::lock_guard lock(state_->mutex);
  // Appended only; it fires later, when its trigger comes.
  state_->scripts.push_back(parseScript(*state_, entry, "script"));
}

void SimDesktop::scroll(std::string_view windowRef, double dy) {
  // A batch of only a scroll, so `tellChange` stays silent.
  apply(json::Json::array({json::Json{{"scroll", std::string(windowRef)}, {"dy", dy}}}));
}

void SimDesktop::postKeyChord(pid_t pid, int keyCode, std::vector<std::string> flags) {
  std::lock_guard lock(state_->mutex);
  // Sorted before logging and matching, so the log does not depend on the order callers gave.
  std::sort(flags.begin(), flags.end());
  state_->chords.push_back({pid, keyCode, flags});
  for (Script& s : state_->scripts) {
    if (s.done || s.kind != Script::Kind::keyChord) continue;
    // A pid of 0, a negative key code or an empty flag list in the script matches any chord.
    if ((s.chord.pid != 0 && s.chord.pid != pid) || (s.chord.keyCode >= 0 && s.chord.keyCode != keyCode) ||
        (!s.chord.flags.empty() && s.chord.flags != flags)) {
      continue;
    }
    // Counts matching chords: a script with count 2 fires on the second.
    if (++s.seen >= s.count) fire(*state_, s);
  }
}

std::vector<KeyChord> SimDesktop::postedKeyChords() const {
  std::lock_guard lock(state_->mutex);
  return state_->chords;
}

std::vector<std::string> SimDesktop::modifiers() const {
  std::lock_guard lock(state_->mutex);
  // Timed scripts fire first, so the answer includes their changes.
  fireTimedScripts(*state_);
  return state_->modifiers;
}

void SimDesktop::setModifiers(std::vector<std::string> keys) {
  std::lock_guard lock(state_->mutex);
  // Kept sorted, as the posted chords' flags are.
  std::sort(keys.begin(), keys.end());
  state_->modifiers = std::move(keys);
}

std::size_t SimDesktop::changeWatchCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->changeWatches.size();
}

std::size_t SimDesktop::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

int SimDesktop::walkCount(std::string_view windowRef) const {
  std::lock_guard lock(state_->mutex);
  // `lookup` throws SceneError for an unknown ref.
  return at(*state_, state_->lookup(windowRef)).walks;
}

double SimDesktop::scrollOffset(std::string_view windowRef) const {
  std::lock_guard lock(state_->mutex);
  return at(*state_, state_->lookup(windowRef)).scrollY;
}

double SimDesktop::messagingTimeout() const {
  std::lock_guard lock(state_->mutex);
  return state_->globalTimeout;
}

std::vector<std::string> SimDesktop::performedActions() const {
  std::lock_guard lock(state_->mutex);
  return state_->actionsLog;
}

}  // namespace orvak::sim
