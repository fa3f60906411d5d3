// What each program in front is, kept per process. Every read asks which program is in front, and
// describing a process anew lists its executable's folder, looks for its desktop entry (among
// every installed one, for a window class no entry is named after) and reads its memory map for
// web engines: milliseconds of every read on a loaded machine, for an answer that does not change.
//
// A description is kept for one process showing one window class: a process id used again by a
// later process comes with another launch stamp, a process that executed another program has
// another executable, and one process shows windows of several programs (the office suite's word
// processor and spreadsheet) told apart by their class. What else describes a process is fixed
// for its life but the web engines it has loaded: a program may load one after its first read (a
// mail program, when it first shows a message). Until one is found they are looked for again
// whenever the code the process has mapped grew or shrank, which loading a library changes and
// growing data does not.
//
// A value type; its owner guards it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/workspace.h"

namespace orvak::x11 {

// A window's class: its instance name and class name (WM_CLASS).
using WindowClass = std::optional<std::pair<std::string, std::string>>;

class ProcessDescriptions {
 public:
  // How a process is looked at: /proc by default.
  struct Source {
    std::function<std::optional<std::uint64_t>(pid_t)> launchStamp;
    // The path of its executable; none when it cannot be read.
    std::function<std::optional<std::string>(pid_t)> executable;
    // The size of the code it has mapped from libraries; none when it cannot be read.
    std::function<std::optional<std::uint64_t>(pid_t)> libraryCode;
    // The process described anew, less the web engines it has loaded.
    std::function<std::optional<platform::RunningApplication>(pid_t, const WindowClass&)> describe;
    std::function<std::vector<std::string>(pid_t)> webEngines;
  };
  static Source fromProc();

  explicit ProcessDescriptions(Source source = fromProc());

  // The process as `describeProcess` describes it; none when it is gone.
  std::optional<platform::RunningApplication> describe(pid_t pid, const WindowClass& windowClass);

  // Descriptions kept at most: past this many, those of processes that ended are let go, and all
  // of them when no process had ended.
  static constexpr std::size_t kMaxKept = 64;

 private:
  struct Kept {
    std::optional<std::string> executable;
    WindowClass windowClass;
    platform::RunningApplication app;
    std::optional<std::uint64_t> libraryCode;
  };
  // Looks for web engines again while none was found and the code mapped changed.
  void recheckEngines(Kept& kept);
  void makeRoom();

  Source source_;
  std::vector<Kept> kept_;
};

}  // namespace orvak::x11
