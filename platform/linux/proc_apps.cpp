#include "platform/linux/proc_apps.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include <unistd.h>

#include "core/page/program_facts.h"

namespace orvak::x11 {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFolderEntries = 512;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

struct ProcessStat {
  char state = '?';
  pid_t parent = 0;
  std::uint64_t started = 0;
};

std::optional<ProcessStat> processStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return std::nullopt;
  // The command name in parentheses may hold spaces and parentheses: count fields after the last.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  ProcessStat out;
  // Fields 3 (state) to 22 (starttime).
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return std::nullopt;
    if (i == 3) out.state = field.empty() ? '?' : field.front();
    if (i == 4) out.parent = static_cast<pid_t>(std::strtol(field.c_str(), nullptr, 10));
  }
  char* end = nullptr;
  const unsigned long long value = std::strtoull(field.c_str(), &end, 10);
  if (end == field.c_str() || *end != '\0') return std::nullopt;
  out.started = value;
  return out;
}

// Whether `file` is a library of a web engine a program may show its content through.
bool isWebEngine(const std::string& file) {
  const auto startsIt = [&](std::string_view library) { return file.starts_with(library); };
  return std::ranges::any_of(WebEngines::webKitGtk, startsIt) || std::ranges::any_of(WebEngines::qtWebEngine, startsIt);
}

// A program maps a few thousand files at most; past this many lines nothing more is looked for.
constexpr int kMaxMapLines = 20000;

}  // namespace

std::vector<std::string> webEnginesLoaded(pid_t pid) {
  std::vector<std::string> out;
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  for (int lines = 0; lines < kMaxMapLines && std::getline(in, line); ++lines) {
    const auto slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash + 1);
    if (isWebEngine(file) && std::find(out.begin(), out.end(), file) == out.end()) out.push_back(file);
  }
  return out;
}

std::optional<std::uint64_t> launchStamp(pid_t pid) {
  const auto stat = processStat(pid);
  if (!stat) return std::nullopt;
  return stat->started;
}

bool startedBy(pid_t pid, pid_t ancestor) {
  // A sandbox puts a few launchers between a program and the processes it starts; a chain longer
  // than this is no program's own.
  constexpr int kMaxLevels = 16;
  for (int level = 0; level < kMaxLevels && pid > 1; ++level) {
    const auto stat = processStat(pid);
    if (!stat) return false;
    pid = stat->parent;
    if (pid == ancestor) return true;
  }
  return false;
}

bool processRunning(pid_t pid, std::uint64_t launchedAt) {
  const auto stat = processStat(pid);
  // Z: ended, waiting for its parent; X: being torn down.
  return stat && stat->started == launchedAt && stat->state != 'Z' && stat->state != 'X';
}

std::optional<double> secondsRunning(pid_t pid, std::uint64_t launchedAt) {
  if (!processRunning(pid, launchedAt)) return std::nullopt;
  std::ifstream in("/proc/uptime");
  double uptime = 0;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  if (!(in >> uptime) || ticks <= 0) return std::nullopt;
  return std::max(0.0, uptime - static_cast<double>(launchedAt) / static_cast<double>(ticks));
}

std::vector<std::string> frameworksIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end && out.size() < kMaxFolderEntries;
       it.increment(ec)) {
    out.push_back(it->path().filename().string());
  }
  if (fs::exists(folder / "resources" / "app.asar", ec)) out.emplace_back("resources/app.asar");
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<fs::path> executableOf(pid_t pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

std::optional<std::string> programNameOf(pid_t pid) {
  const auto exe = executableOf(pid);
  if (!exe) return std::nullopt;
  std::string name = exe->filename().string();
  constexpr std::string_view kReplaced = " (deleted)";
  if (name.ends_with(kReplaced)) name.resize(name.size() - kReplaced.size());
  return name;
}

std::optional<std::uint64_t> libraryCode(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("VmLib:")) continue;
    char* end = nullptr;
    const unsigned long long kb = std::strtoull(line.c_str() + 6, &end, 10);
    if (end == line.c_str() + 6) return std::nullopt;
    return kb;
  }
  return std::nullopt;
}

std::optional<platform::RunningApplication> describeProgram(
    pid_t pid, const std::optional<std::pair<std::string, std::string>>& windowClass) {
  const auto stamp = launchStamp(pid);
  if (!stamp) return std::nullopt;
  platform::RunningApplication app;
  app.pid = pid;
  app.launchedAt = *stamp;
  const auto exe = executableOf(pid);
  if (exe) {
    app.frameworks = frameworksIn(exe->parent_path());
    app.executable = exe->filename().string();
  }
  const std::string instance = windowClass ? windowClass->first : "";
  const std::string cls = windowClass ? windowClass->second : "";
  if (auto entry = platform::findDesktopEntry(instance, cls, app.executable.value_or(""))) {
    app.name = entry->name;
    app.bundleId = entry->id;
  } else if (!cls.empty()) {
    app.name = cls;
    app.bundleId = lower(cls);
  } else if (app.executable) {
    app.name = app.executable;
  }
  return app;
}

std::optional<platform::RunningApplication> describeProcess(
    pid_t pid, const std::optional<std::pair<std::string, std::string>>& windowClass) {
  auto app = describeProgram(pid, windowClass);
  // A program of the system's own folders has no framework folder of its own: the web engine it
  // shows pages through is known by the libraries it has loaded.
  if (app && app->executable) app->webEngines = webEnginesLoaded(pid);
  return app;
}

}  // namespace orvak::x11
