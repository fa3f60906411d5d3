#include "platform/linux/atspi_bus.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "core/page/tree_rules.h"
#include "platform/ax_deadline.h"
#include "platform/linux/proc_apps.h"

namespace orvak::atspi {

namespace {

constexpr std::uint64_t kRetryNs = 1'000'000'000;
// The bus itself answers at once unless our end of the connection is clogged.
constexpr int kBusAnswerMs = 1000;
constexpr const char* kA11yBus = "org.a11y.Bus";
constexpr const char* kA11yBusPath = "/org/a11y/bus";
constexpr const char* kStatus = "org.a11y.Status";
constexpr const char* kDisconnected = "org.freedesktop.DBus.Error.Disconnected";
// A bridge answers where its socket is at once; a program slower than this is asked through the bus.
constexpr double kOfferSeconds = 1.0;

int toMs(double seconds) {
  if (!(seconds > 0)) return 1;
  return static_cast<int>(std::min(seconds * 1000.0, 24.0 * 3600 * 1000));
}

}  // namespace

ax::Error errorOf(const dbus::Reply& reply) {
  if (reply.ok()) return ax::Error::success;
  const std::string_view name = reply.errorName;
  // Disconnected is our own end: the request was never sent, or our connection went under it (a
  // reply over the bound, a bus too slow to answer its ping). The program may be there and well,
  // so it is asked again later, never taken for a program or window that is gone.
  if (name == "org.freedesktop.DBus.Error.NoReply" || name == "org.freedesktop.DBus.Error.Timeout" ||
      name == "org.freedesktop.DBus.Error.TimedOut" || name == kDisconnected) {
    return ax::Error::cannotComplete;
  }
  // The program or the object is gone.
  if (name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      name == "org.freedesktop.DBus.Error.NameHasNoOwner") {
    return ax::Error::invalidElement;
  }
  if (name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownInterface" ||
      name == "org.freedesktop.DBus.Error.UnknownProperty" || name == "org.freedesktop.DBus.Error.NotSupported" ||
      name == "org.freedesktop.DBus.Error.InvalidArgs") {
    return ax::Error::unsupported;
  }
  return ax::Error::failure;
}

std::uint64_t stateBits(const dbus::Value& v) {
  const auto* l = v.list();
  if (!l) return 0;
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < l->size() && i < 2; ++i) {
    bits |= static_cast<std::uint64_t>((*l)[i].integer().value_or(0) & 0xFFFFFFFF) << (32 * i);
  }
  return bits;
}

std::optional<std::string> accessibilityBusAddress(dbus::DBusClient& session, std::string* failure) {
  const auto reply = session.call({kA11yBus, kA11yBusPath, kA11yBus, "GetAddress", {}, {}}, 3000);
  const auto* address = reply.first().text();
  if (!reply.ok() || !address || address->empty()) {
    const std::string line = "Accessibility: no accessibility bus (" + reply.errorName + ")";
    if (failure) {
      *failure = line;
    } else {
      Log::write(line);
    }
    return std::nullopt;
  }
  return *address;
}

void AtspiBus::sayFailure(const std::string& line) {
  // Under mutex_.
  if (line == lastFailure_) return;
  lastFailure_ = line;
  Log::write(line);
}

std::shared_ptr<dbus::DBusClient> AtspiBus::sessionBus() {
  // Under mutex_.
  if (!session_) {
    try {
      session_ = dbus::DBusClient::session();
    } catch (const dbus::DBusFailure& e) {
      sayFailure("Accessibility: " + std::string(e.what()));
    }
  }
  return session_;
}

std::shared_ptr<dbus::DBusClient> AtspiBus::client() {
  std::lock_guard lock(mutex_);
  if (client_) checkConnection();
  if (client_) return client_;
  const std::uint64_t now = dispatch::monotonicNanos();
  if (attempted_ && now - lastAttemptNs_ < kRetryNs) return nullptr;
  attempted_ = true;
  lastAttemptNs_ = now;
  std::string address = address_;
  if (address.empty()) {
    const auto session = sessionBus();
    if (!session) return nullptr;
    std::string failure;
    const auto given = accessibilityBusAddress(*session, &failure);
    if (!given) {
      sayFailure(failure);
      return nullptr;
    }
    address = *given;
  }
  try {
    client_ = dbus::DBusClient::connect(address);
    client_->refuseMessagesOver(kMaxReplyBytes);
    connectedAddress_ = address;
    lastFailure_.clear();
  } catch (const dbus::DBusFailure& e) {
    sayFailure("Accessibility: " + std::string(e.what()));
  }
  return client_;
}

std::optional<std::string> AtspiBus::address() {
  if (!client()) return std::nullopt;
  std::lock_guard lock(mutex_);
  return connectedAddress_;
}

