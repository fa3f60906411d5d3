// What a program in front is, kept per process: described once, described anew when its id
// names another process or program, and its web engines looked for again only when its mapped
// code changed.
#include "platform/linux/process_descriptions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/linux/proc_apps.h"

namespace orvak {
namespace {

using x11::ProcessDescriptions;
using x11::WindowClass;

// Processes as /proc would show them, counting how often each costly look was taken.
struct Processes {
  // A process as the fake /proc shows it. Every field has a default, so assigning {} gives the
  // process of the first look: stamp 100, /usr/bin/mailer and 4000 of code mapped.
  struct Process {
    std::uint64_t stamp = 100;
    std::string executable = "/usr/bin/mailer";
    // The size of the mapped library code. The cases show the engines are read again only when
    // this number differs from the last look.
    std::uint64_t libraryCode = 4000;
    std::vector<std::string> engines;
  };
  std::map<pid_t, Process> running;
  // described counts calls to describe and mapsRead counts calls to webEngines, the two costly
  // looks the cache should spare.
  int described = 0;
  int mapsRead = 0;

  ProcessDescriptions::Source source() {
    ProcessDescriptions::Source s;
    // Only launchStamp copes with a pid that is not running, answering nullopt; AProcessGoneIsNone
    // erases the pid and expects describe to give nullopt.
    s.launchStamp = [this](pid_t pid) -> std::optional<std::uint64_t> {
      const auto p = running.find(pid);
      if (p == running.end()) return std::nullopt;
      return p->second.stamp;
    };
    s.executable = [this](pid_t pid) -> std::optional<std::string> { return running.at(pid).executable; };
    s.libraryCode = [this](pid_t pid) -> std::optional<std::uint64_t> { return running.at(pid).libraryCode; };
    s.describe = [this](pid_t pid, const WindowClass& cls) -> std::optional<platform::RunningApplication> {
      ++described;
      const Process& p = running.at(pid);
      platform::RunningApplication app;
      app.pid = pid;
      app.launchedAt = p.stamp;
      // Keeps the base name after the last slash: "/usr/bin/mailer" gives "mailer". With no slash,
      // rfind gives npos and npos + 1 wraps to 0, keeping the whole path.
      app.executable = p.executable.substr(p.executable.rfind('/') + 1);
      // The name comes from the second part of the window class when one is given, so a look with
      // kCalc names the process libreoffice-calc.
      app.name = cls ? cls->second : *app.executable;
      app.frameworks = {"folder-entry"};
      return app;
    };
    s.webEngines = [this](pid_t pid) {
      ++mapsRead;
      return running.at(pid).engines;
    };
    return s;
  }
};

// Both classes share their first part and differ in their second, which is what makes the second
// look of the last case a new description.
const WindowClass kWriter = std::pair<std::string, std::string>{"libreoffice", "libreoffice-writer"};
const WindowClass kCalc = std::pair<std::string, std::string>{"libreoffice", "libreoffice-calc"};

TEST(ProcessDescriptionsTest, AProcessIsDescribedAnewOnlyWhenItMayBeAnotherProgram) {
  constexpr const char* kWebKit = "libwebkit2gtk-4.1.so.0";
  struct Case {
    const char* what;
    std::function<void(Processes&)> between;  // what happens between two looks at process 7
    WindowClass second;                       // the window class of the second look
    int described;                            // descriptions made over both looks
    int mapsRead;                             // memory maps read over both looks
    bool engine;                              // the second look names the web engine
    std::uint64_t launchedAt;
  };
  // Worked case: "a library loaded since" raises libraryCode from 4000 to 94000, so the second
  // look reads the maps again (mapsRead 2) and finds WebKit. In "its data grew" the code stays
  // 4000, so the engine added is never seen.
  const Case cases[] = {
      {"nothing changed", [](Processes&) {}, kWriter, 1, 1, false, 100},
      {"its data grew: the code mapped is the same", [](Processes& p) { p.running[7].engines = {kWebKit}; }, kWriter,
       1, 1, false, 100},
      {"a library loaded since", [](Processes& p) {
         p.running[7].libraryCode += 90000;
         p.running[7].engines = {kWebKit};
       },
       kWriter, 1, 2, true, 100},
      {"another library loaded since, no engine", [](Processes& p) { p.running[7].libraryCode += 300; }, kWriter, 1, 2,
       false, 100},
      {"its id taken by a later process", [](Processes& p) { p.running[7] = {}; p.running[7].stamp = 900; }, kWriter, 2, 2, false,
       900},
      {"it executed another program", [](Processes& p) { p.running[7].executable = "/usr/bin/other"; }, kWriter, 2, 2,
       false, 100},
      {"a window of another program of the same process", [](Processes&) {}, kCalc, 2, 2, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Processes procs;
    procs.running[7] = {};
    ProcessDescriptions descriptions(procs.source());
    // The first look describes and reads the maps once, so every case's counts start from 1 and 1.
    const auto first = descriptions.describe(7, kWriter);
    ASSERT_TRUE(first);
    c.between(procs);
    const auto second = descriptions.describe(7, c.second);
    ASSERT_TRUE(second);
    EXPECT_EQ(procs.described, c.described);
    EXPECT_EQ(procs.mapsRead, c.mapsRead);
    EXPECT_EQ(second->webEngines, c.engine ? std::vector<std::string>{kWebKit} : std::vector<std::string>{});
    EXPECT_EQ(second->frameworks, std::vector<std::string>{"folder-entry"});
    // launchedAt tells which process the second description came from: 900 where a later process
    // took id 7, with every other field back at its default.
    EXPECT_EQ(second->launchedAt, c.launchedAt);
    EXPECT_EQ(second->name, c.second->second);
  }
}

TEST(ProcessDescriptionsTest, AnEngineFoundIsNotLookedForAgain) {
  Processes procs;
  procs.running[7].engines = {"libQt6WebEngineCore.so.6"};
  ProcessDescriptions descriptions(procs.source());
  for (int look = 0; look < 3; ++look) {
    // The code grows by 10 before each look, yet only the first look reads the maps: once an
    // engine is found it is kept.
    procs.running[7].libraryCode += 10;
    EXPECT_EQ(descriptions.describe(7, kWriter)->webEngines, std::vector<std::string>{"libQt6WebEngineCore.so.6"});
  }
  EXPECT_EQ(procs.mapsRead, 1);
}

TEST(ProcessDescriptionsTest, AProcessGoneIsNone) {
  Processes procs;
  procs.running[7] = {};
  ProcessDescriptions descriptions(procs.source());
  ASSERT_TRUE(descriptions.describe(7, kWriter));
  // Erasing the pid makes launchStamp answer nullopt, and the kept description is not handed back.
  procs.running.erase(7);
  EXPECT_EQ(descriptions.describe(7, kWriter), std::nullopt);
}

TEST(ProcessDescriptionsTest, PastItsBoundOnlyProcessesStillRunningAreKept) {
  Processes procs;
  ProcessDescriptions descriptions(procs.source());
  procs.running[1] = {};
  descriptions.describe(1, kWriter);
  // Pids 2 to kMaxKept are each described and then erased, so with pid 1 the store holds kMaxKept
  // entries and only pid 1 is still running; pid 500 is one past the bound.
  for (pid_t pid = 2; pid <= static_cast<pid_t>(ProcessDescriptions::kMaxKept); ++pid) {
    procs.running[pid] = {};
    descriptions.describe(pid, kWriter);
    procs.running.erase(pid);
  }
  procs.running[500] = {};
  descriptions.describe(500, kWriter);
  const int before = procs.described;
  descriptions.describe(1, kWriter);
  descriptions.describe(500, kWriter);
  // Neither pid 1 nor pid 500 is described again, so room was made by dropping gone processes and
  // not the running ones.
  EXPECT_EQ(procs.described, before) << "the running ones kept";
}

TEST(ProcessDescriptionsTest, FromProcItDescribesAsDescribingAnewDoes) {
  ProcessDescriptions descriptions;
  const WindowClass cls = std::pair<std::string, std::string>{"platform_tests", "Platform_tests"};
  // The default constructor reads the real /proc, here for the test process itself.
  const auto kept = descriptions.describe(getpid(), cls);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept, x11::describeProcess(getpid(), cls));
  EXPECT_EQ(descriptions.describe(getpid(), cls), kept);
  EXPECT_TRUE(x11::libraryCode(getpid())) << "the size of the code mapped, from /proc";
}

}  // namespace
}  // namespace orvak
