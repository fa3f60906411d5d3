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
const QString kRegistry = "org.freedesktop.host.portal.Registry";
const QString kRequest = "org.freedesktop.portal.Request";
const QString kSessionToken = "orvak_read";
const QString kBindToken = "orvak_bind";
const QString kListToken = "orvak_list";
// How long a call to the portal may take: it may be started on demand.
constexpr int kCallTimeoutMs = 25'000;

QList<PortalShortcutEntry> ourShortcuts() {
  return {{PortalShortcut::kId,
           {{"description", QString("Start or stop reading the window in front")},
            {"preferred_trigger", QString(PortalShortcut::kChord)}}}};
}

// A portal without the host registry (before 1.19) answers this way; anything else is a refusal.
bool noSuchMethod(const QDBusError& error) {
  return error.type() == QDBusError::UnknownMethod || error.type() == QDBusError::UnknownInterface ||
         error.type() == QDBusError::UnknownObject;
}
}  // namespace

PortalShortcut::PortalShortcut(QDBusConnection bus, std::string appId, std::function<void()> onActivated,
                               std::function<void(const std::string&)> say, PortalShortcutLimits limits)
    : bus_(std::move(bus)),
      appId_(std::move(appId)),
      onActivated_(std::move(onActivated)),
      say_(say ? std::move(say) : [](const std::string& line) { Log::write(line); }),
      limits_(limits) {
  answerTimer_.setSingleShot(true);
  connect(&answerTimer_, &QTimer::timeout, this, &PortalShortcut::unanswered);
  if (!bus_.isConnected()) {
    settle(false, "shortcut: no session bus, no chord bound through the desktop portal",
           "This session has no desktop portal to bind it.");
    return;
  }
  qDBusRegisterMetaType<PortalShortcutEntry>();
  qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
  // The id goes first: the registry takes it only before any other call to the portal.
  QDBusMessage reg = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kRegistry, "Register");
  reg << QString::fromStdString(appId_) << QVariantMap{};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(reg, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<> reply = *w;
    // Without the registry the portal knows us by nothing; some desktops still bind (KDE), others
    // refuse the session, and that refusal is said then.
    if (reply.isError() && !noSuchMethod(reply.error())) {
      Log::write("shortcut: the desktop portal did not take the application id " + appId_ + " (" +
                 reply.error().name().toStdString() + ": " + reply.error().message().toStdString() + ")");
    }
    registered();
  });
}

void PortalShortcut::registered() {
  // The interface's version property says whether this portal has global shortcuts at all.
  QDBusMessage get = QDBusMessage::createMethodCall(portal::kService, portal::kPath, "org.freedesktop.DBus.Properties", "Get");
  get << kShortcuts << QString("version");
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *w;
    if (reply.isError()) {
      settle(false,
             "shortcut: no global shortcuts from the desktop portal (" + reply.error().name().toStdString() +
                 "), no chord bound",
             "This desktop's portal has no global shortcuts.");
      return;
    }
    version_ = reply.value().variant().toUInt();
    offered();
  });
}

QString PortalShortcut::requestPathFor(const QString& token) const {
  QString sender = bus_.baseService().mid(1);
  sender.replace('.', '_');
  return QString(portal::kPath) + "/request/" + sender + "/" + token;
}

void PortalShortcut::offered() {
  step_ = Step::session;
  listenForResponse(requestPathFor(kSessionToken));
  // Plasma 5.27's portal binds only what the session is created with; later portals drop the key.
  QVariantMap options{{"handle_token", kSessionToken},
                      {"session_handle_token", kSessionToken},
                      {"shortcuts", QVariant::fromValue(ourShortcuts())}};
  QDBusMessage create = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kShortcuts, "CreateSession");
  create << options;
  if (!bus_.connect(portal::kService, portal::kPath, kShortcuts, "Activated", this,
                    SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)))) {
    settle(false, "shortcut: could not listen to the desktop portal's global shortcuts",
           "Orvak could not listen to the desktop's shortcuts.");
    return;
  }
  bus_.connect(portal::kService, portal::kPath, kShortcuts, "ShortcutsChanged", this,
               SLOT(shortcutsChanged(QDBusMessage)));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(create, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError()) {
      settle(false,
             "shortcut: the desktop portal refused a global shortcuts session: " + reply.error().name().toStdString() +
                 " (" + reply.error().message().toStdString() + ")",
             "The desktop refused it: " + reply.error().message().toStdString());
      return;
    }
    // Older portals name the request their own way: the answer comes on the path they return.
    if (step_ == Step::session && reply.value().path() != requestPath_) listenForResponse(reply.value().path());
  });
}

