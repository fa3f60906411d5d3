// The connection to the desktop's accessibility bus, shared by every element of the AT-SPI
// backend: where requests go, how long they may take, and what their failures mean.
//
// Requests are plain D-Bus calls sent without waiting, so a caller can have several in flight
// and collect the replies afterwards (one round trip for all). libdbus is used with its thread
// support, so any queue may make requests at the same time; nothing here needs a thread of its
// own.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ax.h"
#include "platform/linux/dbus_client.h"

namespace orvak::atspi {

inline constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
inline constexpr const char* kComponent = "org.a11y.atspi.Component";
inline constexpr const char* kText = "org.a11y.atspi.Text";
inline constexpr const char* kHypertext = "org.a11y.atspi.Hypertext";
inline constexpr const char* kHyperlink = "org.a11y.atspi.Hyperlink";
inline constexpr const char* kDocument = "org.a11y.atspi.Document";
inline constexpr const char* kCollection = "org.a11y.atspi.Collection";
inline constexpr const char* kAction = "org.a11y.atspi.Action";
inline constexpr const char* kValueInterface = "org.a11y.atspi.Value";
inline constexpr const char* kTable = "org.a11y.atspi.Table";
inline constexpr const char* kApplication = "org.a11y.atspi.Application";
inline constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
inline constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
inline constexpr const char* kNullPath = "/org/a11y/atspi/null";
inline constexpr const char* kRegistry = "org.a11y.atspi.Registry";

// What a failed reply means for the caller: gone elements, time-outs, missing interfaces.
ax::Error errorOf(const dbus::Reply& reply);
// The state set of a GetState reply (two 32-bit words) as one bit mask.
std::uint64_t stateBits(const dbus::Value& states);

// The address of this session's accessibility bus, asked of the session bus; none (with a log
// line, or with `failure` the reason there instead) when the session has none.
std::optional<std::string> accessibilityBusAddress(dbus::DBusClient& session, std::string* failure = nullptr);

class AtspiBus {
 public:
  // The time-out a request gets when neither its element nor the process set one.
  static constexpr double kDefaultTimeout = 6.0;
  // The longest reply taken: a longer one ends the connection as its header arrives, and the
  // next request opens a new one. Far above any answer to the bounded requests we make (a text
  // range of kMaxTextRange code points is at most 8 MB).
  static constexpr long kMaxReplyBytes = 16L << 20;
  // The most code points one text request asks for.
  static constexpr std::int32_t kMaxTextRange = 2 << 20;

  AtspiBus() = default;
  // Talks to the accessibility bus at `address` instead of asking the session for it (a private
  // bus a test set up).
  explicit AtspiBus(std::string address) : address_(std::move(address)) {}
  AtspiBus(const AtspiBus&) = delete;
  AtspiBus& operator=(const AtspiBus&) = delete;

  // The accessibility bus, connecting on first use; none when this session has none (no
  // session bus, no bus launcher). A failed attempt is retried at most once a second. A
  // connection that closed, or that no longer gets an answer from the bus itself behind replies
  // given up on, is replaced by a new one.
  std::shared_ptr<dbus::DBusClient> client();

  // The address of the bus `client()` talks to; none while it cannot be reached.
  std::optional<std::string> address();

  // Sends a call to the accessibility bus, bounded by `timeout` seconds (0: the process-wide
  // time-out). The reply of a call that could not be sent is an error reply.
  dbus::PendingReply send(const dbus::Call& call, double timeout);
  dbus::Reply call(const dbus::Call& c, double timeout) { return send(c, timeout).wait(); }

  // The process-wide time-out; 0 restores the default.
  void setDefaultTimeout(double seconds);
  double effectiveTimeout(double own) const;

  // The process behind a bus name on the accessibility bus (asked once per name).
  std::optional<pid_t> pidOf(const std::string& bus, double timeout);
  // The same of each of `names`, those not asked before all asked at once.
  std::vector<std::optional<pid_t>> pidsOf(const std::vector<std::string>& names, double timeout);
  // A connection to the accessibility bus: its unique name, which its events come from, and the
  // names it owns besides, by which its objects may be named (WebKitGTK's page process names its
  // objects by a name of its own).
  struct Connection {
    std::string unique;
    std::vector<std::string> owned;
  };
  // Every connection of the process `pid` or of one it started: a web engine's page process has
  // its own (WebKitGTK's, behind the proxy of its sandbox), which sends the page's events. What
  // was not asked before (the processes, the names' owners) is asked all at once.
  std::vector<Connection> connectionsOf(pid_t pid, double timeout);
  // The toolkit behind a bus name on the accessibility bus (asked once per name; empty when it
  // does not say). Learning it is also when a program whose bridge offers a connection of its own
  // is connected to: its requests go there from then on (`direct`).
  std::string toolkitOf(const std::string& bus, double timeout);
  // Whether requests to a bus name go over the program's own connection rather than the bus.
  // Their answers then no longer come behind the events the program sent the bus before them.
  bool direct(const std::string& bus);
  // The applications registered with the desktop, as their root objects.
  std::vector<dbus::ObjectRef> applications(double timeout);

  // org.a11y.Status IsEnabled on the session bus: whether programs expose their windows.
  std::optional<bool> accessibilityEnabled();
  bool enableAccessibility();

  // D-Bus calls sent so far, and how many of them went over a program's own connection.
  std::uint64_t requestCount() const { return requests_.load(); }
  std::uint64_t directRequestCount() const { return directRequests_.load(); }
  // The same by what they asked: "Accessible.GetRole", "Properties.GetAll" ...
  std::map<std::string, std::uint64_t> requestsByMethod() const;

 private:
  std::mutex mutex_;
  std::string address_;
  std::string connectedAddress_;  // the bus of client_
  std::shared_ptr<dbus::DBusClient> client_;
  std::shared_ptr<dbus::DBusClient> session_;
  std::uint64_t lastAttemptNs_ = 0;
  bool attempted_ = false;
  std::string lastFailure_;  // the last reason logged; empty once connected
  std::map<std::string, pid_t> pids_;
  std::map<std::string, std::string> toolkits_;
  // Programs' own connections by bus name; none where they are asked through the bus.
  std::map<std::string, std::shared_ptr<dbus::DBusClient>> direct_;
  std::atomic<double> defaultTimeout_{0};
  std::atomic<std::uint64_t> requests_{0};
  std::atomic<std::uint64_t> directRequests_{0};
  mutable std::mutex countsMutex_;
  std::map<std::string, std::uint64_t> requestsByMethod_;

  std::shared_ptr<dbus::DBusClient> sessionBus();
  // Logs why the bus cannot be reached, once for as long as the reason stays the same: the
  // permission poll asks every second.
  void sayFailure(const std::string& line);
  void checkConnection();
  void dropConnection();
  // The program's own connection, when it has one that is still open.
  std::shared_ptr<dbus::DBusClient> directTo(const std::string& bus);
  void connectDirectly(const std::string& bus, const std::string& toolkit, double timeout);
};

}  // namespace orvak::atspi
