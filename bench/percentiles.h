// Timings as the benchmarks report them: the 50th and 99th percentiles of each iteration's
// milliseconds, where an average would hide the slow ones a user notices.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace orvak::bench {

// The value `p` (0 to 1) of the way up the sorted values; 0 for none.
inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * double(v.size() - 1))];
}

// Runs `body` once an iteration and reports its p50_ms and p99_ms.
template <class F>
void timed(benchmark::State& state, F&& body) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
}

}  // namespace orvak::bench
