// A key chord bound through the desktop portal's global shortcuts, for Wayland sessions where the
// trigger key is not heard in every window: each press of the chord calls `onActivated`.
//
// As the current portal wants it: the application's id is registered with the portal's host
// registry first (portals from 1.19 have one; from 1.21 a session without an id is refused, and
// GNOME 48 refuses one already), then a session is created, and the chord is bound with
// BindShortcuts, Ctrl+Alt+R as the trigger it prefers; the desktop may ask the user once (GNOME's
// dialog) or bind at once (KDE). Only a binding the portal's answer lists counts as bound. A chord
// the session's ListShortcuts already lists (bound at an earlier start) is not bound again: KDE
// Plasma 6.3 brings System Settings' shortcuts page to the front at every bind. The
// chord also goes with the session's creation, where Plasma 5.27's portal takes it. Main thread;
// needs the Qt application.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <string>

namespace orvak::shell {

// How long the portal's answers are waited for, and how often a press is taken.
struct PortalShortcutLimits {
  // A request's Response: the portal answers at once where it asks nobody.
  int answerMs = 25'000;
  // The bind's Response, which may wait on the user in the desktop's dialog.
  int dialogAnswerMs = 120'000;
  // A press closer than this to the last one taken is dropped: a desktop repeating the chord
  // hundreds of times a second must not start and stop reads as often.
  int pressGapMs = 250;
};

class PortalShortcut final : public QObject {
  Q_OBJECT

 public:
  // The shortcut's id on the portal and the chord it prefers, in the portal's notation.
  static constexpr const char* kId = "read";
  static constexpr const char* kChord = "CTRL+ALT+R";

  // Asks the portal on `bus` (the session bus; tests put a stand-in on it) for the chord under
  // the application id `appId`, unless it has no global shortcuts. `say` gets the one line about
  // what was bound or why not (the log by default).
  PortalShortcut(QDBusConnection bus, std::string appId, std::function<void()> onActivated,
                 std::function<void(const std::string&)> say = {}, PortalShortcutLimits limits = {});

  // When the portal's answer is in: whether the chord is bound, and a sentence for the user saying
  // so or why not; again, bound, should the desktop bind it after all. GNOME 48 tells the chord its
  // dialog bound by ShortcutsChanged and then answers the dialog's request as failed: bound.
  std::function<void(bool bound, const std::string& sentence)> onSettled;

 private slots:
  void responded(uint response, const QVariantMap& results);
  void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp, const QVariantMap& options);
  void shortcutsChanged(const QDBusMessage& message);
  // The request listened to sent no Response in time.
  void unanswered();

 private:
  // What the next Response answers.
  enum class Step { session, list, bind };

  void registered();
  void offered();
  void list();
  void listed(const QVariantMap& results);
  void bind();
  void sessionMade(const QVariantMap& results);
  void bound(const QVariantMap& results);
  // Bound, and said so, when `shortcuts` (a portal's a(sa{sv})) lists ours; `how` ends the line.
  bool takeBound(const QVariant& shortcuts, const std::string& how);
  // The request the portal makes for `token`, named after our unique name, listened to before the
  // call that may answer on it.
  void listenForResponse(const QString& requestPath);
  QString requestPathFor(const QString& token) const;
  // Says `line` in the log, and `sentence` to whoever waits for the outcome.
  void settle(bool bound, const std::string& line, const std::string& sentence);

  QDBusConnection bus_;
  std::string appId_;
  std::function<void()> onActivated_;
  std::function<void(const std::string&)> say_;
  PortalShortcutLimits limits_;
  QTimer answerTimer_;
  QElapsedTimer lastPress_;  // since the last press taken
  bool floodSaid_ = false;
  bool gaveUp_ = false;  // a request went unanswered: the portal is asked nothing more
  Step step_ = Step::session;
  uint version_ = 0;  // the portal's GlobalShortcuts version: ListShortcuts from 1 on
  QString requestPath_;
  QString session_;  // the session's object path once the portal made it
  bool bound_ = false;
};

}  // namespace orvak::shell
