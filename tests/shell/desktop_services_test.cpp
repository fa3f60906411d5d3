// The application on a test desktop without stand-ins behaves as on a desktop without those
// services, and its calls start none of the machine's: the bus's names show what ran.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringList>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/views/look/appearance.h"
#include "app/views/menu/qt_tray.h"
#include "platform/linux/secret_tool_keychain.h"

namespace {

// The well-known names on the session bus: what runs there besides the connections themselves.
QStringList wellKnown(const QStringList& names) {
  QStringList known;
  for (const auto& n : names) {
    if (!n.startsWith(':')) known << n;
  }
  known.sort();
  return known;
}

TEST(DesktopServicesTest, WithoutStandInsTheApplicationFindsNoPortalKeyringOrTrayWatcherAndStartsNone) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected()) << "run on scripts/with-desktop";
  const QStringList onlyOurs{"org.a11y.Bus", "org.freedesktop.DBus"};
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  ASSERT_TRUE(activatable.isValid());
  EXPECT_EQ(wellKnown(activatable.value()), onlyOurs) << "the bus could start the machine's services";

  // What the application asks of the desktop, each answered as a desktop without the service
  // answers: no colour scheme and no motion preference from a portal, no secret and nowhere to
  // store one, no watcher that draws tray menus.
  EXPECT_EQ(orvak::look::readPortalAppearance(), std::nullopt);
  EXPECT_FALSE(orvak::look::readDesktopReducedMotion());
  const auto keychain = orvak::platform::makeSecretToolKeychain();
  EXPECT_EQ(keychain->find("Orvak", "account"), std::nullopt);
  EXPECT_FALSE(keychain->add("Orvak", "probe", "Orvak probe", "secret"));
  EXPECT_FALSE(orvak::views::menu::QtTray::desktopDrawsMenus());

  // Nothing of the machine's came up to answer them: no portal, document portal, keyring or
  // watcher owns a name, and nothing is mounted in the runtime folder.
  const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
  ASSERT_TRUE(names.isValid());
  EXPECT_EQ(wellKnown(names.value()), onlyOurs);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    EXPECT_EQ(line.find(std::string(" ") + runtime + "/"), std::string::npos) << line;
  }
}

}  // namespace
