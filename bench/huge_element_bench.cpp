// What one element holding 50 MB of text costs a read of its window through AT-SPI: a Qt program
// whose one paragraph is that long (tests/desktop_fixture/hostile_window.cpp), read by the
// capturer as a double tap reads it. Arg `ranges`: 1, the program answers the range asked, as a
// well-behaved one does (the walk takes its first 2 MiB); 0, it answers every range with the
// whole text (a reply over the connection's bound, which ends the connection).
// Counters: `base_rss_mb`, what the process held after a first read, its memory given back;
// `peak_rss_mb`, the most it held during a read; `read_rss_mb`, the difference; `after_rss_mb`,
// what it held once the reads were over, their memory given back; `taken_mb`, the text a read took of the element. Goal: a
// read costs about what it takes, not what the element holds: `read_rss_mb` a small multiple of
// `taken_mb` and far below 50, `after_rss_mb` near `base_rss_mb`.
//
// Needs a desktop with accessibility on: `make bench` runs the benchmarks under scripts/with-desktop.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <optional>
#include <string>

#include "app/capture/capturer.h"
#include "bench/process_usage.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/program_in_front.h"

namespace {

using namespace orvak;

std::optional<CaptureOutcome> captureOnce(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 120);
  return outcome;
}

void BM_HugeElementReadMemory(benchmark::State& state) {
  const bool ranges = state.range(0) != 0;
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  if (!desktop->isProcessTrusted()) {
    state.SkipWithError("needs a desktop with accessibility on: run under scripts/with-desktop");
    return;
  }
  test::ChildProcess program({ORVAK_HOSTILE_FIXTURE, "50", "1", ranges ? "ranges" : "whole"});
  if (program.readLine(120) != "ready" || !test::pollUntil(60, [&] {
        auto windows = desktop->application(program.pid()).attribute(ax::attr::windows);
        return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
      })) {
    state.SkipWithError("the program never showed its window");
    return;
  }
  platform::RunningApplication app;
  app.pid = program.pid();
  app.name = "Hostile";
  auto front = std::make_shared<test::ProgramInFront>(app);
  auto scene = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  auto capturer = Capturer::make(desktop, front, std::make_shared<sim::SimEvents>(scene));

  // A first read maps in what any read uses (the Unicode tables of the libraries, the code): held
  // once by the process whatever it reads, it is not what this read costs.
  if (!captureOnce(*capturer)) {
    state.SkipWithError("the first read never ended");
    return;
  }
  malloc_trim(0);
  const double baseMb = bench::residentMb();
  double peakMb = 0;
  double takenMb = 0;
  for (auto _ : state) {
    bench::resetPeakResident();
    const auto outcome = captureOnce(*capturer);
    peakMb = std::max(peakMb, bench::peakResidentMb());
    if (!outcome) {
      state.SkipWithError("the read never ended");
      return;
    }
    if (const auto* c = std::get_if<Capture>(&*outcome)) {
      std::size_t bytes = 0;
      for (const auto& t : c->nodeTexts) bytes += t ? t->size() : 0;
      takenMb = static_cast<double>(bytes) / (1 << 20);
    } else {
      takenMb = 0;
    }
  }
  state.counters["base_rss_mb"] = baseMb;
  state.counters["peak_rss_mb"] = peakMb;
  state.counters["read_rss_mb"] = peakMb - baseMb;
  malloc_trim(0);  // as the application does once a read has ended
  state.counters["after_rss_mb"] = bench::residentMb();
  state.counters["taken_mb"] = takenMb;
}
BENCHMARK(BM_HugeElementReadMemory)->Arg(1)->Arg(0)->ArgName("ranges")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
