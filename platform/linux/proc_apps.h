// What Linux tells about a running program outside the X server: when its process started
// (/proc/PID/stat), the folder of its executable, and the name and identifier of its desktop
// entry (platform/desktop_entries.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_entries.h"
#include "platform/workspace.h"

namespace orvak::x11 {

// When the process started, in clock ticks since boot; none when it is gone. A process id used
// again by a later process gives a later stamp.
std::optional<std::uint64_t> launchStamp(pid_t pid);
// Whether `ancestor` started `pid`, itself or through processes between (a sandbox's launchers).
bool startedBy(pid_t pid, pid_t ancestor);
// Whether the process `pid` launched at `launchedAt` (a stamp of `launchStamp`) still runs. One
// that has ended but is not yet reaped by its parent (a zombie) no longer does.
bool processRunning(pid_t pid, std::uint64_t launchedAt);
// How long ago the process `pid` launched at `launchedAt` started, in seconds, by the system's
// uptime; none when it no longer runs.
std::optional<double> secondsRunning(pid_t pid, std::uint64_t launchedAt);

// The names in an executable's folder (at most a few hundred, sorted), with "resources/app.asar"
// added when that file is there: the marks by which the capture knows Electron programs and
// Chromium-family browsers.
std::vector<std::string> frameworksIn(const std::filesystem::path& folder);

// The file names of the web engines' libraries the process has loaded (WebKitGTK, Qt WebEngine):
// the marks by which the capture knows a program that shows pages through one, whatever its
// toolkit ("libwebkit2gtk-4.1.so.0.8.4").
std::vector<std::string> webEnginesLoaded(pid_t pid);

// The path of the process's executable; none when it cannot be read (another user's process).
std::optional<std::filesystem::path> executableOf(pid_t pid);
// The file name of the process's executable, without the " (deleted)" the system adds once the
// file was replaced (a program rebuilt or upgraded while it runs); none when it cannot be read.
std::optional<std::string> programNameOf(pid_t pid);

// The size of the code the process has mapped from libraries (VmLib, in kB): it changes when the
// process loads or lets go of a library, not as its data grows. None when it cannot be read.
std::optional<std::uint64_t> libraryCode(pid_t pid);

// The running application of a process as `describeProcess` tells it, less the web engines it
// has loaded.
std::optional<platform::RunningApplication> describeProgram(
    pid_t pid, const std::optional<std::pair<std::string, std::string>>& windowClass);

// The running application of a process with what is known of it: the desktop entry's name and
// identifier, else the window class's; its launch stamp and frameworks. None when the process is
// gone.
std::optional<platform::RunningApplication> describeProcess(
    pid_t pid, const std::optional<std::pair<std::string, std::string>>& windowClass);

}  // namespace orvak::x11
