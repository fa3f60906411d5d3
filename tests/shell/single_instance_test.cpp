// A second start handing over to a first Orvak on the test desktop's session bus: it waits for a
// first whose main loop is held past any fixed wait (a machine at load 50 to 80) as long as the
// first still answers the bus, and gives up only on a first that answers nothing (stopped).
#include "app/shell/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <optional>
#include <string>
#include <vector>

#include "tests/shell/busy_first.h"
#include "tests/support/log_tail.h"

namespace {

using orvak::shell::SingleInstance;

// The next line the first printed, waited for up to a minute (a loaded machine starts a program
// slowly); none when it printed none.
std::optional<std::string> lineOf(QProcess& first) {
  QDeadlineTimer deadline(60'000);
  while (!first.canReadLine() && first.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    first.waitForReadyRead(100);
  }
  if (!first.canReadLine()) return std::nullopt;
  return first.readLine().trimmed().toStdString();
}

TEST(SingleInstanceTest, ASecondStartWaitsForAFirstThatIsBusyButAnswersAndRefusesAStoppedOne) {
  struct Case {
    const char* what;
    bool stopped;
    SingleInstance::Role role;
  };
  // Held well past the five seconds a handover once waited at most.
  for (const Case c : {Case{"busy for 8 s", false, SingleInstance::Role::forwarded},
                       Case{"stopped", true, SingleInstance::Role::refused}}) {
    SCOPED_TRACE(c.what);
    const std::string service = std::string("app.orvak.Test") + (c.stopped ? "Stopped" : "Busy");
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(),
                {orvak::test::kBusyFirstFlag, QString::fromStdString(service), "8"});
    ASSERT_EQ(lineOf(first), "busy") << first.readAllStandardError().toStdString();
    if (c.stopped) {
      ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    }

    SingleInstance second(service, {"orvak://activate?token=x"}, [](std::vector<std::string>) {});
    EXPECT_EQ(second.role(), c.role);
    if (c.stopped) {
      ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    } else {
      EXPECT_EQ(lineOf(first), "opened: orvak://activate?token=x");
    }
    first.kill();
    first.waitForFinished();
  }
}

// Orvak's name held by a program that is not Orvak (here this test program under another name):
// a start neither hands it its arguments nor defers to it, says so in the log, and runs.
TEST(SingleInstanceTest, ANameHeldByAnotherProgramIsNotHandedAnythingAndTheStartRuns) {
  const std::string service = "app.orvak.TestStranger";
  const QString stranger = QDir::temp().filePath(QString("orvak-stranger-%1").arg(::getpid()));
  QFile::remove(stranger);
  ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), stranger));
  QFile::setPermissions(stranger, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcess first;
  first.start(stranger, {orvak::test::kBusyFirstFlag, QString::fromStdString(service), "0"});
  ASSERT_EQ(lineOf(first), "busy") << first.readAllStandardError().toStdString();

  orvak::test::LogTail log;
  SingleInstance second(service, {"orvak://activate?token=x"}, [](std::vector<std::string>) {});
  EXPECT_EQ(second.role(), SingleInstance::Role::alone);
  EXPECT_EQ(log.count("is held by process " + std::to_string(first.processId()) + " (orvak-stranger-"), 1)
      << log.text();
  first.closeWriteChannel();
  first.kill();
  first.waitForFinished();
  EXPECT_EQ(first.readAllStandardOutput().toStdString().find("opened:"), std::string::npos)
      << "the arguments were handed to another program";
  QFile::remove(stranger);
}

}  // namespace
