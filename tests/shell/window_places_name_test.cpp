// Orvak's name for its GNOME Shell extension on the test desktop's session bus, with this test
// standing in for the shell: the name is Orvak's own, never handed over, and one held before
// Orvak is named in the log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <string>

#include "platform/linux/shell_window_places.h"
#include "tests/support/log_tail.h"

namespace {

using orvak::gnome::ShellWindowPlaces;

constexpr const char* kName = "app.orvak.Orvak.WindowPlaces";

// The shell, as far as Orvak asks for it: someone owns its name.
struct StandInShell {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in-shell");
  StandInShell() { EXPECT_TRUE(bus.registerService("org.gnome.Shell")); }
  ~StandInShell() {
    bus.unregisterService("org.gnome.Shell");
    QDBusConnection::disconnectFromBus("stand-in-shell");
  }
};

QString ownerOf(const char* name) {
  return QDBusConnection::sessionBus().interface()->serviceOwner(QString(name)).value();
}

TEST(WindowPlacesName, ASecondOwnerIsRefusedEvenAskingToReplace) {
  StandInShell shell;
  auto places = ShellWindowPlaces::open();
  ASSERT_TRUE(places) << "Orvak did not take its name";
  const QString orvaks = ownerOf(kName);
  ASSERT_FALSE(orvaks.isEmpty());

  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-owner");
  const auto taken = other.interface()->registerService(kName, QDBusConnectionInterface::ReplaceExistingService,
                                                        QDBusConnectionInterface::AllowReplacement);
  EXPECT_EQ(taken.value(), QDBusConnectionInterface::ServiceNotRegistered);
  EXPECT_EQ(ownerOf(kName), orvaks);

  places.reset();
  QDBusConnection::disconnectFromBus("second-owner");
}

TEST(WindowPlacesName, ANameHeldBeforeOrvakIsNamedInTheLogAndNotShared) {
  StandInShell shell;
  QDBusConnection squatter = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "squatter");
  ASSERT_TRUE(squatter.registerService(kName));
  const QString held = ownerOf(kName);

  orvak::test::LogTail log;
  EXPECT_FALSE(ShellWindowPlaces::open()) << "Orvak went on as though the name were its own";
  EXPECT_EQ(log.count(std::string("Orvak's name ") + kName + " is held by process " + std::to_string(::getpid())), 1)
      << log.text();
  EXPECT_EQ(ownerOf(kName), held);
  squatter.unregisterService(kName);
  QDBusConnection::disconnectFromBus("squatter");
}

}  // namespace
