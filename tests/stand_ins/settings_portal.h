// A stand-in for the desktop's settings portal on the session bus of a test desktop
// (scripts/with-desktop starts no portal of the machine's): it answers Read, ReadOne and ReadAll
// from the settings a test gives it and says SettingChanged when the test changes one.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QThread>
#include <QVariant>
#include <map>
#include <memory>
#include <utility>

namespace orvak::test {

class SettingsPortal {
 public:
  using Key = std::pair<QString, QString>;  // namespace, key

  static constexpr const char* kService = "org.freedesktop.portal.Desktop";
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

  // Owns the portal's name on a connection of its own; `registered()` says whether it could.
  explicit SettingsPortal(std::map<Key, QVariant> settings = {});
  SettingsPortal(const SettingsPortal&) = delete;
  SettingsPortal& operator=(const SettingsPortal&) = delete;
  ~SettingsPortal();

  bool registered() const { return registered_; }
  // The portal's own connection, to send from it what the real portal would.
  QDBusConnection& bus() { return bus_; }

  // Changes a setting (what Read answers from now on) and says so on the bus, as the portal does
  // when the user switches.
  bool set(const QString& ns, const QString& key, const QVariant& value);
  // Only says SettingChanged, leaving what Read answers as it is.
  bool announce(const QString& ns, const QString& key, const QVariant& value);

 private:
  class Object;

  QDBusConnection bus_;
  // The application reads the portal with blocking calls: the portal answers from a thread of its
  // own.
  QThread worker_;
  std::unique_ptr<Object> object_;
  bool registered_ = false;
};

}  // namespace orvak::test
