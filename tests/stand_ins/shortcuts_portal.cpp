/*
 * Answers the global shortcuts portal's calls on the session bus, with behaviour chosen by
 * Options, and records what it was asked so tests can check it afterwards. Handled calls are
 * Register on the host registry, the version property, CreateSession, ListShortcuts and
 * BindShortcuts. Each request call is first answered with its request path, and a Response signal
 * on that path follows when the options allow it. CreateSession stores the session path only when
 * it succeeds. ListShortcuts and BindShortcuts refuse any other path. The shortcut list shared
 * between bind and list changes only under the mutex, and activate() sends an Activated signal on
 * that stored session.
 */
#include "tests/stand_ins/shortcuts_portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QVariantMap>
#include <atomic>

namespace {

// One entry of BindShortcuts' answer, a(sa{sv}).
struct StandInBoundShortcut {
  // The shortcut's id and its a{sv} properties, such as description and trigger_description.
  QString id;
  QVariantMap properties;
};

// These operators marshal the struct as (sa{sv}). The constructor registers it and its list with
// the D-Bus type system.
QDBusArgument& operator<<(QDBusArgument& arg, const StandInBoundShortcut& entry) {
  arg.beginStructure();
  arg << entry.id << entry.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, StandInBoundShortcut& entry) {
  arg.beginStructure();
  arg >> entry.id >> entry.properties;
  arg.endStructure();
  return arg;
}

}  // namespace

Q_DECLARE_METATYPE(StandInBoundShortcut)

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
  // Anything that is not an a(sa{sv}) argument yields no shortcuts rather than failing.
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
    // A missing description or preferred trigger becomes an empty string.
    found.push_back({id, properties.value("description").toString(), properties.value("preferred_trigger").toString()});
  }
  arg.endArray();
  return found;
}

// What BindShortcuts' answer lists: each bound shortcut with its description and how to press it.
QList<StandInBoundShortcut> boundList(const std::vector<ShortcutsPortal::Shortcut>& shortcuts,
                                      const QString& trigger = "Ctrl+Alt+R") {
  QList<StandInBoundShortcut> out;
  for (const auto& s : shortcuts) {
    // Each entry is given the same trigger description, Ctrl+Alt+R unless another is passed.
    out.push_back({s.id, {{"description", s.description}, {"trigger_description", trigger}}});
  }
  return out;
}

// The Response of the request at `path`, after the call's own reply, as the portal sends it.
void respond(const QDBusConnection& connection, const QString& path, unsigned response, const QVariantMap& results) {
  // A response of 0 means success here. The results are sent only as the caller passes them.
  QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
  signal << response << results;
  connection.send(signal);
}

// Gives each instance its own connection name, as the settings portal does.
QString shortcutsConnectionName() {
  static std::atomic<int> next = 0;
  return QString("shortcuts-portal-%1").arg(next++);
}

}  // namespace

