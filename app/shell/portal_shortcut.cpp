#include "app/shell/portal_shortcut.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QList>

#include "app/shell/portal_names.h"
#include "core/base/log.h"

namespace {

// One entry of the portal's a(sa{sv}): the shortcut's id and its description and preferred trigger.
struct PortalShortcutEntry {
  QString id;
  QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcutEntry& entry) {
  arg.beginStructure();
  arg << entry.id << entry.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcutEntry& entry) {
  arg.beginStructure();
  arg >> entry.id >> entry.properties;
  arg.endStructure();
  return arg;
}

}  // namespace

Q_DECLARE_METATYPE(PortalShortcutEntry)

namespace orvak::shell {

namespace {
const QString kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
const QString kRequest = "org.freedesktop.portal.Request";
const QString kToken = "orvak_read";
// How long a call to the portal may take: it may be started on demand.
constexpr int kCallTimeoutMs = 25'000;
}  // namespace

PortalShortcut::PortalShortcut(QDBusConnection bus, std::function<void()> onActivated,
                               std::function<void(const std::string&)> say)
    : bus_(std::move(bus)),
      onActivated_(std::move(onActivated)),
      say_(say ? std::move(say) : [](const std::string& line) { Log::write(line); }) {
  if (!bus_.isConnected()) {
    say_("shortcut: no session bus, no chord bound through the desktop portal");
    return;
  }
  qDBusRegisterMetaType<PortalShortcutEntry>();
  qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
  // The interface's version property says whether this portal has global shortcuts at all.
  QDBusMessage get = QDBusMessage::createMethodCall(portal::kService, portal::kPath, "org.freedesktop.DBus.Properties", "Get");
  get << kShortcuts << QString("version");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *w;
    if (reply.isError()) {
      say_("shortcut: no global shortcuts from the desktop portal (" + reply.error().name().toStdString() +
           "), no chord bound");
      return;
    }
    offered();
  });
}

void PortalShortcut::offered() {
  // The portal names the request after the caller's unique name and the token, so the answer can
  // be listened for before the call that may send it.
  QString sender = bus_.baseService().mid(1);
  sender.replace('.', '_');
  listenForResponse(QString(portal::kPath) + "/request/" + sender + "/" + kToken);

  const QList<PortalShortcutEntry> shortcuts{
      {kId, {{"description", QString("Start or stop reading the window in front")},
             {"preferred_trigger", QString(kChord)}}}};
  QVariantMap options{{"handle_token", kToken},
                      {"session_handle_token", kToken},
                      {"shortcuts", QVariant::fromValue(shortcuts)}};
  QDBusMessage create = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kShortcuts, "CreateSession");
  create << options;
  if (!bus_.connect(portal::kService, portal::kPath, kShortcuts, "Activated", this,
                    SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)))) {
    say_("shortcut: could not listen to the desktop portal's global shortcuts");
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(create, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError()) {
      say_("shortcut: the desktop portal refused a global shortcuts session: " + reply.error().name().toStdString());
      return;
    }
    // Older portals name the request their own way: the answer comes on the path they return.
    if (reply.value().path() != requestPath_) listenForResponse(reply.value().path());
  });
}

void PortalShortcut::listenForResponse(const QString& requestPath) {
  if (!requestPath_.isEmpty()) {
    bus_.disconnect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
  }
  requestPath_ = requestPath;
  bus_.connect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
}

void PortalShortcut::responded(uint response, const QVariantMap& results) {
  // Answered once: a request object says nothing more.
  bus_.disconnect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
  if (response != 0) {
    say_(std::string("shortcut: the desktop portal did not bind ") + kChord + " (" +
         (response == 1 ? "cancelled" : "failed") + ")");
    return;
  }
  // The handle is an object path, though some portals send it as a plain string.
  const QVariant handle = results.value("session_handle");
  session_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
  say_(std::string("shortcut: asked the desktop portal to bind ") + kChord + " to start and stop a read");
}

void PortalShortcut::activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
  if (session_.isEmpty() || session.path() != session_ || id != kId) return;
  if (onActivated_) onActivated_();
}

}  // namespace orvak::shell
