// The library panes at library scale, offscreen. Building and laying out the Highlights page of
// 1,000 saved items (goal: under 100 ms); redrawing it after one note changed (goal: under 10 ms,
// the cards are reused by row id); the search pane going from one 300-hit query to another
// (goal: under 30 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/views/library/highlights_stream.h"
#include "app/views/shots/library_shots.h"
#include "app/views/library/search_answer.h"
#include "bench/percentiles.h"
#include "core/base/dispatch.h"

using namespace orvak;
using namespace orvak::views::library;
using orvak::bench::timed;

namespace {

// An empty sample library with `n` saved items over the last 60 days, every third with a note;
// every item's quote holds "pricing" or "memory", half each.
std::unique_ptr<SampleLibrary> library(int n) {
  auto lib = std::make_unique<SampleLibrary>(false);
  lib->store->exec("BEGIN");
  for (int i = 0; i < n; ++i) {
    ResearchItem item;
    item.ts = Date{SampleLibrary::kNow - i * 5184.0};
    item.kind = i % 3 == 0 ? ResearchItem::Kind::note : ResearchItem::Kind::highlight;
    item.quote = std::string(i % 2 ? "Pricing" : "Memory") + " is the theme of saved passage " + std::to_string(i) +
                 ", which runs on for a line or two so that it wraps the way real highlights do in the window.";
    if (i % 3 == 0) item.note = "My note on passage " + std::to_string(i);
    item.app = "Firefox";
    item.windowTitle = "Page " + std::to_string(i % 40) + " \u2014 Mozilla Firefox";
    item.url = "https://example.org/page/" + std::to_string(i % 40);
    lib->store->insert(item);
  }
  lib->store->exec("COMMIT");
  lib->ctx.notes->reload();
  lib->ctx.lib->reload();
  return lib;
}

void layOut(PaneScroll& pane) {
  pane.content()->layout()->activate();
  pane.fit();
  pane.content()->layout()->activate();
}

void BM_HighlightsBuildAndLayOut1000(benchmark::State& state) {
  const auto lib = library(1000);
  timed(state, [&] {
    HighlightsStream stream(lib->ctx);
    stream.resize(1000, 900);
    layOut(stream);
    state.counters["cards_made"] = double(stream.cards().size());
  });
}
BENCHMARK(BM_HighlightsBuildAndLayOut1000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DaysOf1000(benchmark::State& state) {
  const auto lib = library(1000);
  timed(state, [&] { benchmark::DoNotOptimize(lib->ctx.lib->days()); });
}
BENCHMARK(BM_DaysOf1000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The note stored, the two models reloaded from the database, the page redrawn and laid out.
// It took 28 ms (p50 of three runs 21.7-31.2 ms, load 15-21): every reload emptied the column of a
// thousand rows and filled it again, and labelled every row's day through ICU (12 ms of it for
// the labels alone, 12 more for taking the rows' widgets out of the layout and putting them back,
// which Qt does by searching the layout for each). The rows and their days do not change when a
// note does, so the page now redraws the one card in place: p50 8.0, 8.0 and 2.4 ms in three runs
// at load 16-19, 2.3-4.5 ms of it on the processor; most of the rest is the disk committing the
// note (SQLite syncs each write, about 3.5 ms here on the shared machine's disk).
void BM_HighlightsReloadAfterOneNote(benchmark::State& state) {
  const auto lib = library(1000);
  HighlightsStream stream(lib->ctx);
  stream.resize(1000, 900);
  layOut(stream);
  const auto item = lib->store->recentItems(1).front();
  int n = 0;
  timed(state, [&] {
    lib->ctx.notes->saveNote(item, "edited " + std::to_string(++n));
    layOut(stream);
  });
}
BENCHMARK(BM_HighlightsReloadAfterOneNote)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchFrom300HitsTo300Hits(benchmark::State& state) {
  const auto lib = library(1200);
  lib->ctx.notes->setQuery("pricing");
  SearchResults pane(lib->ctx);
  pane.resize(1000, 900);
  layOut(pane);
  int n = 0;
  timed(state, [&] {
    lib->ctx.notes->setQuery(++n % 2 ? "memory" : "pricing");
    layOut(pane);
  });
}
BENCHMARK(BM_SearchFrom300HitsTo300Hits)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
