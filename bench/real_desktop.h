// What the benchmarks that read real programs on the test desktop share: a capturer on the
// desktop's accessibility tree, and a program's window brought in front.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "app/capture/capturer.h"
#include "core/base/json.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"

namespace orvak::bench {

// A process and the one among its descendants that shows the window (Writer's launcher starts
// the office program; a terminal runs its shell below itself).
inline pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string skip;
  pid_t up = 0;
  stat >> skip >> skip >> skip >> up;  // pid, name, state, parent
  return stat ? up : 0;
}

inline bool descends(pid_t pid, pid_t from) {
  for (int steps = 0; pid > 1 && steps < 64; ++steps, pid = parentOf(pid)) {
    if (pid == from) return true;
  }
  return false;
}

// The accessibility tree and the X workspace a benchmark reads real programs through; none, and
// the benchmark skipped saying why, outside a test desktop with accessibility on.
struct RealDesktop {
  std::shared_ptr<atspi::AtspiDesktop> desktop;
  std::shared_ptr<x11::X11Workspace> workspace;
};

inline std::optional<RealDesktop> openRealDesktop(benchmark::State& state) {
  RealDesktop real{std::make_shared<atspi::AtspiDesktop>(), x11::X11Workspace::open()};
  if (!real.desktop->isProcessTrusted() || !real.workspace) {
    state.SkipWithError("needs a desktop with accessibility on: run under scripts/with-desktop");
    return std::nullopt;
  }
  return real;
}

// The keyboard is a simulated one that nobody presses: the benchmark asks for each capture itself.
inline std::shared_ptr<Capturer> capturerOn(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                            const std::shared_ptr<x11::X11Workspace>& workspace, bool keep) {
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  capturer->keepWalk = keep;
  return capturer;
}

inline bool toFront(x11::X11Workspace& workspace, pid_t pid) {
  return test::pollUntil(30, [&] {
    workspace.activate(pid);
    const auto front = workspace.frontmostApplication();
    return front && front->pid == pid;
  });
}

}  // namespace orvak::bench
