#include "tests/stand_ins/shortcuts_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QVariantMap>
#include <atomic>

namespace orvak::test {

namespace {

// The sender's unique name as the portal puts it in request and session paths: ":1.42" is "1_42".
QString pathElement(QString sender) {
  if (sender.startsWith(':')) sender.remove(0, 1);
  return sender.replace('.', '_');
}

// The shortcuts option, a(sa{sv}), as it arrives in the options' variant.
std::vector<ShortcutsPortal::Shortcut> shortcutsOf(const QVariant& value) {
  std::vector<ShortcutsPortal::Shortcut> found;
  if (!value.canConvert<QDBusArgument>()) return found;
  const auto arg = value.value<QDBusArgument>();
  if (arg.currentSignature() != "a(sa{sv})") return found;
  arg.beginArray();
  while (!arg.atEnd()) {
    QString id;
    QVariantMap properties;
    arg.beginStructure();
    arg >> id >> properties;
    arg.endStructure();
    found.push_back({id, properties.value("description").toString(), properties.value("preferred_trigger").toString()});
  }
  arg.endArray();
  return found;
}

QString shortcutsConnectionName() {
  static std::atomic<int> next = 0;
  return QString("shortcuts-portal-%1").arg(next++);
}

}  // namespace

class ShortcutsPortal::Object final : public QDBusVirtualObject {
 public:
  explicit Object(Options options) : options_(options) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const auto args = message.arguments();
    if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get") {
      if (!options_.offered || args.value(0).toString() != kInterface || args.value(1).toString() != "version") {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "No such interface"));
      } else {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(2u))));
      }
      return true;
    }
    if (!options_.offered || message.interface() != kInterface || message.member() != "CreateSession") return false;
    const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
    const QString sender = pathElement(message.service());
    const QString request = QString(kPath) + "/request/" + sender + "/" + options.value("handle_token").toString();
    const QString session = QString(kPath) + "/session/" + sender + "/" + options.value("session_handle_token").toString();
    {
      std::lock_guard lock(mutex_);
      sessions_.push_back(shortcutsOf(options.value("shortcuts")));
      if (options_.response == 0) session_ = session;
    }
    connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
    // The answer comes after the reply, from the request object, as the portal sends it.
    QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
    QVariantMap results;
    if (options_.response == 0) results.insert("session_handle", session);
    response << options_.response << results;
    connection.send(response);
    return true;
  }

  std::vector<std::vector<Shortcut>> sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
  }
  QString session() const {
    std::lock_guard lock(mutex_);
    return session_;
  }

 private:
  const Options options_;
  mutable std::mutex mutex_;
  std::vector<std::vector<Shortcut>> sessions_;
  QString session_;
};

ShortcutsPortal::ShortcutsPortal(Options options)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, shortcutsConnectionName())),
      object_(std::make_unique<Object>(options)) {
  registered_ = bus_.isConnected() && bus_.registerVirtualObject(kPath, object_.get(), QDBusConnection::SingleNode) &&
                bus_.registerService(kService);
}

ShortcutsPortal::~ShortcutsPortal() {
  bus_.unregisterService(kService);
  bus_.unregisterObject(kPath);
  const QString name = bus_.name();
  bus_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(name);
}

std::vector<std::vector<ShortcutsPortal::Shortcut>> ShortcutsPortal::sessions() const { return object_->sessions(); }

QString ShortcutsPortal::sessionPath() const { return object_->session(); }

bool ShortcutsPortal::activate(const QString& session, const QString& id) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "Activated");
  signal << QVariant::fromValue(QDBusObjectPath(session)) << id
         << static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch()) << QVariantMap{};
  return bus_.send(signal);
}

}  // namespace orvak::test
