// The desktop's light or dark preference from a stand-in settings portal on the test desktop's
// session bus: the signal it sends when the user switches, and the reading at start.
#include "app/shell/portal_look.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <optional>
#include <vector>

#include "app/views/app_look.h"
#include "tests/shell/event_wait.h"
#include "tests/stand_ins/settings_portal.h"

namespace {

using orvak::look::Appearance;
using orvak::test::waitFor;
namespace test = orvak::test;

const QString kAppearance = "org.freedesktop.appearance";
const QString kScheme = "color-scheme";

// A SettingChanged from any connection, as a program that is not the portal may send one.
void settingChanged(QDBusConnection& bus, const QString& ns, const QString& key, const QVariant& value) {
  QDBusMessage signal =
      QDBusMessage::createSignal(test::SettingsPortal::kPath, test::SettingsPortal::kInterface, "SettingChanged");
  signal << ns << key << QVariant::fromValue(QDBusVariant(value));
  ASSERT_TRUE(bus.send(signal));
}

class PortalLookTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(portal.registered()) << "run on scripts/with-desktop"; }

  test::SettingsPortal portal{{{{kAppearance, kScheme}, 0u}}};
};

TEST_F(PortalLookTest, EachColourSchemeTheDesktopSwitchesToIsAnnouncedAndNothingElse) {
  orvak::shell::PortalLook look(QDBusConnection::sessionBus());
  std::vector<Appearance> heard;
  look.onChange = [&](Appearance a) { heard.push_back(a); };

  // The first signal waits to be heard: Qt looks up who owns the portal's name first.
  ASSERT_TRUE(portal.announce(kAppearance, kScheme, 1u));
  ASSERT_TRUE(waitFor([&] { return !heard.empty(); }));
  // Other settings, a wrong type and a sender that is not the portal change nothing.
  ASSERT_TRUE(portal.announce(kAppearance, "accent-color", 1u));
  ASSERT_TRUE(portal.announce("org.gnome.desktop.interface", kScheme, 2u));
  ASSERT_TRUE(portal.announce(kAppearance, kScheme, QString("prefer-light")));
  QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stranger");
  settingChanged(stranger, kAppearance, kScheme, 2u);
  // A round trip after it: the bus has passed the stranger's signal on before the portal's next.
  ASSERT_TRUE(stranger.interface()->isServiceRegistered(test::SettingsPortal::kService).value());
  ASSERT_TRUE(portal.announce(kAppearance, kScheme, 2u));
  ASSERT_TRUE(portal.announce(kAppearance, kScheme, 0u));
  ASSERT_TRUE(portal.announce(kAppearance, kScheme, 1u));
  ASSERT_TRUE(waitFor([&] { return heard.size() >= 4; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, (std::vector<Appearance>{Appearance::dark, Appearance::light, Appearance::other, Appearance::dark}));
}

TEST_F(PortalLookTest, MatchSystemReadsThePortalAtStartAndFollowsItsSignal) {
  ASSERT_TRUE(portal.set(kAppearance, kScheme, 1u));
  EXPECT_EQ(orvak::look::readDesktopAppearance(), Appearance::dark);
  orvak::views::AppLook::apply("system");
  EXPECT_EQ(orvak::look::appearance(), Appearance::dark);
  EXPECT_LT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.5);

  // Switched to light: the signal carries the new scheme, and the portal reads it too.
  orvak::shell::PortalLook look(QDBusConnection::sessionBus());
  std::optional<Appearance> announced;
  look.onChange = [&](Appearance a) {
    announced = a;
    orvak::views::AppLook::apply("system", [a] { return a; });
  };
  ASSERT_TRUE(portal.set(kAppearance, kScheme, 2u));
  ASSERT_TRUE(waitFor([&] { return announced.has_value(); }));
  EXPECT_EQ(*announced, Appearance::light);
  EXPECT_EQ(orvak::look::appearance(), Appearance::light);
  EXPECT_GT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.5);
  EXPECT_EQ(orvak::look::readDesktopAppearance(), Appearance::light);
}

TEST(PortalLookWithoutBusTest, WithoutAConnectionNothingIsAnnounced) {
  orvak::shell::PortalLook look(QDBusConnection(QString("nowhere")));
  bool heard = false;
  look.onChange = [&](Appearance) { heard = true; };
  QCoreApplication::processEvents();
  EXPECT_FALSE(heard);
}

}  // namespace
