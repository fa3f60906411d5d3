// Which copies of Orvak count as installed: where packages and `make install` put the program, and
// a prefix of the user's choice that holds the installed desktop entry beside it; and the one line
// a released copy elsewhere leaves in the log.
#include "app/system/install_place.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/log_tail.h"
#include "tests/support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using orvak::installPlace::isInstalled;

}  // namespace

// Installed means the path lies under /usr, /opt or the home's .local folder, judged by whole path
// components. So /usrlocal and .localx fail, "/usr/.." is resolved before the check, relative
// paths fail, and "/usr" itself is not a program inside it.
TEST(InstallPlaceTest, InstalledLocationsAreThoseUnderUsrOptAndTheUsersLocalFolder) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"/usr/bin/orvak", true},
      {"/usr/local/bin/orvak", true},
      {"/opt/Orvak/bin/orvak", true},
      {"/home/ann/.local/bin/orvak", true},
      {"/home/ann/.local/share/orvak/app/orvak", true},
      {"/usrlocal/orvak", false},
      {"/home/ann/src/orvak/build/bin/orvak", false},
      {"/home/ann/.localx/orvak", false},
      {"/tmp/orvak", false},
      {"/usr/../tmp/orvak", false},
      {"usr/bin/orvak", false},
      {"/usr", false},
  };
  // Every case uses the same home, so only the executable path decides.
  for (const auto& [exe, installed] : cases) {
    EXPECT_EQ(isInstalled(exe, "/home/ann"), installed) << exe;
  }
}

// Any prefix counts when PREFIX/bin holds the program and PREFIX/share/applications holds the
// desktop entry as a file. "lib/../bin" resolves to bin first.
TEST(InstallPlaceTest, APrefixCountsWhenItsInstallPutTheDesktopEntryBesideTheProgram) {
  const fs::path prefix = orvak::test::freshDir("prefix");
  const fs::path entry = prefix / "share/applications" / orvak::installPlace::desktopEntryName();
  EXPECT_EQ(orvak::installPlace::desktopEntryName(), "app.orvak.Orvak.desktop");
  EXPECT_FALSE(isInstalled(prefix / "bin/orvak", "/home/ann")) << "a prefix without the entry is a build tree";

  orvak::test::writeFile(entry, "[Desktop Entry]\n");
  EXPECT_TRUE(isInstalled(prefix / "bin/orvak", "/home/ann"));
  EXPECT_TRUE(isInstalled(prefix / "lib/../bin/orvak", "/home/ann"));
  EXPECT_FALSE(isInstalled(prefix / "libexec/orvak", "/home/ann")) << "only PREFIX/bin sits beside PREFIX/share";
  EXPECT_FALSE(isInstalled(prefix / "share/orvak", "/home/ann"));

  fs::remove(entry);
  // A directory now occupies the entry's path, so the check must want a regular file, not just an
  // existing path.
  fs::create_directories(entry);
  EXPECT_FALSE(isInstalled(prefix / "bin/orvak", "/home/ann")) << "a folder under the entry's name is not the entry";
}

// A missing or false release flag is always development. A release is installed or elsewhere, and
// only elsewhere writes its log line, exactly once.
TEST(InstallPlaceTest, OnlyAReleasedCopyOutsideAnInstalledLocationIsLoggedAndNothingIsOffered) {
  using orvak::installPlace::Check;
  struct Case {
    std::optional<bool> release;
    const char* exe;
    Check expected;
  };
  const Case cases[] = {
      {std::nullopt, "/home/ann/Downloads/orvak", Check::development},
      {false, "/home/ann/Downloads/orvak", Check::development},
      {true, "/usr/bin/orvak", Check::installed},
      {true, "/home/ann/.local/bin/orvak", Check::installed},
      {true, "/home/ann/Downloads/orvak", Check::elsewhere},
  };
  for (const auto& c : cases) {
    // A new tail per case means each count sees only that case's lines.
    orvak::test::LogTail log;
    EXPECT_EQ(orvak::installPlace::check(c.release, c.exe, "/home/ann"), c.expected) << c.exe;
    EXPECT_EQ(log.count(orvak::installPlace::kElsewhereLine), c.expected == Check::elsewhere ? 1 : 0) << c.exe;
  }
  orvak::test::LogTail log;
  // The no-argument form reports development for this build and writes no install-check line.
  EXPECT_EQ(orvak::installPlace::check(), Check::development) << "this build is a development one";
  EXPECT_EQ(log.count("install check:"), 0);
}
