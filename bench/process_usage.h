// What this process holds, read from /proc/self: resident memory, its peak, threads. For the
// benchmarks that show memory and threads over reads.
#pragma once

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

}  // namespace orvak::bench
