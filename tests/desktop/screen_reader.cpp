/*
 * Asks the AT-SPI accessibility bus about a test program's controls, windows, elements and their
 * screen extents, and logs focus and showing signals heard on the bus. controlsOf walks the
 * application's tree depth-first through a stack, keeping showing elements that take focus or have
 * a control role; settledControls repeats that walk every 0.3 s until two walks agree and the
 * caller's check accepts them. SpokenEvents appends each signal to a vector under a mutex from the
 * watch's callback, and the wait methods read only the events added after a given count, asking
 * the bus about each candidate's element.
 */
#include "tests/desktop/screen_reader.h"

#include <atspi/atspi-constants.h>

#include <algorithm>
#include <array>
#include <set>

#include "core/base/dispatch.h"

namespace orvak::test {

namespace {

// Every bus call here waits at most this many seconds.
constexpr double kTimeout = 3;

// Tests the bit at the state's index in the 64-bit state set: a state numbered 3 is held when bit
// 3 (value 8) is set.
bool has(std::uint64_t states, AtspiStateType s) { return (states >> static_cast<unsigned>(s)) & 1u; }

// A reply whose first value is not text, as from a failed call, gives an empty string.
std::string textOf(const dbus::Reply& reply) { return reply.first().text() ? *reply.first().text() : ""; }

std::uint64_t statesOf(atspi::AtspiBus& bus, const dbus::ObjectRef& o) {
  return atspi::stateBits(bus.call({o.bus, o.path, atspi::kAccessible, "GetState", {}, {}}, kTimeout).first());
}

std::string roleOf(atspi::AtspiBus& bus, const dbus::ObjectRef& o) {
  const auto role = bus.call({o.bus, o.path, atspi::kAccessible, "GetRoleName", {}, {}}, kTimeout);
  // "?" stands for a role the element did not answer with text.
  return role.first().text() ? *role.first().text() : "?";
}

std::string property(atspi::AtspiBus& bus, const dbus::ObjectRef& o, const char* name) {
  return textOf(bus.call({o.bus, o.path, atspi::kProperties, "Get", {atspi::kAccessible, name}, {}}, kTimeout));
}

std::vector<dbus::ObjectRef> childrenOf(atspi::AtspiBus& bus, const dbus::ObjectRef& o) {
  std::vector<dbus::ObjectRef> children;
  const auto reply = bus.call({o.bus, o.path, atspi::kAccessible, "GetChildren", {}, {}}, kTimeout);
  if (const auto* list = reply.first().list()) {
    for (const auto& child : *list) {
      // Children with the null path are left out, so they never enter a walk.
      if (const auto* ref = child.object(); ref && ref->path != atspi::kNullPath) children.push_back(*ref);
    }
  }
  return children;
}

// The first application whose bus connection belongs to `pid`; none when no application matches.
std::optional<dbus::ObjectRef> applicationOf(atspi::AtspiBus& bus, pid_t pid) {
  for (const auto& app : bus.applications(kTimeout)) {
    if (bus.pidOf(app.bus, kTimeout) == pid) return app;
  }
  return std::nullopt;
}

// The roles of controls: these are read out whether or not they take the keyboard's focus (the
// pill's buttons never do).
const std::set<std::string> kControlRoles = {"push button", "check box", "radio button", "page tab",
                                             "toggle button", "combo box", "slider", "spin button", "text",
                                             "entry", "password text", "link", "menu item"};

}  // namespace

std::ostream& operator<<(std::ostream& os, const Stop& s) {
  return os << s.role << " \"" << s.name << "\"" << (s.checked ? " (checked)" : "");
}

std::vector<Control> controlsOf(atspi::AtspiBus& bus, pid_t pid) {
  const auto app = applicationOf(bus, pid);
  if (!app) return {};
  std::vector<Control> controls;
  std::vector<std::pair<dbus::ObjectRef, std::string>> todo{{*app, ""}};
  std::size_t seen = 0;
  // Each pass pops one element; since `seen` is raised before the test, at most 3999 elements are
  // looked at.
  while (!todo.empty() && ++seen < 4000) {
    const auto [o, parent] = todo.back();
    todo.pop_back();
    const auto states = statesOf(bus, o);
    // A hidden element is dropped with its whole subtree, as its children are never pushed; the
    // application itself is always walked, whatever its states.
    if (!has(states, ATSPI_STATE_SHOWING) && o.path != app->path) continue;
    const std::string roleName = roleOf(bus, o);
    // Focusable elements and control roles are both kept, so a button that never takes focus is
    // still listed.
    if (has(states, ATSPI_STATE_FOCUSABLE) || kControlRoles.contains(roleName)) {
      controls.push_back({{roleName, property(bus, o, "Name"), has(states, ATSPI_STATE_CHECKED)},
                          has(states, ATSPI_STATE_FOCUSABLE),
                          o,
                          parent});
    }
    const auto children = childrenOf(bus, o);
    // Reversed onto the stack, so the first child is read first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) todo.push_back({*it, o.path});
  }
  return controls;
}

std::vector<Stop> stopsOf(const std::vector<Control>& controls) {
  std::vector<Stop> stops;
  for (const auto& c : controls) stops.push_back(c.stop);
  return stops;
}

std::vector<Control> settledControls(atspi::AtspiBus& bus, pid_t pid,
                                     const std::function<bool(const std::vector<Control>&)>& ready) {
  std::vector<Stop> last;
  // The wait is bounded at 30 s, counted in monotonic nanoseconds.
  const auto deadline = dispatch::monotonicNanos() + 30'000'000'000ULL;
  while (dispatch::monotonicNanos() < deadline) {
    auto controls = controlsOf(bus, pid);
    auto stops = stopsOf(controls);
    // `last` starts empty and empty stops are refused, so a result needs at least two walks 0.3 s
    // apart that return the same non-empty stops.
    if (!stops.empty() && stops == last && ready(controls)) return controls;
    last = std::move(stops);
    dispatch::blockFor(0.3);
  }
  return {};
}

const Control* find(const std::vector<Control>& controls, const std::string& role, const std::string& name) {
  const auto it = std::find_if(controls.begin(), controls.end(),
                               [&](const Control& c) { return c.stop.role == role && c.stop.name == name; });
  // The first control with both that role and name; nullptr when none has them.
  return it == controls.end() ? nullptr : &*it;
}

bool activate(atspi::AtspiBus& bus, const Control& c) {
  // Action index 0 is the element's first action; true means the call was answered without error,
  // not that anything changed.
  return bus.call({c.ref.bus, c.ref.path, atspi::kAction, "DoAction", {std::int32_t{0}}, {}}, kTimeout).ok();
}

bool grabFocus(atspi::AtspiBus& bus, const Control& c) {
  const auto reply = bus.call({c.ref.bus, c.ref.path, atspi::kComponent, "GrabFocus", {}, {}}, kTimeout);
  // Both a successful reply and a true boolean are needed; a reply with no boolean counts as
  // false.
  return reply.ok() && reply.first().boolean().value_or(false);
}

std::optional<Element> describe(atspi::AtspiBus& bus, const dbus::ObjectRef& ref) {
  const auto role = bus.call({ref.bus, ref.path, atspi::kAccessible, "GetRoleName", {}, {}}, kTimeout);
  // Only a missing role makes the element unknown; a name or description that fails to come back
  // reads as an empty string.
  if (!role.ok() || !role.first().text()) return std::nullopt;
  const auto states = statesOf(bus, ref);
  return Element{*role.first().text(), property(bus, ref, "Name"), property(bus, ref, "Description"),
                 has(states, ATSPI_STATE_CHECKED), has(states, ATSPI_STATE_FOCUSED), has(states, ATSPI_STATE_SHOWING)};
}

std::optional<Extents> extentsOf(atspi::AtspiBus& bus, const dbus::ObjectRef& ref) {
  const auto reply = bus.call(
      {ref.bus, ref.path, atspi::kComponent, "GetExtents", {std::uint32_t{ATSPI_COORD_TYPE_SCREEN}}, {}}, kTimeout);
  const auto* box = reply.first().list();
  // A failed call, a box of other than four values, or a value that is not an integer gives none.
  if (!reply.ok() || box == nullptr || box->size() != 4) return std::nullopt;
  std::array<int, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = (*box)[i].integer();
    if (!n) return std::nullopt;
    v[i] = int(*n);
  }
  // Asked in screen coordinates, the four values come as x, y, width, height.
  return Extents{v[0], v[1], v[2], v[3]};
}

