#include "app/shell/portal_look.h"

#include "app/shell/portal_names.h"
#include "core/base/log.h"

namespace orvak::shell {

namespace {
const QString kSettings = "org.freedesktop.portal.Settings";
}  // namespace

PortalLook::PortalLook(QDBusConnection bus, bool sayWhy) : bus_(std::move(bus)) {
  if (!bus_.isConnected()) {
    if (sayWhy) Log::write("look: no session bus, the desktop's light or dark changes are not seen");
    return;
  }
  // Qt finds the slot by its parameters' type names, and QDBusVariant's is known only once
  // registered: Qt's D-Bus thread registers it as the connection starts, which may come after
  // this, and the connection is then refused.
  qRegisterMetaType<QDBusVariant>();
  // Bound to the portal's name: Qt follows whoever owns it, also when the portal starts later.
  if (!bus_.connect(portal::kService, portal::kPath, kSettings, "SettingChanged", this,
                    SLOT(settingChanged(QString, QString, QDBusVariant)))) {
    if (sayWhy) Log::write("look: could not listen to the settings portal");
  }
}

void PortalLook::settingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
  if (ns != "org.freedesktop.appearance" || key != "color-scheme") return;
  // The value is a variant holding the number; some portals wrap it once more.
  QVariant inner = value.variant();
  if (inner.canConvert<QDBusVariant>()) inner = inner.value<QDBusVariant>().variant();
  bool ok = false;
  const unsigned scheme = inner.toUInt(&ok);
  if (!ok) return;
  if (onChange) onChange(look::appearanceFromColorScheme(scheme));
}

}  // namespace orvak::shell
