/*
 * Prepares LibreOffice for desktop tests: freshOfficeHome makes a home whose profile skips the
 * first-start prompts and holds copies of the fixtures, openInOffice starts the launcher on one of
 * them with that home and the GTK 3 plugin, and officeReader finds, through /proc, the soffice.bin
 * process descended from that launcher and waits for its window before making a reader. Call them
 * in that order.
 */
#include "tests/desktop/office_start.h"

#include <fstream>
#include <sstream>

#include "platform/linux/atspi_desktop.h"
#include "tests/support/temp_home.h"

namespace orvak::test {

namespace fs = std::filesystem;

namespace {

// An unopened file gives an empty string, so the stat parse below fails and the climb ends.
std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

fs::path freshOfficeHome(const std::string& name, const std::vector<std::string>& documents) {
  const fs::path home = freshDir(name);
  const auto user = home / ".config/libreoffice/4/user";
  fs::create_directories(user);
  std::ofstream(user / "registrymodifications.xcu")
      << R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>7.4</value></prop></item>
</oor:items>
)";
  for (const auto& document : documents) fs::copy_file(kOfficeFixtures / document, home / document);
  return home;
}

std::unique_ptr<ChildProcess> openInOffice(const fs::path& home, const std::string& document) {
  return std::make_unique<ChildProcess>(
      std::vector<std::string>{"soffice", "--norestore", "--nologo", (home / document).string()},
      std::vector<std::string>{"HOME=" + home.string(), "SAL_USE_VCLPLUGIN=gtk3"}, true);
}

std::optional<pid_t> officeProcess(pid_t launcher) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    pid_t pid = 0;
    try {
      pid = static_cast<pid_t>(std::stoi(entry.path().filename().string()));
    } catch (const std::exception&) {
      continue;
    }
    std::error_code ec;
    // An exe link that cannot be read gives an empty path, so that process is skipped like any
    // other executable.
    if (fs::read_symlink(entry.path() / "exe", ec).filename() != "soffice.bin") continue;
    // Climbs parents from the candidate itself: with launcher 470, a soffice.bin 500 whose parent
    // 480 has parent 470 returns 500; reaching pid 1 or 0 gives up on that candidate.
    for (pid_t up = pid; up > 1;) {
      if (up == launcher) return pid;
      std::istringstream stat(fileText("/proc/" + std::to_string(up) + "/stat"));
      std::string skip;
      stat >> skip >> skip >> skip >> up;  // pid, name, state, parent
      if (!stat) break;
    }
  }
  return std::nullopt;
}

std::unique_ptr<ProgramReader> officeReader(pid_t launcher, const std::string& bundleId) {
  // The first process makes the profile and starts the lasting one: that one shows the window.
  const auto desktop = std::make_shared<atspi::AtspiDesktop>();
  std::optional<pid_t> pid;
  // Each try searches /proc again, so a process that starts late is still found; success also
  // needs a non-empty window list.
  const bool shown = pollUntil(120, [&] {
    pid = officeProcess(launcher);
    if (!pid) return false;
    const auto windows = desktop->application(*pid).attribute(ax::attr::windows);
    return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
  });
  if (!shown) return nullptr;
  return std::make_unique<ProgramReader>(*pid, bundleId);
}

}  // namespace orvak::test
