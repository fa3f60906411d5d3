// Threads and memory over many reads, one after another, through the whole application on the
// simulated desktop (the sample article, the on-device voice, the null device, muted, the band
// drawn nowhere): what the process holds after its first read and after its fiftieth. Goal: as
// many threads after the fiftieth read as after the first, and resident memory within 25 MB of
// what it held after the first. Counters: `idle_threads`, before any read (the queues that serve
// every read, the capture's, the voice's and the sound device's, start with the first);
// `threads_1`, `threads_50`; `rss_1_mb`, `rss_50_mb` and `rss_growth_mb`, their difference.
// A finished read must leave nothing behind: a queue held by a cancelled time-out once kept every
// player's thread alive for 30 s.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/highlight/highlighter.h"
#include "bench/process_usage.h"
#include "bench/sim_app.h"

namespace {

using namespace orvak;

const char* kSoakScene = ORVAK_SOURCE_DIR "/resources/samples/article.scene.json";

// A band shown nowhere: the read's highlighter runs as it does on a screen.
struct UnseenOverlay final : HighlightOverlay {
  void show(const std::vector<ax::Rect>&, const std::optional<ax::Rect>&, const std::optional<ax::Rect>&,
            const std::vector<ax::Rect>&) override {}
  void close() override {}
};

void BM_FiftyReadsThreadsAndMemory(benchmark::State& state) {
  for (auto _ : state) {
    bench::SimApp sim(sim::SimDesktop::load(kSoakScene), "orvak-bench-soak",
                      [](bool) { return std::make_shared<UnseenOverlay>(); });
    const int idleThreads = bench::threadCount();
    double rss1 = 0;
    int threads1 = 0;
    for (int read = 1; read <= 50; ++read) {
      if (!sim.readOnce()) {
        state.SkipWithError("a read did not end");
        return;
      }
      if (read == 1) {
        rss1 = bench::residentMb();
        threads1 = bench::threadCount();
      }
    }
    const double rss50 = bench::residentMb();
    state.counters["idle_threads"] = idleThreads;
    state.counters["threads_1"] = threads1;
    state.counters["threads_50"] = bench::threadCount();
    state.counters["rss_1_mb"] = rss1;
    state.counters["rss_50_mb"] = rss50;
    state.counters["rss_growth_mb"] = rss50 - rss1;
  }
}
BENCHMARK(BM_FiftyReadsThreadsAndMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
