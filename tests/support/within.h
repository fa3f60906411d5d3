// Waiting for what another thread of the test's process does: it gets there in microseconds, and
// even on a loaded machine within seconds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvak::test {

// Yields until `ready` holds; false once 30 s have passed without it.
inline bool within30s(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace orvak::test
