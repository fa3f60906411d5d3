// What this process holds, read from /proc/self: resident memory, its peak, threads. For the
// benchmarks that show memory and threads over reads.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvak::bench {

// A "Name:   value" field of /proc/self/status as a number (kB for memory), -1 when absent.
inline double procStatus(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::stod(line.substr(name.size() + 1));
  }
  return -1;
}

inline double residentMb() { return procStatus("VmRSS") / 1024; }
// The most this process held at once since it started or since `resetPeakResident`.
inline double peakResidentMb() { return procStatus("VmHWM") / 1024; }
// Starts the peak over from what is held now (Linux 4.0 and later).
inline void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
inline int threadCount() { return static_cast<int>(procStatus("Threads")); }

// How often this process's other threads went to sleep and were woken (voluntary context switches,
// summed), leaving out the calling thread: what a benchmark's idle span costs besides its own wait.
inline long otherThreadsWakeups() {
  const std::string self = std::to_string(gettid());
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename() == self) continue;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
  }
  return total;
}

}  // namespace orvak::bench