void PortalShortcut::bind() {
  step_ = Step::bind;
  listenForResponse(requestPathFor(kBindToken));
  QDBusMessage call = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kShortcuts, "BindShortcuts");
  // No window of ours to put the desktop's dialog over: the parent window is left empty.
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(ourShortcuts()) << QString()
       << QVariantMap{{"handle_token", kBindToken}};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (reply.isError()) {
      settle(false,
             std::string("shortcut: the desktop portal refused to bind ") + kChord + ": " +
                 reply.error().name().toStdString() + " (" + reply.error().message().toStdString() + ")",
             "The desktop refused it: " + reply.error().message().toStdString());
      return;
    }
    if (step_ == Step::bind && reply.value().path() != requestPath_) listenForResponse(reply.value().path());
  });
}

void PortalShortcut::listenForResponse(const QString& requestPath) {
  // Given up on: a call's reply naming its request after the wait ended starts no new wait.
  if (gaveUp_) return;
  if (!requestPath_.isEmpty()) {
    bus_.disconnect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
  }
  requestPath_ = requestPath;
  bus_.connect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
  // A portal that never answers would leave the chord unsettled and the user told nothing.
  answerTimer_.start(step_ == Step::bind ? limits_.dialogAnswerMs : limits_.answerMs);
}

void PortalShortcut::unanswered() {
  bus_.disconnect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
  requestPath_.clear();
  if (bound_) return;
  const int waitedMs = step_ == Step::bind ? limits_.dialogAnswerMs : limits_.answerMs;
  const std::string waited = std::to_string(waitedMs / 1000) + "." + std::to_string(waitedMs % 1000 / 100) + " s";
  if (step_ == Step::list) {
    // Not knowing what is bound is no reason to go without the chord: it is bound as ever.
    Log::write("shortcut: the desktop portal did not list the bound shortcuts (no answer in " + waited + "), binding " +
               kChord);
    bind();
    return;
  }
  gaveUp_ = true;
  settle(false,
         std::string("shortcut: the desktop portal did not bind ") + kChord + " (" +
             (step_ == Step::session ? "no session: " : "") + "no answer in " + waited + ")",
         "The desktop's portal did not answer.");
}

void PortalShortcut::responded(uint response, const QVariantMap& results) {
  // Answered once: a request object says nothing more.
  answerTimer_.stop();
  bus_.disconnect(portal::kService, requestPath_, kRequest, "Response", this, SLOT(responded(uint, QVariantMap)));
  requestPath_.clear();
  // GNOME 48 tells the chord its dialog bound before it answers that dialog's request as failed.
  if (response != 0 && step_ == Step::bind && bound_) return;
  if (response != 0 && step_ == Step::list) {
    Log::write(std::string("shortcut: the desktop portal did not list the bound shortcuts (") +
               (response == 1 ? "cancelled" : "failed") + "), binding " + kChord);
    if (!bound_) bind();
    return;
  }
  if (response != 0) {
    const bool declined = response == 1 && step_ == Step::bind;
    settle(false,
           std::string("shortcut: the desktop portal did not bind ") + kChord + " (" +
               (step_ == Step::session ? "no session: " : "") + (response == 1 ? "cancelled" : "failed") + ")",
           declined ? "It was declined in the desktop's dialog." : "The desktop refused it.");
    return;
  }
  switch (step_) {
    case Step::session:
      sessionMade(results);
      break;
    case Step::list:
      listed(results);
      break;
    case Step::bind:
      bound(results);
      break;
  }
}