void AtspiBus::checkConnection() {
  // Under mutex_.
  if (!client_->connected()) {
    Log::write("Accessibility: the connection to the accessibility bus closed (the bus went, or a reply was over " +
               std::to_string(kMaxReplyBytes >> 20) + " MB); connecting again");
    dropConnection();
    return;
  }
  if (client_->abandoned() == 0) return;
  // Replies nobody waits for any more are still on their way, in any number: read what came and
  // see whether the connection still gets an answer from the bus itself behind the rest.
  client_->drain();
  const auto reply = client_->call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Peer",
                                    "Ping", {}, {}},
                                   kBusAnswerMs);
  if (reply.ok()) {
    client_->forgiveAbandoned();
    return;
  }
  Log::write("Accessibility: the accessibility bus did not answer within " + std::to_string(kBusAnswerMs) + " ms (" +
             reply.errorName + "); connecting again");
  dropConnection();
}

void AtspiBus::dropConnection() {
  // Under mutex_. Requests still out on the old connection fail as disconnected when it goes.
  client_.reset();
  attempted_ = false;
}

std::shared_ptr<dbus::DBusClient> AtspiBus::directTo(const std::string& bus) {
  std::lock_guard lock(mutex_);
  const auto it = direct_.find(bus);
  if (it == direct_.end() || !it->second) return nullptr;
  auto& c = it->second;
  if (!c->connected()) {
    // The program ended, or let the connection go: whatever is left of it answers on the bus.
    Log::write("Accessibility: the own connection of " + bus + " closed; asking it through the bus");
    c.reset();
    return nullptr;
  }
  if (c->abandoned() > 0) {
    // Replies nobody waits for any more would wait in the queue every later reply is searched in.
    c->drain();
    c->forgiveAbandoned();
  }
  return c;
}

bool AtspiBus::direct(const std::string& bus) { return directTo(bus) != nullptr; }

dbus::PendingReply AtspiBus::send(const dbus::Call& call, double timeout) {
  auto c = directTo(call.bus);
  if (c) {
    directRequests_.fetch_add(1);
  } else {
    c = client();
  }
  if (!c) return {};
  requests_.fetch_add(1);
  {
    // "org.a11y.atspi.Text" counts as "Text", "org.freedesktop.DBus.Properties" as "Properties".
    const std::string_view interface = call.interface;
    const auto dot = interface.rfind('.');
    std::string key(dot == std::string_view::npos ? interface : interface.substr(dot + 1));
    key += '.';
    key += call.method;
    std::lock_guard lock(countsMutex_);
    ++requestsByMethod_[key];
  }
  return c->send(call, toMs(effectiveTimeout(timeout)));
}

void AtspiBus::connectDirectly(const std::string& bus, const std::string& toolkit, double timeout) {
  {
    std::lock_guard lock(mutex_);
    if (!direct_.emplace(bus, nullptr).second) return;
    // The connections of programs that ended since closed with them: let them go.
    std::erase_if(direct_, [](auto& entry) {
      if (!entry.second) return false;
      entry.second->drain();
      return !entry.second->connected();
    });
  }
  // Every request a walk makes passes the bus's daemon twice, and under load the walk waits for
  // it as much as for the program: the bridge answers the same requests on a socket of its own.
  const double wait = std::min(effectiveTimeout(timeout), kOfferSeconds);
  const auto offered = call({bus, kRootPath, kApplication, "GetApplicationBusAddress", {}, {}}, wait);
  const auto* address = offered.first().text();
  std::string why;
  if (!offered.ok()) {
    why = "no address: " + offered.errorName;
  } else if (!address || address->empty()) {
    why = "it offers none";
  } else {
    try {
      auto peer = dbus::DBusClient::peer(*address);
      peer->refuseMessagesOver(kMaxReplyBytes);
      // A socket the program's sandbox keeps to itself, or one that refuses us, fails here rather
      // than under the walk's first requests.
      const auto check =
          peer->call({bus, kRootPath, kProperties, "Get", {kApplication, "ToolkitName"}, {}}, toMs(wait));
      const auto* name = check.first().text();
      if (check.ok() && name && *name == toolkit) {
        Log::write("Accessibility: " + toolkit + " program " + bus + " asked over its own socket");
        std::lock_guard lock(mutex_);
        direct_[bus] = std::move(peer);
        return;
      }
      why = "no answer there: " + (check.ok() ? std::string("another toolkit") : check.errorName);
    } catch (const dbus::DBusFailure& e) {
      why = e.what();
    }
  }
  Log::write("Accessibility: " + toolkit + " program " + bus + " asked through the bus (" + why + ")");
}

std::map<std::string, std::uint64_t> AtspiBus::requestsByMethod() const {
  std::lock_guard lock(countsMutex_);
  return requestsByMethod_;
}

void AtspiBus::setDefaultTimeout(double seconds) { defaultTimeout_.store(seconds > 0 ? seconds : 0); }

double AtspiBus::effectiveTimeout(double own) const {
  const double process = defaultTimeout_.load();
  const double timeout = own > 0 ? own : process > 0 ? process : kDefaultTimeout;
  return std::min(timeout, ax::RequestDeadline::left());
}

