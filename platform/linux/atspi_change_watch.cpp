// What tells the capture that an application's tree changed: its event signals on the
// accessibility bus. Toolkits send an event only while some listener registered it with the
// registry, so the watch registers the few it needs on a connection of its own; the registry
// forgets them when that connection closes, and programs stop sending them.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>

#include "platform/linux/atspi_desktop.h"
#include "platform/linux/atspi_element.h"

namespace orvak::atspi {

namespace {

constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";

struct Heard {
  const char* interface;
  const char* member;
  const char* registered;  // the name the registry knows the event by
};

constexpr std::array kEvents = {
    Heard{"org.a11y.atspi.Event.Object", "ChildrenChanged", "object:children-changed"},
    Heard{"org.a11y.atspi.Event.Object", "TextChanged", "object:text-changed"},
    Heard{"org.a11y.atspi.Event.Object", "StateChanged", "object:state-changed"},
    Heard{"org.a11y.atspi.Event.Object", "TextCaretMoved", "object:text-caret-moved"},
    Heard{"org.a11y.atspi.Event.Object", "TextSelectionChanged", "object:text-selection-changed"},
    Heard{"org.a11y.atspi.Event.Document", "LoadComplete", "document:load-complete"},
    Heard{"org.a11y.atspi.Event.Window", "Activate", "window:activate"},
};

// The states whose change a read sees: what shows, what a page still loads, what a toggle opened
// or closed, an element gone. Focus and selection states change with every click and tell nothing
// of the text (the caret's own event does). The toolkits' bridge sends every state change whoever
// registered what (the clients' caches want them), so the bus drops the others by their first
// argument, the state's name, before they wake the watch.
constexpr std::array<std::string_view, 6> kStatesRead = {"showing", "visible", "busy", "expanded", "collapsed",
                                                         "defunct"};

class Watch final : public ax::ChangeWatch {
 public:
  explicit Watch(std::unique_ptr<dbus::SignalWatch> signals, std::unique_ptr<dbus::SignalWatch> switches = nullptr,
                 std::shared_ptr<AtspiBus> bus = nullptr, std::string sender = {},
                 std::vector<std::string> heard = {})
      : signals_(std::move(signals)),
        switches_(std::move(switches)),
        bus_(std::move(bus)),
        sender_(std::move(sender)),
        heard_(std::move(heard)) {}
  bool hears(const ax::Element& element) const override {
    const auto* e = dynamic_cast<const AtspiElement*>(element.impl());
    return e == nullptr || std::find(heard_.begin(), heard_.end(), e->ref().bus) != heard_.end();
  }
  // A program asked over its own connection answered there without waiting for the events it had
  // sent the bus, so only a question that travels the events' way, to the program itself, comes
  // back behind them all.
  bool catchUp(double seconds) override {
    return signals_->catchUp(seconds, bus_ && bus_->direct(sender_) ? sender_ : std::string());
  }