void PortalShortcut::sessionMade(const QVariantMap& results) {
  // The handle is an object path, though the portal sends it as a plain string.
  const QVariant handle = results.value("session_handle");
  session_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
  if (session_.isEmpty()) {
    settle(false, "shortcut: the desktop portal made a session without a handle, no chord bound",
           "The desktop refused it.");
    return;
  }
  // A portal before version 1 of the interface has no ListShortcuts: nothing to ask, bound as ever.
  if (version_ >= 1) {
    list();
  } else {
    bind();
  }
}

void PortalShortcut::list() {
  step_ = Step::list;
  listenForResponse(requestPathFor(kListToken));
  QDBusMessage call = QDBusMessage::createMethodCall(portal::kService, portal::kPath, kShortcuts, "ListShortcuts");
  call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap{{"handle_token", kListToken}};
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *w;
    if (step_ != Step::list) return;
    if (reply.isError()) {
      // Not knowing what is bound is no reason to go without the chord: it is bound as ever.
      Log::write("shortcut: the desktop portal did not list the bound shortcuts (" + reply.error().name().toStdString() +
                 "), binding " + kChord);
      if (!bound_) bind();
      return;
    }
    if (reply.value().path() != requestPath_) listenForResponse(reply.value().path());
  });
}

void PortalShortcut::listed(const QVariantMap& results) {
  // The desktop told it by ShortcutsChanged while the list was on its way: said already.
  if (bound_) return;
  if (takeBound(results.value("shortcuts"), " (bound at an earlier start)")) return;
  bind();
}

bool PortalShortcut::takeBound(const QVariant& shortcuts, const std::string& how) {
  for (const auto& entry : qdbus_cast<QList<PortalShortcutEntry>>(shortcuts)) {
    if (entry.id != kId) continue;
    bound_ = true;
    const QString trigger = entry.properties.value("trigger_description").toString();
    const std::string keys = trigger.isEmpty() ? std::string(kChord) : trigger.toStdString();
    settle(true, "shortcut: bound " + keys + " to start and stop a read" + how,
           "Your desktop bound " + keys + " for Orvak: it reads in any window.");
    return true;
  }
  return false;
}

void PortalShortcut::shortcutsChanged(const QDBusMessage& message) {
  const auto args = message.arguments();
  if (bound_ || session_.isEmpty() || args.size() < 2) return;
  if (qvariant_cast<QDBusObjectPath>(args[0]).path() != session_) return;
  takeBound(args[1], " (the desktop told it by itself)");
}

void PortalShortcut::bound(const QVariantMap& results) {
  if (takeBound(results.value("shortcuts"), "")) return;
  settle(false,
         std::string("shortcut: the desktop portal bound nothing for ") + kChord +
             " (the chord may be taken, or turned off in the desktop's settings)",
         "The desktop bound nothing: the chord may be taken, or turned off in its keyboard settings.");
}

void PortalShortcut::settle(bool bound, const std::string& line, const std::string& sentence) {
  // Said once: nothing that was waited for is waited for any more.
  answerTimer_.stop();
  say_(line);
  if (onSettled) onSettled(bound, sentence);
}

void PortalShortcut::activated(const QDBusObjectPath& session, const QString& id, qulonglong, const QVariantMap&) {
  if (!bound_ || session.path() != session_ || id != kId) return;
  if (lastPress_.isValid() && lastPress_.elapsed() < limits_.pressGapMs) {
    if (!floodSaid_) {
      floodSaid_ = true;
      Log::write("shortcut: presses of " + std::string(kChord) + " closer than " + std::to_string(limits_.pressGapMs) +
                 " ms to the last are dropped");
    }
    return;
  }
  lastPress_.start();
  if (onActivated_) onActivated_();
}

}  // namespace orvak::shell
