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

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/highlight/highlighter.h"
#include "bench/process_usage.h"
#include "bench/sim_app.h"
#include "core/base/json.h"
#include "core/base/read_file.h"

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

// The sample article's window with its page replaced by `chars` characters of prose in paragraphs
// of about 400, one under another.
std::shared_ptr<sim::SimDesktop> longPage(std::size_t chars) {
  json::Json scene = json::parse(*readWholeFile(kSoakScene));
  std::function<json::Json*(json::Json&)> page = [&](json::Json& n) -> json::Json* {
    if (n.value("ref", "") == "page") return &n;
    if (n.contains("children")) {
      for (auto& c : n["children"]) {
        if (auto* found = page(c)) return found;
      }
    }
    return nullptr;
  };
  json::Json* area = page(scene["applications"][0]["windows"][0]);
  if (!area) throw std::runtime_error("the sample article has no page");
  const std::string sentence = "The keeper wrote the weather in the log at every change of the watch, and the log grew. ";
  json::Json paragraphs = json::Json::array();
  std::size_t total = 0;
  for (int i = 0; total < chars; ++i) {
    std::string text = "Entry " + std::to_string(i + 1) + ". ";
    while (text.size() < 400) text += sentence;
    total += text.size();
    paragraphs.push_back({{"role", "AXStaticText"}, {"value", text}, {"frame", {100, 120 + 60 * i, 1000, 60}}});
  }
  (*area)["children"] = std::move(paragraphs);
  return sim::SimDesktop::fromJson(scene);
}

// Fifty reads of a page of 280,000 characters: whatever the kept walk and the reads hold, resident
// memory after the fiftieth read is within 10 MB of what it was after the fifth. Counters:
// `rss_5_mb`, `rss_50_mb`, `rss_growth_mb` (their difference), `threads_5`, `threads_50`.
void BM_FiftyReadsOfALongPage(benchmark::State& state) {
  for (auto _ : state) {
    bench::SimApp sim(longPage(280'000), "orvak-bench-soak-long",
                      [](bool) { return std::make_shared<UnseenOverlay>(); });
    double rss5 = 0;
    int threads5 = 0;
    for (int read = 1; read <= 50; ++read) {
      if (!sim.readOnce(60)) {
        state.SkipWithError("a read did not end");
        return;
      }
      if (read == 5) {
        rss5 = bench::residentMb();
        threads5 = bench::threadCount();
      }
    }
    const double rss50 = bench::residentMb();
    state.counters["rss_5_mb"] = rss5;
    state.counters["rss_50_mb"] = rss50;
    state.counters["rss_growth_mb"] = rss50 - rss5;
    state.counters["threads_5"] = threads5;
    state.counters["threads_50"] = bench::threadCount();
  }
}
BENCHMARK(BM_FiftyReadsOfALongPage)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