std::vector<Element> windowsOf(atspi::AtspiBus& bus, pid_t pid) {
  std::vector<Element> windows;
  if (const auto app = applicationOf(bus, pid)) {
    for (const auto& child : childrenOf(bus, *app)) {
      // Children that do not answer their role are left out of the windows.
      if (auto e = describe(bus, child)) windows.push_back(std::move(*e));
    }
  }
  return windows;
}

SpokenEvents::SpokenEvents(atspi::AtspiBus& bus) : bus_(bus) {
  const auto address = bus.address();
  // With no bus address no watch is made, so listening() stays false and nothing is ever logged.
  if (!address) return;
  const std::string registry = "/org/a11y/atspi/registry";
  // The match rules take StateChanged signals for the focused and showing states; the
  // RegisterEvent calls tell the registry that a listener wants these events.
  watch_ = dbus::SignalWatch::at(
      *address,
      {"type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'",
       "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='showing'"},
      {{atspi::kRegistry, registry, atspi::kRegistry, "RegisterEvent", {"object:state-changed"}},
       {atspi::kRegistry, registry, atspi::kRegistry, "RegisterEvent", {"focus:"}}},
      [this](const dbus::Signal& s) {
        // Only a state turning on (detail1 of 1) is logged; a focus or showing state going off is
        // dropped.
        if (s.detail1 != 1) return;
        const std::lock_guard lock(mutex_);
        events_.push_back({s.detail == "focused" ? Event::Kind::focused : Event::Kind::shown, {s.sender, s.path},
                           dispatch::monotonicNanos()});
      });
}

