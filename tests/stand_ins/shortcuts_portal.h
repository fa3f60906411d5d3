// A stand-in for the desktop portal's global shortcuts on the session bus of a test desktop: it
// takes an application id through the host registry (or, as a portal before 1.19, has none),
// answers the interface's version (or, as a portal without global shortcuts does, that there is
// no such interface), creates a session, binds the shortcuts it is given and keeps them, lists the
// ones bound so far (in any session, as a desktop keeps them for the application), answers through
// the request's Response as a portal does, and says Activated when the test presses one.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

namespace orvak::test {

class ShortcutsPortal {
 public:
  static constexpr const char* kService = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";

  struct Shortcut {
    QString id;
    QString description;
    QString preferredTrigger;
  };
  struct Options {
    bool offered = true;       // false: the portal has no global shortcuts (GNOME 43's)
    unsigned response = 0;     // what CreateSession's Response says: 0 done, 1 cancelled, 2 failed
    unsigned bindResponse = 0;  // what BindShortcuts' Response says (1: the user declined the dialog)
    bool bindsAny = true;      // false: the answer lists no shortcut (the chord is taken)
    bool registry = true;      // false: no host registry (a portal before 1.19)
    bool needsAppId = false;   // true: a session without a registered id fails (GNOME 48)
    // ShortcutsChanged lists the shortcuts bound just before the bind's answer, however it goes
    // (GNOME 48 after its dialog, which it then answers as failed).
    bool tellsBindLater = false;
    unsigned version = 2;        // the interface's version: 0 has no ListShortcuts
    QString listedBefore = {};   // not empty: ours is bound already, pressed this way (an earlier start)
    bool listRefused = false;    // true: ListShortcuts answers with an error
    unsigned listResponse = 0;   // what ListShortcuts' Response says
    bool answersSession = true;  // false: CreateSession's request never sends its Response
  };

  explicit ShortcutsPortal(Options options);
  ShortcutsPortal(const ShortcutsPortal&) = delete;
  ShortcutsPortal& operator=(const ShortcutsPortal&) = delete;
  ~ShortcutsPortal();

  bool registered() const { return registered_; }

  // Each CreateSession so far, with the shortcuts it passed.
  std::vector<std::vector<Shortcut>> sessions() const;
  // Each BindShortcuts so far, with the shortcuts it passed.
  std::vector<std::vector<Shortcut>> binds() const;
  // How many times ListShortcuts was called.
  std::size_t lists() const;
  // The portal's methods called so far, in order ("Register", "Get", "CreateSession", ...), and
  // the application id registered (empty while none was).
  std::vector<QString> calls() const;
  QString appId() const;
  // The path of the session made last (empty while none was made).
  QString sessionPath() const;
  // Says Activated for the shortcut `id` of `session`, as the portal does when its chord is pressed.
  bool activate(const QString& session, const QString& id);

 private:
  class Object;

  QDBusConnection bus_;
  std::unique_ptr<Object> object_;
  bool registered_ = false;
};

}  // namespace orvak::test