class ShortcutsPortal::Object final : public QDBusVirtualObject {
 public:
  explicit Object(Options options) : options_(options) {
    // A non-empty listedBefore acts as a "read" shortcut already known to the desktop, with that
    // text as its trigger description.
    if (!options_.listedBefore.isEmpty()) {
      listed_ = boundList({{"read", "Start or stop reading", "CTRL+ALT+R"}}, options_.listedBefore);
    }
  }

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const auto args = message.arguments();
    {
      std::lock_guard lock(mutex_);
      // Every call is recorded before anything else, including ones refused or left unanswered.
      // Register's check below relies on this.
      calls_.push_back(message.member());
    }
    if (message.interface() == "org.freedesktop.host.portal.Registry" && message.member() == "Register") {
      if (!options_.registry) return false;
      std::lock_guard lock(mutex_);
      // Register succeeds only as the very first call and only once. Any earlier call, or an app
      // id already set, makes it too late.
      if (!appId_.isEmpty() || calls_.size() > 1) {
        connection.send(message.createErrorReply("org.freedesktop.portal.Error.Failed", "Too late to register"));
      } else {
        appId_ = args.value(0).toString();
        connection.send(message.createReply());
      }
      return true;
    }
    if (message.interface() == "org.freedesktop.DBus.Properties" && message.member() == "Get") {
      // The version is answered only when the portal is offered, and only for kInterface's
      // "version" property.
      if (!options_.offered || args.value(0).toString() != kInterface || args.value(1).toString() != "version") {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "No such interface"));
      } else {
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(options_.version))));
      }
      return true;
    }
    if (!options_.offered || message.interface() != kInterface) return false;
    const QString sender = pathElement(message.service());
    if (message.member() == "CreateSession") {
      // CreateSession's single argument is its options, which hold both tokens and the shortcuts.
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
      const QString request = QString(kPath) + "/request/" + sender + "/" + options.value("handle_token").toString();
      const QString session =
          QString(kPath) + "/session/" + sender + "/" + options.value("session_handle_token").toString();
      unsigned response = options_.response;
      {
        std::lock_guard lock(mutex_);
        sessions_.push_back(shortcutsOf(options.value("shortcuts")));
        // Without a registered app id, a portal that needs one answers with response 2 instead of
        // the configured response.
        if (options_.needsAppId && appId_.isEmpty()) response = 2;
        // Only a successful session is remembered, so the path from a failed one is refused later.
        if (response == 0) session_ = session;
      }
      // The reply comes before the Response signal, matching the comment on respond().
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      QVariantMap results;
      if (response == 0) results.insert("session_handle", session);
      // With answersSession off, no Response ever comes and the caller is left waiting.
      if (options_.answersSession) respond(connection, request, response, results);
      return true;
    }
    if (message.member() == "ListShortcuts" && message.signature() == "oa{sv}") {
      // A version 0 portal has no ListShortcuts, so the call is not handled at all.
      if (options_.version == 0) return false;
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(1));
      const QString request = QString(kPath) + "/request/" + sender + "/" + options.value("handle_token").toString();
      bool known = false;
      QList<StandInBoundShortcut> listed;
      {
        std::lock_guard lock(mutex_);
        ++lists_;
        // The session must match the stored one, and an empty stored path means there is no
        // session yet.
        known = qvariant_cast<QDBusObjectPath>(args.value(0)).path() == session_ && !session_.isEmpty();
        listed = listed_;
      }
      if (!known || options_.listRefused) {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "Invalid session"));
        return true;
      }
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      // The shortcuts are included only with a response of 0.
      respond(connection, request, options_.listResponse,
              options_.listResponse == 0 ? QVariantMap{{"shortcuts", QVariant::fromValue(listed)}} : QVariantMap{});
      return true;
    }
    if (message.member() == "BindShortcuts" && message.signature() == "oa(sa{sv})sa{sv}") {
      const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
      const QString request = QString(kPath) + "/request/" + sender + "/" + options.value("handle_token").toString();
      // Every bind is recorded, even one with an unknown session.
      const auto shortcuts = shortcutsOf(args.value(1));
      bool known = false;
      {
        std::lock_guard lock(mutex_);
        binds_.push_back(shortcuts);
        known = qvariant_cast<QDBusObjectPath>(args.value(0)).path() == session_ && !session_.isEmpty();
      }
      if (!known) {
        connection.send(message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied", "Invalid session"));
        return true;
      }
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      // The answer lists what was bound, each with how to press it; the desktop keeps it for later lists.
      const auto bound = boundList(options_.bindsAny ? shortcuts : std::vector<Shortcut>{});
      // The list kept for later ListShortcuts calls changes on success, or when the change is told
      // by signal. An empty bound list never replaces it.
      if (options_.bindResponse == 0 || options_.tellsBindLater) {
        std::lock_guard lock(mutex_);
        if (!bound.isEmpty()) listed_ = bound;
      }
      QVariantMap results;
      results.insert("shortcuts", QVariant::fromValue(bound));
      if (options_.tellsBindLater) {
        // ShortcutsChanged goes out before the Response and lists every requested shortcut with
        // the default trigger, even when bindsAny is off.
        QDBusMessage changed = QDBusMessage::createSignal(kPath, kInterface, "ShortcutsChanged");
        changed << args.value(0) << QVariant::fromValue(boundList(shortcuts));
        connection.send(changed);
      }
      // The bound shortcuts go in the Response only when the response is 0.
      respond(connection, request, options_.bindResponse, options_.bindResponse == 0 ? results : QVariantMap{});
      return true;
    }
    return false;
  }

  std::vector<std::vector<Shortcut>> sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
  }
  std::vector<std::vector<Shortcut>> binds() const {
    std::lock_guard lock(mutex_);
    return binds_;
  }
  std::vector<QString> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::size_t lists() const {
    std::lock_guard lock(mutex_);
    return lists_;
  }
  QString appId() const {
    std::lock_guard lock(mutex_);
    return appId_;
  }
  QString session() const {
    std::lock_guard lock(mutex_);
    return session_;
  }

 private:
  // Read without the lock because it never changes after construction.
  const Options options_;
  mutable std::mutex mutex_;
  std::vector<std::vector<Shortcut>> sessions_;
  std::vector<std::vector<Shortcut>> binds_;
  std::vector<QString> calls_;
  // What ListShortcuts answers. It starts from listedBefore and later takes successful binds.
  QList<StandInBoundShortcut> listed_;
  std::size_t lists_ = 0;
  QString appId_;
  QString session_;
};

ShortcutsPortal::ShortcutsPortal(Options options)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, shortcutsConnectionName())),
      object_(std::make_unique<Object>(options)) {
  qDBusRegisterMetaType<StandInBoundShortcut>();
  qDBusRegisterMetaType<QList<StandInBoundShortcut>>();
  // Registration is true only when every step succeeds, as in the settings portal.
  registered_ = bus_.isConnected() && bus_.registerVirtualObject(kPath, object_.get(), QDBusConnection::SingleNode) &&
                bus_.registerService(kService);
}

ShortcutsPortal::~ShortcutsPortal() {
  bus_.unregisterService(kService);
  bus_.unregisterObject(kPath);
  const QString name = bus_.name();
  // The member is replaced by an empty connection before the named connection is disconnected.
  bus_ = QDBusConnection(QString());
  QDBusConnection::disconnectFromBus(name);
}

std::vector<std::vector<ShortcutsPortal::Shortcut>> ShortcutsPortal::sessions() const { return object_->sessions(); }

QString ShortcutsPortal::sessionPath() const { return object_->session(); }

std::vector<std::vector<ShortcutsPortal::Shortcut>> ShortcutsPortal::binds() const { return object_->binds(); }

std::vector<QString> ShortcutsPortal::calls() const { return object_->calls(); }

std::size_t ShortcutsPortal::lists() const { return object_->lists(); }

QString ShortcutsPortal::appId() const { return object_->appId(); }

// Sends Activated for a session path and shortcut id, with the current time in milliseconds and
// empty options. It returns whether the send succeeded.
bool ShortcutsPortal::activate(const QString& session, const QString& id) {
  QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "Activated");
  signal << QVariant::fromValue(QDBusObjectPath(session)) << id
         << static_cast<qulonglong>(QDateTime::currentMSecsSinceEpoch()) << QVariantMap{};
  return bus_.send(signal);
}

}  // namespace orvak::test
