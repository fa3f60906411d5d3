// A very large page handed to a player: how long from speak() until the engine has the first
// sentence, and from stop() until the read has ended. The engine only records what it is sent;
// the graph plays on the null device, muted. Counters (means over the iterations): `call_ms`, the
// speak() call itself on the caller's thread; `stop_ms`, from stop() to the end of the read.
// A page's size must not delay its first sentence or its stop: the player splits a stretch per
// turn of its queue and reads at most 2 MiB of text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "app/audio/audio_graph.h"
#include "app/player/player.h"
#include "bench/process_usage.h"
#include "bench/sim_app.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/audio_device.h"
#include "speech/engine.h"

namespace {

using namespace orvak;

// Remembers when the first sentence arrived; everything else is dropped.
class FirstSendEngine final : public SpeechEngine {
 public:
  Vendor vendor() const override { return Vendor::onDevice; }
  std::string label() const override { return "bench"; }
  std::string model() const override { return "bench"; }
  std::string voice() const override { return "bench"; }
  double sampleRate() const override { return 24000; }
  void prepare() override { firstSendAt = 0; }
  void send(const std::string&, int, bool) override {
    std::uint64_t none = 0;
    firstSendAt.compare_exchange_strong(none, dispatch::monotonicNanos());
  }
  void cancel() override {}

