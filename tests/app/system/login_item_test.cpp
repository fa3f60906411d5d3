// The login item as an XDG autostart entry in a temporary configuration folder.
#include "app/system/login_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/core/library/library_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace {

using orvak::LoginItem;
namespace fs = std::filesystem;

// Each call gets its own directory; the autostart folder inside it is named but not created.
LoginItem::Place place(fs::path exe) {
  const fs::path dir = orvak::test::freshDir("autostart");
  return {std::move(exe), dir / "autostart", "/home/ann"};
}

}  // namespace

// Turning the item on writes orvak.desktop, and repeating it leaves the file's time unchanged.
// Every call logs its line all the same, including turning it off when the file is already gone.
TEST(LoginItemTest, OnRegistersOnceOffRemovesAndEachLogsTheStatus) {
  orvak::test::LogTail log;
  const auto p = place("/opt/Orvak/bin/orvak");
  const fs::path file = p.autostartDir / "orvak.desktop";

  LoginItem::apply(true, p);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(LoginItem::status(p), LoginItem::Status::enabled);
  // An unchanged modification time shows that the second `apply` did not rewrite the file.
  const auto written = fs::last_write_time(file);
  LoginItem::apply(true, p);
  EXPECT_EQ(fs::last_write_time(file), written) << "an enabled item is not written again";
  EXPECT_EQ(log.count("login item: on → 1"), 2);

  LoginItem::apply(false, p);
  EXPECT_FALSE(fs::exists(file));
  LoginItem::apply(false, p);
  EXPECT_EQ(log.count("login item: off → 0"), 2);
}

// An entry for another executable counts as not registered. Turning on rewrites it for this one,
// and turning off removes it as well.
TEST(LoginItemTest, AnEntryForAnotherCopyIsReplacedWhenOnAndRemovedWhenOff) {
  const auto p = place("/usr/bin/orvak");
  fs::create_directories(p.autostartDir);
  orvak::test::writeFile(p.autostartDir / "orvak.desktop", LoginItem::entry("/opt/old/orvak"));
  EXPECT_EQ(LoginItem::status(p), LoginItem::Status::notRegistered);
  LoginItem::apply(true, p);
  EXPECT_EQ(orvak::test::readFile(p.autostartDir / "orvak.desktop"), LoginItem::entry("/usr/bin/orvak"));

  orvak::test::writeFile(p.autostartDir / "orvak.desktop", LoginItem::entry("/opt/old/orvak"));
  LoginItem::apply(false, p);
  EXPECT_FALSE(fs::exists(p.autostartDir / "orvak.desktop"));
}

// A copy under a prefix whose share folder holds the desktop entry counts as installed, as in
// `isInstalled`, so it registers.
TEST(LoginItemTest, ACopyInAPrefixWithItsDesktopEntryRegisters) {
  const fs::path prefix = orvak::test::freshDir("prefix");
  orvak::test::writeFile(prefix / "share/applications/app.orvak.Orvak.desktop", "[Desktop Entry]\n");
  const auto p = place(prefix / "bin/orvak");
  LoginItem::apply(true, p);
  EXPECT_EQ(orvak::test::readFile(p.autostartDir / "orvak.desktop"), LoginItem::entry(prefix / "bin/orvak"));
}

// From a build tree, both calls log why nothing was registered and the autostart folder is never
// created.
TEST(LoginItemTest, AnUninstalledCopyNeverTouchesTheAutostartFolder) {
  orvak::test::LogTail log;
  const auto p = place("/home/ann/src/orvak/build/bin/orvak");
  LoginItem::apply(true, p);
  LoginItem::apply(false, p);
  EXPECT_FALSE(fs::exists(p.autostartDir));
  EXPECT_EQ(log.count("login item: on (not registered: not running from an installed location)"), 1);
  EXPECT_EQ(log.count("login item: off (not registered: not running from an installed location)"), 1);
}

// Exec gets two layers of escaping. Quoting puts a backslash before `$` and `\`, doubles `%`, and
// is used for reserved characters such as space and newline. The string layer then doubles every
// backslash, so a$b becomes `a\$b`, then `a\\$b`. TryExec gets only the string layer.
TEST(LoginItemTest, TheEntryStartsThisExecutableQuotedWhenItMustBe) {
  EXPECT_EQ(LoginItem::entry("/usr/bin/orvak"),
            "[Desktop Entry]\nType=Application\nName=Orvak\nComment=Reads windows aloud\nExec=/usr/bin/orvak\n"
            "TryExec=/usr/bin/orvak\nIcon=app.orvak.Orvak\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  struct Case {
    const char* exe;
    const char* exec;     // the Exec line: one argument, quoted when it must be
    const char* tryExec;  // the TryExec line: the path as a plain string value
  };
  const std::vector<Case> cases{
      {"/home/ann/.local/bin/my orvak", R"(Exec="/home/ann/.local/bin/my orvak")", "TryExec=/home/ann/.local/bin/my orvak"},
      {"/opt/a$b/orvak", R"(Exec="/opt/a\\$b/orvak")", "TryExec=/opt/a$b/orvak"},
      {"/opt/100%/orvak", R"(Exec="/opt/100%%/orvak")", "TryExec=/opt/100%/orvak"},
      {"/opt/a\\b/orvak", R"(Exec="/opt/a\\\\b/orvak")", R"(TryExec=/opt/a\\b/orvak)"},
      // A line break in a path would otherwise end the line and start a key of its own.
      {"/opt/a\nX-Evil=1/orvak", R"(Exec="/opt/a\nX-Evil=1/orvak")", R"(TryExec=/opt/a\nX-Evil=1/orvak)"},
      {"/opt/a\rb/orvak", R"(Exec=/opt/a\rb/orvak)", R"(TryExec=/opt/a\rb/orvak)"},
  };
  for (const auto& c : cases) {
    const std::string text = LoginItem::entry(c.exe);
    EXPECT_NE(text.find("\n" + std::string(c.exec) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + std::string(c.tryExec) + "\n"), std::string::npos) << text;
    // Nine keys, nine line ends. An escaped newline or carriage return must not add a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9) << "one line a key: " << text;
  }
}
