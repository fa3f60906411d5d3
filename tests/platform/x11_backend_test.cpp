// The parts of the X11 backends that need no X server: key numbering, the server clock, and what
// /proc and desktop entries tell about a program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/events.h"
#include "platform/keys.h"
#include "platform/linux/proc_apps.h"
#include "platform/linux/x11_keys.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

// The numbers on the right are those of /usr/share/X11/xkb/keycodes/evdev, written out so that a
// constant that drifts from the X server's keymap fails here.
TEST(X11Keys, NamedKeysAreTheServersKeyCodes) {
  struct Case {
    std::uint16_t named;
    unsigned x;
    std::optional<platform::Modifiers::Key> modifier;
  };
  using M = platform::Modifiers;
  const Case cases[] = {
      {platform::kRightShift, 62, M::shift},     {platform::kRightAlt, 108, M::alt},
      {platform::kRightSuper, 134, M::super},  {platform::kRightControl, 105, M::control},
      {platform::kLeftControl, 37, M::control},  {platform::kLeftAlt, 64, M::alt},
      {platform::kLeftShift, 50, M::shift},      {platform::kLeftSuper, 133, M::super},
      {platform::kCapsLock, 66, std::nullopt},  // a lock, not a held modifier
      {platform::kH, 43, std::nullopt},          {platform::kA, 38, std::nullopt},
      {platform::kB, 56, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.named, c.x);
    EXPECT_EQ(platform::modifierOfKey(c.named), c.modifier);
  }
  // The eight modifier keys are the only ones that set a modifier.
  int modifiers = 0;
  for (std::uint16_t x = 0; x < 512; ++x) modifiers += platform::modifierOfKey(x).has_value() ? 1 : 0;
  EXPECT_EQ(modifiers, 8);
}

TEST(X11Keys, ChordKeysNameTheirSymbols) {
  EXPECT_EQ(x11::keySymOfChordKey(platform::kH), 0x68UL);  // XK_h
  EXPECT_EQ(x11::keySymOfChordKey(platform::kLeftShift), std::nullopt);
  EXPECT_EQ(x11::keySymOfChordKey(4), std::nullopt) << "the old numbering's H is no key here";
  EXPECT_EQ(x11::keySymOfChordKey(-1), std::nullopt);
}

TEST(X11ServerClock, StampsBecomeMonotonicTimeAcrossTheWrap) {
  constexpr std::uint64_t s = 1'000'000'000;
  struct Step {
    std::uint32_t server;
    std::uint64_t arrivedNs;
    double expected;
  };
  // The server's clock runs 1000 s behind ours. The first event arrives 20 ms late; the second
  // 2 ms late, which is the better estimate from then on; the third comes after the 32-bit wrap;
  // the fourth was stamped before the third and arrives after it.
  const std::uint32_t nearWrap = 0xffffff00u;                                 // 256 ms before the wrap
  const std::uint64_t base = 1000 * s + std::uint64_t(nearWrap) * 1'000'000;  // nearWrap on our clock
  constexpr std::uint64_t ms = 1'000'000;
  const Step steps[] = {
      {nearWrap - 1000, base - 1000 * ms + 20 * ms, (base - 1000 * ms + 20 * ms) / 1e9},
      {nearWrap, base + 2 * ms, (base + 2 * ms) / 1e9},
      {44, base + 310 * ms, (base + 300 * ms + 2 * ms) / 1e9},
      {40, base + 320 * ms, (base + 296 * ms + 2 * ms) / 1e9},
  };
  x11::ServerClock clock;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.server);
    EXPECT_NEAR(clock.toMonotonic(step.server, step.arrivedNs), step.expected, 1e-6);
  }
}