  std::atomic<std::uint64_t> firstSendAt{0};
};

// Paragraphs of ordinary prose, with abbreviations, numbers and quotes, up to `bytes`.
std::string page(std::size_t bytes) {
  const std::string paragraph =
      "The survey of the northern valley began in March, when Dr. Ellis and her team of six arrived with "
      "the instruments. They measured 3.5 km of the river bank in the first week. \"It was slow work,\" "
      "she wrote, \"but the data were better than we hoped.\" By the end of the month the maps were done; "
      "the report followed in May, e.g. the chapter on floods, and the U.S. office asked for copies.\n";
  std::string text;
  text.reserve(bytes + paragraph.size());
  while (text.size() < bytes) text += paragraph;
  return text;
}

void BM_BigPageFirstSentence(benchmark::State& state) {
  const std::string text = page(static_cast<std::size_t>(state.range(0)) << 20);
  auto graph = AudioGraph::make(platform::makeNullAudioDevice(), [](const std::string&) {});
  auto engine = std::make_shared<FirstSendEngine>();
  double stopMs = 0;
  double callMs = 0;
  int n = 0;
  for (auto _ : state) {
    ReadOptions opts;
    opts.mute = true;
    auto setup = Player::forRead(Vendor::onDevice, engine, "bench", dispatch::monotonicNanos(), 0, opts);
    setup.graph = graph;
    auto player = Player::make(std::move(setup));
    std::atomic<bool> ended = false;
    player->onEnd = [&](const ReadTiming&) { ended = true; };
    player->begin();
    // The player prepares the engine on its queue, later: until then the engine still holds the
    // last iteration's time, which the wait below would take for this one's.
    engine->firstSendAt = 0;
    const auto start = dispatch::monotonicNanos();
    player->speak(text, nullptr, 0, "top");
    callMs += static_cast<double>(dispatch::monotonicNanos() - start) / 1e6;
    if (!dispatch::mainloop::runUntil([&] { return engine->firstSendAt.load() != 0; }, 120)) {
      state.SkipWithError("no sentence was sent within 120 s");
      break;
    }
    const std::uint64_t sentAt = engine->firstSendAt.load();
    if (sentAt < start) {
      state.SkipWithError("the first sentence was sent before the read started: a time of another read");
      break;
    }
    state.SetIterationTime(static_cast<double>(sentAt - start) / 1e9);
    const auto stopAt = dispatch::monotonicNanos();
    player->stop("user");
    dispatch::mainloop::runUntil([&] { return ended.load(); }, 120);
    stopMs += static_cast<double>(dispatch::monotonicNanos() - stopAt) / 1e6;
    n += 1;
  }
  if (n > 0) state.counters["stop_ms"] = stopMs / n;
  if (n > 0) state.counters["call_ms"] = callMs / n;
  graph->forceRebuild();
}
BENCHMARK(BM_BigPageFirstSentence)
    ->Arg(10)
    ->Arg(60)
    ->ArgName("MB")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A browser window whose page holds `chars` characters in paragraphs of about 2,000: the scene of
// a huge page as the simulated desktop serves it, built in memory.
std::shared_ptr<sim::SimDesktop> hugeScene(std::size_t chars) {
  std::string paragraph;
  while (paragraph.size() < 2000) {
    paragraph += "The keeper climbed the winding stair each night at dusk and trimmed the wick before the ships came in. ";
  }
  json::Json paragraphs = json::Json::array();
  double y = 120;
  for (std::size_t n = 0; n < chars; n += paragraph.size(), y += 70) {
    paragraphs.push_back({{"role", "AXStaticText"}, {"value", paragraph}, {"frame", {40, y, 900, 60}}});
  }
  json::Json page = {{"role", "AXWebArea"},
                     {"title", "Huge"},
                     {"url", "https://example.org/huge"},
                     {"frame", {0, 70, 1280, 760}},
                     {"children", {{{"role", "AXGroup"}, {"frame", {0, 70, 1280, 760}}, {"children", std::move(paragraphs)}}}}};
  json::Json window = {{"ref", "win"}, {"title", "Huge"}, {"frame", {0, 30, 1280, 800}}, {"children", {std::move(page)}}};
  json::Json app = {{"ref", "browser"},    {"name", "Firefox"}, {"bundleId", "org.mozilla.firefox"},
                    {"pid", 4100},         {"windows", {std::move(window)}}};
  return sim::SimDesktop::fromJson(json::Json{{"frontmost", "browser"}, {"applications", {std::move(app)}}});
}

// A double tap on a huge page (45 million characters of text, the 63 MB scene a review measured)
// to its first sentence heard, through the whole application, and what the process held at its
// peak meanwhile. Counters: `peak_rss_mb`, the most the process held during a read, the scene in
// memory included (goal: under 300); `scene_rss_mb`, what it held before the read, the scene's
// text and elements; `read_rss_mb`, the difference, what the read itself took; `walk_ms` and
// `clean_ms` of the capture. Goal: the first sentence within 2 s: the walk and the cleaner stop
// at 2 MiB of text, so a page far larger than anyone reads costs no more than that.
void BM_HugePageDoubleTapToFirstSentence(benchmark::State& state) {
  bench::SimApp sim(hugeScene(static_cast<std::size_t>(state.range(0)) * 1'000'000), "orvak-bench-huge-page");
  // The scene stands for the other program's page: what building it left free goes back, so that
  // what is measured is the scene as held and what the read adds to it.
  malloc_trim(0);
  const double sceneMb = bench::residentMb();
  double peakMb = 0, walk = 0, clean = 0;
  int n = 0;
  for (auto _ : state) {
    bench::resetPeakResident();
    const auto ended = sim.readOnce(120);
    peakMb = std::max(peakMb, bench::peakResidentMb());
    if (!ended || !ended->firstAudioSampleMs) {
      state.SkipWithError("no first sound within 120 s");
      break;
    }
    state.SetIterationTime((*ended->firstAudioSampleMs + ended->hotkeyEventLagMs) / 1000);
    walk += ended->axWalkMs.value_or(0);
    clean += ended->cleanMs.value_or(0);
    ++n;
  }
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["scene_rss_mb"] = sceneMb;
  state.counters["read_rss_mb"] = peakMb - sceneMb;
  if (n > 0) {
    state.counters["walk_ms"] = walk / n;
    state.counters["clean_ms"] = clean / n;
  }
}
BENCHMARK(BM_HugePageDoubleTapToFirstSentence)
    ->Arg(45)
    ->ArgName("Mchars")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