std::size_t SpokenEvents::count() {
  const std::lock_guard lock(mutex_);
  return events_.size();
}

std::optional<Element> SpokenEvents::waitFor(std::size_t from, Event::Kind kind,
                                             const std::function<bool(const Element&)>& matches, double seconds) {
  // The deadline is counted from this call, `seconds` after now.
  return waitForSoon(from, dispatch::monotonicNanos(), kind, matches, seconds);
}

std::optional<Element> SpokenEvents::waitForSoon(std::size_t from, std::uint64_t cause, Event::Kind kind,
                                                 const std::function<bool(const Element&)>& matches, double within) {
  std::size_t next = from;
  // A cause at 5,000,000,000 ns with `within` 1.0 gives a deadline of 6,000,000,000 ns.
  const auto deadline = cause + std::uint64_t(within * 1e9);
  // Heard in time, the event's element may still be asked after the deadline.
  const auto inTime = [&](const Event& e) { return e.heardAt <= deadline; };
  // Past the deadline one more look takes what came in before it, then the wait ends.
  for (bool last = false; !last;) {
    // Set before the snapshot, so the final pass still sees every event logged up to the deadline.
    last = dispatch::monotonicNanos() > deadline;
    std::vector<Event> fresh;
    {
      const std::lock_guard lock(mutex_);
      // New events are copied under the lock and described outside it, so the signal callback is
      // not held up by bus calls.
      if (next < events_.size()) fresh.assign(events_.begin() + std::ptrdiff_t(next), events_.end());
      // `next` moves past every event taken, so each event is looked at once.
      next = events_.size();
    }
    for (const auto& e : fresh) {
      if (e.kind != kind || !inTime(e)) continue;
      if (auto element = describe(bus_, e.source); element && matches(*element)) return element;
    }
    // The loop sleeps 50 ms only when nothing new came and this is not the final pass.
    if (fresh.empty() && !last) dispatch::blockFor(0.05);
  }
  return std::nullopt;
}

}  // namespace orvak::test
