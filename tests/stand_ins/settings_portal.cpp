/*
 * Answers the settings portal's Read, ReadOne and ReadAll calls on the session bus from a map of
 * (namespace, key) pairs. The answers come from a virtual object registered at kPath on a
 * connection of its own. The object takes calls on a worker thread, while the test changes
 * settings through set() on its own thread, so both sides share the map under a mutex.
 * SettingsPortal::set updates the map first and then sends SettingChanged, so a reader reacting to
 * the signal already reads the new value.
 */
#include "tests/stand_ins/settings_portal.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <mutex>

namespace orvak::test {

using Settings = std::map<SettingsPortal::Key, QVariant>;

class SettingsPortal::Object final : public QDBusVirtualObject {
 public:
  explicit Object(Settings settings) : settings_(std::move(settings)) {}

  // No introspection data is offered, and callers send their calls without it.
  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves messages of other interfaces unanswered by this object.
    if (message.interface() != kInterface) return false;
    const auto args = message.arguments();
    // The lock covers the reads below against set() on the test thread.
    std::lock_guard lock(mutex_);
    if (message.member() == "ReadAll") {
      QMap<QString, QVariantMap> all;
      // ReadAll's first argument is a list of namespace patterns, grouped into an a{sa{sv}} reply.
      // The constructor registers the map type used for that reply.
      const QStringList wanted = args.value(0).toStringList();
      for (const auto& [key, value] : settings_) {
        if (matches(wanted, key.first)) all[key.first].insert(key.second, value);
      }
      connection.send(message.createReply(QVariant::fromValue(all)));
      return true;
    }
    // Only the read calls are handled; any other member is left unanswered.
    if (message.member() != "Read" && message.member() != "ReadOne") return false;
    const auto found = settings_.find({args.value(0).toString(), args.value(1).toString()});
    if (found == settings_.end()) {
      // An unknown pair gets the portal's NotFound error rather than an empty value.
      connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
      return true;
    }
    // Read wraps the value in a second variant (the portal's first version), ReadOne does not.
    const QVariant value = QVariant::fromValue(QDBusVariant(found->second));
    connection.send(message.createReply(message.member() == "Read" ? QVariant::fromValue(QDBusVariant(value)) : value));
    return true;
  }

  void set(const Key& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_[key] = value;
  }

 private:
  // ReadAll's namespaces: none or an empty one means all, a trailing * a prefix.
  static bool matches(const QStringList& wanted, const QString& ns) {
    if (wanted.isEmpty()) return true;
    for (const auto& w : wanted) {
      if (w.isEmpty() || w == ns || (w.endsWith('*') && ns.startsWith(w.chopped(1)))) return true;
    }
    return false;
  }

  std::mutex mutex_;
  Settings settings_;
};

namespace {

// Each instance gets a distinct connection name, so several portals in one process never share a
// connection. The atomic keeps the names distinct across threads.
QString connectionName() {
  static std::atomic<int> next = 0;
  return QString("settings-portal-%1").arg(next++);
}

}  // namespace

SettingsPortal::SettingsPortal(std::map<Key, QVariant> settings)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())),
      object_(std::make_unique<Object>(std::move(settings))) {
  qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
  // The object lives on the worker thread, so a blocking read made from the test thread can still
  // be answered.
  object_->moveToThread(&worker_);
  worker_.start();
  // True only when the connection is up, the object is registered, and the well-known name was
  // obtained. Each step runs only if the one before succeeded.
  registered_ = bus_.isConnected() && bus_.registerVirtualObject(kPath, object_.get(), QDBusConnection::SingleNode) &&
                bus_.registerService(kService);
}

// The name and the object are unregistered before disconnecting, and the worker is stopped last,
// after no more calls can arrive.
SettingsPortal::~SettingsPortal() {
  bus_.unregisterService(kService);
  bus_.unregisterObject(kPath);
  const QString name = bus_.name();
  // The member is replaced by an empty connection before the named connection is disconnected.
  bus_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(name);
  worker_.quit();
  worker_.wait();
}

// The map changes before the signal is sent. The result is only whether the signal could be sent.
bool SettingsPortal::set(const QString& ns, const QString& key, const QVariant& value) {
  object_->set({ns, key}, value);
  return announce(ns, key, value);
}

bool SettingsPortal::announce(const QString& ns, const QString& key, const QVariant& value) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
  // The value is wrapped in a variant, as SettingChanged carries a v argument.
  signal << ns << key << QVariant::fromValue(QDBusVariant(value));
  return bus_.send(signal);
}

}  // namespace orvak::test