std::optional<pid_t> AtspiBus::pidOf(const std::string& bus, double timeout) { return pidsOf({bus}, timeout).front(); }

std::vector<std::optional<pid_t>> AtspiBus::pidsOf(const std::vector<std::string>& names, double timeout) {
  std::vector<std::pair<std::size_t, dbus::PendingReply>> asked;
  std::vector<std::optional<pid_t>> out(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    {
      std::lock_guard lock(mutex_);
      if (const auto it = pids_.find(names[i]); it != pids_.end()) {
        out[i] = it->second;
        continue;
      }
    }
    asked.emplace_back(i, send({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                "GetConnectionUnixProcessID", {names[i]}, {}},
                               timeout));
  }
  for (auto& [i, pending] : asked) {
    const auto reply = pending.wait();
    const auto pid = reply.first().integer();
    if (!reply.ok() || !pid || *pid <= 0) continue;
    out[i] = static_cast<pid_t>(*pid);
    std::lock_guard lock(mutex_);
    pids_[names[i]] = static_cast<pid_t>(*pid);
  }
  return out;
}

std::vector<AtspiBus::Connection> AtspiBus::connectionsOf(pid_t pid, double timeout) {
  constexpr const char* kDBus = "org.freedesktop.DBus";
  constexpr const char* kDBusPath = "/org/freedesktop/DBus";
  const auto listed = call({kDBus, kDBusPath, kDBus, "ListNames", {}, {}}, timeout);
  std::vector<std::string> uniques;
  std::vector<std::string> known;
  if (const auto* list = listed.first().list()) {
    for (const auto& v : *list) {
      const auto* name = v.text();
      if (name == nullptr || *name == kDBus) continue;
      (name->starts_with(':') ? uniques : known).push_back(*name);
    }
  }
  const auto pids = pidsOf(uniques, timeout);
  std::vector<Connection> out;
  for (std::size_t i = 0; i < uniques.size(); ++i) {
    if (pids[i] && (*pids[i] == pid || x11::startedBy(*pids[i], pid))) out.push_back({uniques[i], {}});
  }
  if (out.empty()) return out;
  std::vector<dbus::PendingReply> owners;
  owners.reserve(known.size());
  for (const auto& name : known) owners.push_back(send({kDBus, kDBusPath, kDBus, "GetNameOwner", {name}, {}}, timeout));
  for (std::size_t i = 0; i < known.size(); ++i) {
    const auto reply = owners[i].wait();
    const auto* owner = reply.first().text();
    if (!reply.ok() || owner == nullptr) continue;
    for (auto& connection : out) {
      if (connection.unique == *owner) connection.owned.push_back(known[i]);
    }
  }
  return out;
}

std::string AtspiBus::toolkitOf(const std::string& bus, double timeout) {
  {
    std::lock_guard lock(mutex_);
    if (const auto it = toolkits_.find(bus); it != toolkits_.end()) return it->second;
  }
  const auto reply = call({bus, kRootPath, kProperties, "Get", {kApplication, "ToolkitName"}, {}}, timeout);
  const auto* name = reply.first().text();
  const std::string toolkit = reply.ok() && name ? *name : std::string();
  // A program that did not answer in time, or a connection that went, tells nothing for good.
  if (errorOf(reply) == ax::Error::cannotComplete) return toolkit;
  {
    std::lock_guard lock(mutex_);
    toolkits_[bus] = toolkit;
  }
  if (bridgeRulesOf(toolkit).offersOwnConnection) connectDirectly(bus, toolkit, timeout);
  return toolkit;
}

std::vector<dbus::ObjectRef> AtspiBus::applications(double timeout) {
  const auto reply = call({kRegistry, kRootPath, kAccessible, "GetChildren", {}, {}}, timeout);
  std::vector<dbus::ObjectRef> apps;
  if (const auto* list = reply.first().list()) {
    for (const auto& v : *list) {
      if (const auto* o = v.object(); o && o->path != kNullPath) apps.push_back(*o);
    }
  }
  return apps;
}

std::optional<bool> AtspiBus::accessibilityEnabled() {
  std::shared_ptr<dbus::DBusClient> session;
  {
    std::lock_guard lock(mutex_);
    session = sessionBus();
  }
  if (!session) return std::nullopt;
  const auto reply = session->call({kA11yBus, kA11yBusPath, kProperties, "Get", {kStatus, "IsEnabled"}, {}}, 3000);
  if (!reply.ok()) return std::nullopt;
  return reply.first().boolean();
}

bool AtspiBus::enableAccessibility() {
  std::shared_ptr<dbus::DBusClient> session;
  {
    std::lock_guard lock(mutex_);
    session = sessionBus();
  }
  if (!session) return false;
  const auto reply =
      session->call({kA11yBus, kA11yBusPath, kProperties, "Set", {kStatus, "IsEnabled"}, true}, 3000);
  if (!reply.ok()) Log::write("Accessibility: cannot switch accessibility on (" + reply.errorName + ")");
  return reply.ok();
}

}  // namespace orvak::atspi
