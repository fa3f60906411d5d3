#include "app/shell/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "core/base/log.h"
#include "platform/linux/proc_apps.h"

namespace orvak::shell {

namespace {

constexpr const char* kObjectPath = "/app/orvak/Orvak";
constexpr const char* kMethod = "Open";
// A first Orvak on a loaded machine may take long to answer from its main loop: the handover waits
// as long as the first keeps answering the bus (the bus library answers a ping from its own
// thread), up to this bound.
constexpr int kForwardTimeoutMs = 120'000;
// How often, and how long for, the first is asked whether it still answers; a stopped or gone
// first answers no ping.
constexpr int kAliveLookMs = 1000;
constexpr int kPingTimeoutMs = 5000;
constexpr int kNotifyTimeoutMs = 1000;

// Bus names use dots; the interface takes the same name.
QString interfaceName(const std::string& service) { return QString::fromStdString(service); }

// A desktop notification (the freedesktop notification service), waited for briefly: the process
// ends right after. Without the service nothing is shown; the caller has said it on stderr too.
void notifyDesktop(const QString& summary, const QString& body) {
  QDBusMessage notify = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
  notify << QString("Orvak") << 0u << QString() << summary << body << QStringList() << QVariantMap() << -1;
  QDBusConnection::sessionBus().call(notify, QDBus::Block, kNotifyTimeoutMs);
}

// Whether the process owning `name` answers a ping of the bus's peer interface.
bool answersPing(QDBusConnection& bus, const QString& name) {
  QDBusMessage ping = QDBusMessage::createMethodCall(name, "/", "org.freedesktop.DBus.Peer", "Ping");
  return bus.call(ping, QDBus::Block, kPingTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Hands `call` over, waiting while the owner of the name keeps answering pings: the reply, or an
// error saying why the wait ended.
QDBusMessage handOver(QDBusConnection& bus, const QDBusMessage& call) {
  QDBusPendingCall pending = bus.asyncCall(call, kForwardTimeoutMs);
  // The unique name the call went to: a ping to the well-known name could reach a later owner.
  const auto owner = bus.interface()->serviceOwner(call.service());
  QEventLoop loop;
  QDBusPendingCallWatcher watcher(pending);
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
  std::optional<QDBusMessage> stopped;
  QTimer look;
  look.setInterval(kAliveLookMs);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (pending.isFinished()) return;
    if (!owner.isValid() || !answersPing(bus, owner.value())) {
      stopped = QDBusMessage::createError(QDBusError::NoReply, "it answers nothing, not even a ping");
      loop.quit();
    }
  });
  look.start();
  if (!pending.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (stopped && !pending.isFinished()) return *stopped;
  pending.waitForFinished();
  return pending.reply();
}

}  // namespace

class SingleInstance::Receiver final : public QDBusVirtualObject {
 public:
  Receiver(QString interface, std::function<void(std::vector<std::string>)> onOpen)
      : interface_(std::move(interface)), onOpen_(std::move(onOpen)) {}

  QString introspect(const QString&) const override {
    return QString("<interface name=\"%1\"><method name=\"%2\"><arg name=\"args\" type=\"as\" direction=\"in\"/>"
                   "</method></interface>")
        .arg(interface_, kMethod);
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != interface_ || message.member() != kMethod || message.signature() != "as") return false;
    std::vector<std::string> args;
    for (const QString& a : message.arguments().front().toStringList()) args.push_back(a.toStdString());
    connection.send(message.createReply());
    onOpen_(std::move(args));
    return true;
  }

 private:
  QString interface_;
  std::function<void(std::vector<std::string>)> onOpen_;
};

SingleInstance::SingleInstance(const std::string& service, const std::vector<std::string>& args,
                               std::function<void(std::vector<std::string>)> onOpen)
    : service_(service) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Log::write("instance: no session bus, running alone");
    return;
  }
  if (takeOver(bus, onOpen)) return;
  if (heldByAnotherProgram(bus)) return;
  QStringList list;
  for (const auto& a : args) list << QString::fromStdString(a);
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromStdString(service), kObjectPath, interfaceName(service), kMethod);
  call << list;
  const QDBusMessage reply = handOver(bus, call);
  if (reply.type() == QDBusMessage::ReplyMessage) {
    role_ = Role::forwarded;
    return;
  }
  const std::string why = reply.errorMessage().toStdString();
  const auto owner = bus.interface()->servicePid(QString::fromStdString(service));
  if (!owner.isValid() && takeOver(bus, onOpen)) {
    Log::write("instance: the running Orvak ended without answering (" + why + "); this one takes over");
    return;
  }
  role_ = Role::refused;
  refuse(owner.isValid() ? std::optional<unsigned>(owner.value()) : std::nullopt, why);
}

bool SingleInstance::takeOver(QDBusConnection& bus, const std::function<void(std::vector<std::string>)>& onOpen) {
  receiver_ = std::make_unique<Receiver>(interfaceName(service_), onOpen);
  bus.registerVirtualObject(kObjectPath, receiver_.get(), QDBusConnection::SingleNode);
  if (bus.registerService(QString::fromStdString(service_))) {
    role_ = Role::first;
    return true;
  }
  bus.unregisterObject(kObjectPath);
  receiver_.reset();
  return false;
}

bool SingleInstance::heldByAnotherProgram(QDBusConnection& bus) {
  const auto owner = bus.interface()->servicePid(QString::fromStdString(service_));
  if (!owner.isValid()) return false;
  const auto theirs = x11::programNameOf(static_cast<pid_t>(owner.value()));
  const auto ours = x11::programNameOf(::getpid());
  if (!theirs || !ours || *theirs == *ours) return false;
  // Our arguments (an activation token, a link) are nothing to hand another program, and its
  // holding the name makes it no Orvak to defer to: this one runs, without the name.
  Log::write("instance: Orvak's name " + service_ + " is held by process " + std::to_string(owner.value()) + " (" +
             *theirs + "), which is not Orvak; running without the name, so a later start may run beside this one");
  role_ = Role::alone;
  return true;
}

// Two instances would both act on the next double tap, one reading the other's window: this one
// ends, and says so where a start from a terminal and one from the desktop are each seen.
void SingleInstance::refuse(std::optional<unsigned> pid, const std::string& why) {
  const std::string who = pid ? "Orvak (process " + std::to_string(*pid) + ")" : "Orvak";
  const std::string message = who + " is already running but did not answer; not starting a second one. " +
                              "Try again once it answers, or end it first.";
  Log::write("instance: the running " + who + " did not answer (" + why + "); not starting a second one");
  std::fprintf(stderr, "orvak: %s\n", message.c_str());
  notifyDesktop("Orvak is already running", QString::fromStdString(message));
}

SingleInstance::~SingleInstance() {
  if (role_ != Role::first) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterObject(kObjectPath);
  bus.unregisterService(QString::fromStdString(service_));
}

}  // namespace orvak::shell
