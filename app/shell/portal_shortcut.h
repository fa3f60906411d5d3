// A key chord bound through the desktop portal's global shortcuts, for Wayland sessions where the
// trigger key is not heard in every window: each press of the chord calls `onActivated`. KDE's
// portal binds only the shortcuts a session is created with (given later, they bind nothing), so
// the chord goes with the session's creation and is asked for once, never again. Main thread;
// needs the Qt application.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <string>

namespace orvak::shell {

class PortalShortcut final : public QObject {
  Q_OBJECT

 public:
  // The shortcut's id on the portal and the chord it prefers, in the portal's notation.
  static constexpr const char* kId = "read";
  static constexpr const char* kChord = "CTRL+ALT+R";

  // Asks the portal on `bus` (the session bus; tests put a stand-in on a private one) for the
  // chord, unless it has no global shortcuts. `say` gets the one line about what was bound or why
  // not (the log by default).
  PortalShortcut(QDBusConnection bus, std::function<void()> onActivated,
                 std::function<void(const std::string&)> say = {});

 private slots:
  void responded(uint response, const QVariantMap& results);
  void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);

 private:
  void offered();
  void listenForResponse(const QString& requestPath);

  QDBusConnection bus_;
  std::function<void()> onActivated_;
  std::function<void(const std::string&)> say_;
  QString requestPath_;
  QString session_;  // the session's object path once the portal made it
};

}  // namespace orvak::shell