 private:
  std::unique_ptr<dbus::SignalWatch> signals_;
  std::unique_ptr<dbus::SignalWatch> switches_;
  std::shared_ptr<AtspiBus> bus_;
  std::string sender_;
  // Every connection heard (the program's and its processes'), by every name its objects go by.
  std::vector<std::string> heard_;
};

// What kind of change a signal tells, and where: a caret's move or a selection made in a text
// changes nothing a walk holds but that text's caret and selection, asked again when the walk is
// used; a text changed changes only that text, which can be asked again; an element that ended
// changes only what holds it (as a watch first listens, a GTK text editor tells of dozens of
// elements ending that no walk holds, its window unchanged); an element that came into or went out
// of view (a PDF viewer's page as the view scrolls) may have changed nothing but its place; a
// window's activation changes nothing inside it. Any other change is told with its element, so
// that one in another window of the program (a tooltip, a menu) can be told from one in the window
// read.
// `names`: the name each sender's objects go by where it is not the sender's own unique name.
ax::Change changeOf(const std::shared_ptr<AtspiBus>& bus, const dbus::Signal& s,
                    const std::map<std::string, std::string>& names) {
  ax::Change c;
  if (s.member == "Activate") {
    c.kind = ax::Change::Kind::activated;
    return c;
  }
  const auto named = names.find(s.sender);
  const std::string& owner = named == names.end() ? s.sender : named->second;
  if (!owner.empty() && !s.path.empty()) c.source = AtspiElement::object(bus, {owner, s.path});
  if (!c.source) return c;
  if (s.member == "TextCaretMoved" || s.member == "TextSelectionChanged") {
    c.kind = ax::Change::Kind::caret;
  } else if (s.member == "StateChanged" && s.detail == "defunct") {
    c.kind = ax::Change::Kind::gone;
  } else if (s.member == "StateChanged" && s.detail == "showing") {
    c.kind = ax::Change::Kind::showing;
  } else if (s.member == "TextChanged") {
    c.kind = ax::Change::Kind::text;
  }
  return c;
}

}  // namespace

std::shared_ptr<ax::ChangeWatch> AtspiDesktop::watchChanges(pid_t pid, std::function<void(const ax::Change&)> changed) {
  const auto address = bus_->address();
  if (!address) return nullptr;
  const double timeout = bus_->effectiveTimeout(0);
  std::string sender;
  for (const auto& app : bus_->applications(timeout)) {
    if (bus_->pidOf(app.bus, timeout) == pid) sender = app.bus;
  }
  if (sender.empty()) return nullptr;
  // A page shown by a process of the program's own (WebKitGTK's) tells of its changes itself, and
  // names its objects by a name it owns: what it tells is of the objects by that name.
  std::vector<std::string> senders{sender};
  std::vector<std::string> heard{sender};
  std::map<std::string, std::string> names;
  for (const auto& connection : bus_->connectionsOf(pid, timeout)) {
    if (connection.unique == sender) continue;
    senders.push_back(connection.unique);
    heard.push_back(connection.unique);
    heard.insert(heard.end(), connection.owned.begin(), connection.owned.end());
    if (!connection.owned.empty()) names.emplace(connection.unique, connection.owned.front());
  }
  std::vector<std::string> rules;
  std::vector<dbus::SetupCall> setup;
  for (const Heard& e : kEvents) {
    for (const std::string& from : senders) {
      const std::string rule = std::string("type='signal',sender='") + from + "',interface='" + e.interface +
                               "',member='" + e.member + "'";
      if (std::string_view(e.member) == "StateChanged") {
        for (std::string_view state : kStatesRead) rules.push_back(rule + ",arg0='" + std::string(state) + "'");
      } else {
        rules.push_back(rule);
      }
    }
    setup.push_back({kRegistry, kRegistryPath, kRegistry, "RegisterEvent", {e.registered}});
  }
  auto signals = dbus::SignalWatch::at(
      *address, rules, setup,
      [bus = bus_, changed, names = std::move(names)](const dbus::Signal& s) { changed(changeOf(bus, s, names)); });
  if (!signals) return nullptr;
  // A screen reader starting or stopping switches the desktop's reader flag, and a program may then
  // build its tree anew without a word of each element: its old elements answer nothing.
  auto switches = dbus::SignalWatch::session(dbus::accessibilitySwitchRules(), [changed] {
    changed(ax::Change{ax::Change::Kind::switched, {}});
  });
  return std::make_shared<Watch>(std::move(signals), std::move(switches), bus_, sender, std::move(heard));
}

std::shared_ptr<ax::ChangeWatch> AtspiDesktop::watchCarets(std::function<void(const ax::Element&)> moved) {
  const auto address = bus_->address();
  if (!address) return nullptr;
  const Heard& caret = kEvents[3];
  const std::vector<std::string> rules{std::string("type='signal',interface='") + caret.interface + "',member='" +
                                       caret.member + "'"};
  const std::vector<dbus::SetupCall> setup{{kRegistry, kRegistryPath, kRegistry, "RegisterEvent", {caret.registered}}};
  auto signals = dbus::SignalWatch::at(
      *address, rules, setup, [bus = bus_, moved = std::move(moved)](const dbus::Signal& s) {
        // A caret before the text's first character is no place a program reports.
        if (!s.detail1 || *s.detail1 < 0 || s.sender.empty() || s.path.empty()) return;
        moved(AtspiElement::object(bus, {s.sender, s.path}));
      });
  if (!signals) return nullptr;
  return std::make_shared<Watch>(std::move(signals));
}

}  // namespace orvak::atspi
