// Four busy loops for every two cores, while the value lives: a machine as busy as a build beside
// everything else, for the benchmarks and desktop tests whose reads must hold on one.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/child_process.h"

namespace orvak::test {

struct BusyLoops {
  std::vector<std::unique_ptr<ChildProcess>> loops;
  explicit BusyLoops(bool on = true) {
    const unsigned cores = std::max(2U, std::thread::hardware_concurrency());
    for (unsigned i = 0; on && i < 2 * cores; ++i) {
      loops.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{"sh", "-c", "exec yes >/dev/null"},
                                                     std::vector<std::string>{}, true));
    }
  }
};

}  // namespace orvak::test
