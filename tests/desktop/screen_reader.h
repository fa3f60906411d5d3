// What a screen reader meets of a program over AT-SPI, for the desktop tests of Orvak's own
// windows: its controls (role, name, state) in the order they are read, the actions a reader
// performs, and the events a reader speaks (the focus moving, a notification showing).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/atspi_bus.h"
#include "platform/linux/dbus_signals.h"

namespace orvak::test {

struct Stop {
  std::string role;
  std::string name;
  bool checked = false;
  bool operator==(const Stop&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Stop& s);

// One element a screen reader would stop at or read as a control.
struct Control {
  Stop stop;
  bool focusable = false;
  dbus::ObjectRef ref;
  std::string parent;  // the path of the element holding it: choices among siblings form a group
};

// Every element on screen that takes the keyboard's focus or has a control's role, in the tree's
// order (the order a screen reader reads them), below the application of `pid`.
std::vector<Control> controlsOf(atspi::AtspiBus& bus, pid_t pid);
std::vector<Stop> stopsOf(const std::vector<Control>& controls);
// The controls once two reads a moment apart agree (a window lays itself out, and registers its
// elements, a moment after it shows) and `ready` accepts them; none after 30 s.
std::vector<Control> settledControls(atspi::AtspiBus& bus, pid_t pid,
                                     const std::function<bool(const std::vector<Control>&)>& ready);
const Control* find(const std::vector<Control>& controls, const std::string& role, const std::string& name);
// The element's first action, as a screen reader's "activate" does it; whether it was answered.
bool activate(atspi::AtspiBus& bus, const Control& c);
// Gives the element the keyboard's focus, as a screen reader's review moves it; whether it did.
bool grabFocus(atspi::AtspiBus& bus, const Control& c);

// An element as a screen reader asks after it when an event names it.
struct Element {
  std::string role;
  std::string name;
  std::string description;
  bool checked = false;
  bool focused = false;
  bool showing = false;
};
std::optional<Element> describe(atspi::AtspiBus& bus, const dbus::ObjectRef& ref);
// Where an element is on the screen, in screen pixels; nothing when it does not say.
struct Extents {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Extents> extentsOf(atspi::AtspiBus& bus, const dbus::ObjectRef& ref);
// The top-level windows of the application of `pid`.
std::vector<Element> windowsOf(atspi::AtspiBus& bus, pid_t pid);

// The events a screen reader speaks, heard from every program on the accessibility bus from the
// moment the log is made: the focus arriving on an element, an element coming to show (a
// notification is spoken so). Make it before the program starts: toolkits send events only for
// what a listener registered, and ask which when they start.
class SpokenEvents {
 public:
  struct Event {
    enum class Kind { focused, shown } kind;
    dbus::ObjectRef source;
    std::uint64_t heardAt = 0;  // monotonic nanoseconds, as the signal came in
  };
  explicit SpokenEvents(atspi::AtspiBus& bus);
  bool listening() const { return watch_ != nullptr; }
  // Waits, bounded, for an event after the `from`-th one (a count taken earlier) whose element
  // `matches`; the element as it was asked right after its event.
  std::optional<Element> waitFor(std::size_t from, Event::Kind kind, const std::function<bool(const Element&)>& matches,
                                 double seconds = 30);
  // As waitFor, for an event heard at most `within` seconds after `cause` (monotonic nanoseconds,
  // taken just before the user's move that should bring it): what a screen reader speaks at once.
  // The element is asked after, however long its program takes to answer.
  std::optional<Element> waitForSoon(std::size_t from, std::uint64_t cause, Event::Kind kind,
                                     const std::function<bool(const Element&)>& matches, double within = 1.0);
  std::size_t count();

 private:
  atspi::AtspiBus& bus_;
  std::mutex mutex_;
  std::vector<Event> events_;
  std::unique_ptr<dbus::SignalWatch> watch_;
};

}  // namespace orvak::test
