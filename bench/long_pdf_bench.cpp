// The first read of a 500-page PDF in two columns (tests/desktop/long_pdf.h), Evince opened at page
// 304, from the double tap to the first audio sample, each read by a fresh capturer (nothing kept
// from the read before), beside the same document taken whole as a read took it before it took a
// part from the view (the whole walk, its pages put in column order, the cleaning), in turn so a
// busy moment of the machine falls on both alike. Counters: `first_sound_p50_ms` and `_p90_ms`,
// `text_p50_ms` (the tap to the cleaned text), `walk_p50_ms` and `clean_p50_ms` of the read's
// capture, `start_page` (the page the read's first entry says it is on, the median), and
// `whole_p50_ms` with `whole_walk_p50_ms` and `whole_clean_p50_ms` for the document taken whole;
// the one-minute load average when the benchmark began and ended (`load`, `load_end`). The
// argument 1 runs the same beside busy loops, four for every two cores.
//
// Needs a desktop with Evince and groff: `make bench` runs the benchmarks under scripts/with-desktop.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "app/capture/page_columns.h"
#include "bench/first_sound_reader.h"
#include "bench/percentiles.h"
#include "bench/real_desktop.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "core/page/cleaner.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "tests/desktop/busy_loops.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/long_pdf.h"

namespace {

using namespace orvak;

constexpr int kTries = 8;
constexpr int kPageInView = 304;

void BM_LongPdfFirstSoundInEvince(benchmark::State& state) {
  const bool busy = state.range(0) != 0;
  const double load = bench::loadAverage();
  const auto real = bench::openRealDesktop(state);
  if (!real) return;
  const auto& desktop = real->desktop;
  const auto& workspace = real->workspace;
  const auto almanac = test::tideAlmanac();
  if (!almanac) {
    state.SkipWithError("groff made no almanac");
    return;
  }
  const auto home = std::filesystem::temp_directory_path() / "orvak-long-pdf-bench-home";
  std::filesystem::create_directories(home);
  test::ChildProcess evince({"evince", "--page-index=" + std::to_string(kPageInView), almanac->string()},
                            {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                             "XDG_DATA_HOME=" + (home / ".local/share").string()},
                            test::ChildProcess::Output::quiet);
  if (!test::pollUntil(120, [&] {
        const auto windows = desktop->application(evince.pid()).attribute(ax::attr::windows);
        return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
      }) ||
      !bench::toFront(*workspace, evince.pid())) {
    state.SkipWithError("Evince showed no window");
    return;
  }
  // Shown and its pages' text filled in: two reads in a row read the same.
  {
    auto settling = bench::capturerOn(desktop, workspace, false);
    if (!bench::readsTheSameTwice(*settling, 180, [&] { return bench::toFront(*workspace, evince.pid()); })) {
      state.SkipWithError("Evince never read the same twice");
      return;
    }
  }
  bench::Reader reader(platform::makeNullAudioDevice());
  const test::BusyLoops loops(busy);
  const ReadingProfile profile = profileFor("org.gnome.Evince");
  std::vector<double> sound, text, walk, clean, pages, whole, wholeWalk, wholeClean;
  for (auto _ : state) {
    bench::toFront(*workspace, evince.pid());
    auto capturer = bench::capturerOn(desktop, workspace, false);
    const auto r = reader.read(*capturer);
    if (r) {
      sound.push_back(r->firstSampleMs);
      text.push_back(r->toTextMs);
      if (r->capture) {
        walk.push_back(r->capture->axWalkMs);
        clean.push_back(r->capture->cleanMs);
        const auto& c = r->capture->clean;
        const auto first = test::firstAlmanacEntry(text::graphemeSubstring(c.text, c.start.offset, c.chars - c.start.offset));
        pages.push_back(first ? first->page : 0);
      }
      state.SetIterationTime(r->firstSampleMs / 1000);
    }
    // The document whole, as the read took it before.
    const auto window = AXWalker::pickWindow(desktop->application(evince.pid()));
    if (!window) continue;
    const std::uint64_t began = Clock::now();
    const WalkResult all = AXWalker::walk(*window, {}, profile.tree);
    const double walked = Clock::ms(began);
    const std::uint64_t cleaning = Clock::now();
    const auto ordered = PageColumns::inReadingOrder(all, Clock::now() + static_cast<std::uint64_t>(PageColumns::kAskSeconds * 1e9));
    Cleaner::clean(ordered ? *ordered : all.nodes, all.windowFrame, profile, all.url);
    wholeWalk.push_back(walked);
    wholeClean.push_back(Clock::ms(cleaning));
    whole.push_back(Clock::ms(began));
  }
  bench::reportLoad(state, load);
  state.counters["first_sound_p50_ms"] = bench::percentile(sound, 0.5);
  state.counters["first_sound_p90_ms"] = bench::percentile(sound, 0.9);
  state.counters["text_p50_ms"] = bench::percentile(text, 0.5);
  state.counters["walk_p50_ms"] = bench::percentile(walk, 0.5);
  state.counters["clean_p50_ms"] = bench::percentile(clean, 0.5);
  state.counters["start_page"] = bench::percentile(pages, 0.5);
  state.counters["whole_p50_ms"] = bench::percentile(whole, 0.5);
  state.counters["whole_walk_p50_ms"] = bench::percentile(wholeWalk, 0.5);
  state.counters["whole_clean_p50_ms"] = bench::percentile(wholeClean, 0.5);
}
BENCHMARK(BM_LongPdfFirstSoundInEvince)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTries);

}  // namespace