TEST(X11ServerClock, NeverReportsAFutureTime) {
  x11::ServerClock clock;
  clock.toMonotonic(5000, 10'000'000'000);  // learns an offset of 5 s
  // A stamp far ahead of the learnt offset (the server's clock jumped) is held at the arrival.
  EXPECT_DOUBLE_EQ(clock.toMonotonic(9000, 11'000'000'000), 11.0);
}

// A toolkit passes on X's stamp of a key, delivered maybe a second late: the stamp, not the late
// arrival, says when it happened, and a stamp from a clock of its own is not taken for one.
TEST(X11ServerClock, PeekTimesAPassedOnStampWithoutLearningFromIt) {
  constexpr std::uint64_t s = 1'000'000'000;
  constexpr std::uint64_t ms = 1'000'000;
  x11::ServerClock clock;
  EXPECT_EQ(clock.peek(5000, 10 * s), std::nullopt) << "no X event yet: nothing to time it by";
  clock.toMonotonic(5000, 10 * s);  // learns an offset of 5 s
  struct Case {
    const char* what;
    std::uint32_t stamp;
    std::uint64_t arrivedNs;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"X's own key, passed on 800 ms late", 5000, 10 * s + 800 * ms, 10.0},
      {"a key before X's last one", 4700, 10 * s + 900 * ms, 9.7},
      {"a stamp past the arrival is held at it", 5600, 10 * s + 100 * ms, 10.1},
      {"a clock of its own, minutes away", 5000 + 600'000, 700 * s, std::nullopt},
      {"... or behind", 5000u - 200'000u, 10 * s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto at = clock.peek(c.stamp, c.arrivedNs);
    ASSERT_EQ(at.has_value(), c.expected.has_value());
    if (at) {
      EXPECT_NEAR(*at, *c.expected, 1e-6);
    }
  }
  x11::ServerClock nearWrap;
  nearWrap.toMonotonic(0xffffff00u, 100 * s);  // 256 ms before the 32-bit wrap
  EXPECT_NEAR(nearWrap.peek(0x10u, 101 * s).value_or(0), 100.272, 1e-6) << "a stamp just past the wrap";
  // A passed-on stamp that arrived sooner than X's own taught nothing: X's next key keeps the offset.
  clock.peek(6000, 10 * s + 100 * ms);
  EXPECT_NEAR(clock.toMonotonic(6000, 11 * s + 50 * ms), 11.0, 1e-6);
}

TEST(ProcApps, LaunchStampsTellProcessesApart) {
  const auto own = x11::launchStamp(getpid());
  ASSERT_TRUE(own);
  EXPECT_EQ(x11::launchStamp(getpid()), own);
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const auto childStamp = x11::launchStamp(child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(childStamp);
  EXPECT_GE(*childStamp, *own);
  EXPECT_EQ(x11::launchStamp(child), std::nullopt);  // gone
}

TEST(ProcApps, AProcessRunsUntilItEndsEvenBeforeItIsReaped) {
  const auto own = x11::launchStamp(getpid());
  ASSERT_TRUE(own);
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const auto childStamp = x11::launchStamp(child);
  ASSERT_TRUE(childStamp);
  EXPECT_TRUE(x11::processRunning(getpid(), *own));
  EXPECT_FALSE(x11::processRunning(getpid(), *own + 1));  // the id, but another launch
  EXPECT_TRUE(x11::processRunning(child, *childStamp));
  kill(child, SIGKILL);
  // Ended and not reaped: its /proc entry and stamp are still there.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(x11::launchStamp(child), childStamp);
  EXPECT_FALSE(x11::processRunning(child, *childStamp));
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(x11::processRunning(child, *childStamp));
}

TEST(ProcApps, FrameworksCarryTheBrowserAndElectronMarks) {
  const auto dir = test::freshDir("exe");
  test::writeFile(dir / "chrome_100_percent.pak", "");
  test::writeFile(dir / "editor", "");
  test::writeFile(dir / "resources" / "app.asar", "");
  EXPECT_EQ(x11::frameworksIn(dir),
            (std::vector<std::string>{"chrome_100_percent.pak", "editor", "resources", "resources/app.asar"}));
  EXPECT_TRUE(x11::frameworksIn(dir / "missing").empty());
}

TEST(ProcApps, DesktopEntriesByNameThenByWindowClass) {
  const auto data = test::freshDir("data");
  const std::string oldHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", (data / "none").c_str(), 1);
  const auto apps = data / "applications";
  test::writeFile(apps / "org.example.Notes.desktop",
                  "[Desktop Entry]\nType=Application\nName=Notes\nStartupWMClass=QuickNotes\n"
                  "[Desktop Action New]\nName=New note\n");
  test::writeFile(apps / "viewer.desktop", "# comment\n[Desktop Entry]\nName=Picture Viewer\n");
  test::writeFile(apps / "hidden.desktop", "[Desktop Entry]\nName=Hidden\nNoDisplay=true\n");
  struct Case {
    std::string instance, cls, exe;
    std::optional<platform::DesktopEntry> expected;
  };
  const Case cases[] = {
      {"viewer", "Viewer", "", platform::DesktopEntry{"viewer", "Picture Viewer"}},  // file named after the class, any case
      {"", "", "viewer", platform::DesktopEntry{"viewer", "Picture Viewer"}},        // after the executable
      {"quicknotes", "QuickNotes", "qn", platform::DesktopEntry{"org.example.Notes", "Notes"}},  // StartupWMClass
      {"hidden", "Hidden", "hidden", std::nullopt},                                         // entries hiding themselves
      {"x", "Unknown", "../viewer", std::nullopt},  // no paths out of the folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cls + "/" + c.exe);
    EXPECT_EQ(platform::findDesktopEntry(c.instance, c.cls, c.exe), c.expected);
  }
  unsetenv("XDG_DATA_DIRS");
  setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
}

TEST(DesktopEntries, InstalledApplicationsAsALauncherListsThem) {
  const auto data = test::freshDir("apps");
  const std::string oldHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  const std::string oldLang = std::getenv("LANG") ? std::getenv("LANG") : "";
  setenv("XDG_DATA_HOME", (data / "home").c_str(), 1);
  setenv("XDG_DATA_DIRS", (data / "system").c_str(), 1);
  setenv("LANG", "de_AT.UTF-8", 1);
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  const auto sys = data / "system" / "applications";
  const auto home = data / "home" / "applications";
  test::writeFile(sys / "org.gnome.Evince.desktop",
                  "[Desktop Entry]\nType=Application\nName=Document Viewer\nName[de]=Dokumentenbetrachter\n"
                  "GenericName=Viewer\nIcon=org.gnome.Evince\n[Desktop Action new]\nName=New Window\n");
  test::writeFile(sys / "zed.desktop", "[Desktop Entry]\nType=Application\nName = Zed\\sEditor\nName[de_AT]=Zed AT\n");
  test::writeFile(sys / "helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n");
  test::writeFile(sys / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\n");
  test::writeFile(sys / "link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org\n");
  test::writeFile(sys / "kde4" / "okular.desktop", "[Desktop Entry]\nType=Application\nName=Okular\nIcon=/x/okular.png\n");
  test::writeFile(sys / "notes.txt", "[Desktop Entry]\nName=Not an entry\n");
  test::writeFile(sys / "broken.desktop", "Name=No group\n");
  // The user's own folder deletes one entry and renames another.
  test::writeFile(home / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
  test::writeFile(home / "org.gnome.Evince.desktop", "[Desktop Entry]\nType=Application\nName=My Evince\n");

  const std::vector<platform::InstalledApplication> expected = {
      {"org.gnome.Evince", "My Evince", "", ""},
      {"kde4-okular", "Okular", "", "/x/okular.png"},
      {"zed", "Zed AT", "", ""},
  };
  EXPECT_EQ(platform::installedApplications(), expected);

  setenv("LANG", "de_DE.UTF-8", 1);
  std::filesystem::remove(home / "org.gnome.Evince.desktop");
  const auto apps = platform::installedApplications();
  ASSERT_EQ(apps.size(), 3u);
  EXPECT_EQ(apps[0], (platform::InstalledApplication{"org.gnome.Evince", "Dokumentenbetrachter", "Viewer", "org.gnome.Evince"}));
  EXPECT_EQ(apps[2].name, "Zed Editor") << "no entry for de_DE: the plain Name, its escape resolved";
  EXPECT_EQ(platform::findDesktopEntry("", "", "org.gnome.Evince"),
            (platform::DesktopEntry{"org.gnome.Evince", "Dokumentenbetrachter"}));

  setenv("LANG", oldLang.c_str(), 1);
  unsetenv("XDG_DATA_DIRS");
  setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
}

TEST(DesktopEntries, LocalizedValuesFromTheMostToTheLeastSpecific) {
  const std::vector<std::string> lines = {"Name=Plain", "Name[sr]=Sr", "Name[sr_YU]=SrYu", "Name[sr@Latn]=SrLatn",
                                          "Name[sr_YU@Latn]=SrYuLatn", "Name[pt_BR] = Br"};
  struct Case {
    std::string locale;
    std::string value;
  };
  const Case cases[] = {{"sr_YU.UTF-8@Latn", "SrYuLatn"}, {"sr_YU", "SrYu"}, {"sr_CS@Latn", "SrLatn"},
                        {"sr_CS", "Sr"},                  {"sr", "Sr"},      {"pt_BR.UTF-8", "Br"},
                        {"pt_PT", "Plain"},               {"", "Plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(platform::localizedValue(lines, "Name", c.locale), c.value);
  }
  EXPECT_EQ(platform::localizedValue(lines, "Icon", "sr"), std::nullopt);
}

}  // namespace
}  // namespace orvak
