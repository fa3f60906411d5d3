/*
 * Finds and starts the desktop's own settings program for a pane. settingsCommands turns a
 * colon-separated desktop list into candidate commands, in list order. canOpenDesktopSettings and
 * openDesktopSettings both read XDG_CURRENT_DESKTOP through commandsHere and resolve each
 * command's first word against PATH with findProgram. Opening starts the first command that
 * resolves and spawns, in a new session with its standard streams on /dev/null, and a detached
 * thread collects its exit so the caller never waits.
 */
#include "platform/linux/desktop_settings.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "core/base/log.h"

// Passed to posix_spawn so the settings program inherits this process's environment.
extern char** environ;

namespace orvak::platform {

namespace {

// The program's path on PATH, when there is an executable file of that name.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // With PATH unset, a fixed list of the usual binary directories is searched instead.
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string dir(dirs.substr(0, colon));
    // The last directory has no colon after it; npos leaves the view empty, so the loop ends after
    // that directory.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    // An empty entry, as in "a::b", is passed over rather than read as the current directory.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    // Only a regular file this process may execute counts: with PATH "/usr/bin:/bin" and only
    // /bin/x executable, the result is "/bin/x".
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

bool spawnDetached(const std::string& program, const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawn takes a null-terminated array of char pointers; the strings in argv outlive the
  // call, so the pointers stay valid.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // All three standard streams go to /dev/null, so the child's output never mixes with this
  // process's.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: the settings stay open when Orvak quits.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // rc is posix_spawn's error number; on failure no child exists and nothing needs reaping.
  if (rc != 0) return false;
  // Someone has to collect its exit status, or it stays behind as a zombie while we run.
  std::thread([pid] {
    int status = 0;
    // waitpid is retried only when a signal interrupted it; any other error ends the thread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

std::vector<std::vector<std::string>> settingsCommands(SettingsPane pane, const std::string& desktops) {
  const bool sound = pane == SettingsPane::sound;
  std::vector<std::vector<std::string>> out;
  std::string_view rest = desktops;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view desktop = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Unity uses GNOME's control center. "ubuntu:GNOME" gives one command, from the GNOME entry;
    // names not listed add nothing.
    if (desktop == "GNOME" || desktop == "Unity") {
      out.push_back({"gnome-control-center", sound ? "sound" : "universal-access"});
    } else if (desktop == "KDE") {
      out.push_back({"systemsettings", sound ? "kcm_pulseaudio" : "kcm_access"});
    } else if (desktop == "XFCE" && sound) {
      out.push_back({"pavucontrol"});
    }
  }
  return out;
}

namespace {

std::vector<std::vector<std::string>> commandsHere(SettingsPane pane) {
  const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
  return settingsCommands(pane, desktops != nullptr ? desktops : "");
}

const char* paneName(SettingsPane pane) { return pane == SettingsPane::accessibility ? "accessibility" : "sound"; }

}  // namespace

bool canOpenDesktopSettings(SettingsPane pane) {
  for (const auto& command : commandsHere(pane)) {
    // Only the first word of the command is looked up; its arguments are not checked.
    if (!findProgram(command.front()).empty()) return true;
  }
  return false;
}

bool openDesktopSettings(SettingsPane pane) {
  for (const auto& command : commandsHere(pane)) {
    const std::string program = findProgram(command.front());
    if (program.empty()) continue;
    // A spawn failure is logged and the next desktop's command is tried.
    if (spawnDetached(program, command)) return true;
    Log::write("settings: could not start " + command.front());
  }
  Log::write(std::string("settings: no settings program for ") + paneName(pane) + " on this desktop");
  return false;
}

}  // namespace orvak::platform
