// The library window's models at library scale. How long a change of the search text takes to
// reach the published results over 100,000 items (goal: p50 under 16 ms, one frame); grouping
// 1,000 streamed items spread over 60 days by day (goal: p50 under 5 ms); the numbered context of
// a question over 100,000 items and 2,000 kept pages (goal: p50 under 30 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/library/library_model.h"
#include "app/library/notes_model.h"
#include "core/base/dispatch.h"
#include "bench/notes_corpus.h"
#include "bench/percentiles.h"

using namespace orvak;
using namespace orvak::bench;

namespace {

std::shared_ptr<NotesStore> modelLibrary() {
  static std::shared_ptr<NotesStore> store = [] {
    auto s = std::make_shared<NotesStore>(scratchDir() / "model.sqlite", std::nullopt);
    WordPicker pick(42);
    s->exec("BEGIN");
    for (int i = 0; i < kItems; ++i) s->insert(makeItem(pick, i));
    s->exec("COMMIT");
    return s;
  }();
  return store;
}

// Each iteration types a different query, as a user typing does: one word, then a second one.
void BM_NotesQueryToResults(benchmark::State& state) {
  const auto model = NotesModel::make(modelLibrary(), NotesModel::Services{});
  std::size_t published = 0;
  model->addObserver([&](NotesModel::Member m) { published += m == NotesModel::Member::results; });
  WordPicker pick(99);
  std::vector<std::string> queries;
  for (int q = 0; q < 512; ++q) queries.push_back(q % 2 ? queries.back() + " " + pick() : pick());
  std::vector<double> ms;
  std::size_t q = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    model->setQuery(queries[q++ % queries.size()]);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(model->results());
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  state.counters["p50_ms"] = percentile(ms, 0.50);
  state.counters["p99_ms"] = percentile(ms, 0.99);
  state.counters["published"] = double(published);
}

// The same library with 2,000 kept page texts of about 5,000 characters.
std::shared_ptr<NotesStore> libraryWithPages() {
  static std::shared_ptr<NotesStore> store = [] {
    auto s = modelLibrary();
    WordPicker pick(7);
    s->exec("BEGIN");
    for (int p = 0; p < 2000; ++p) {
      std::string text;
      while (text.size() < 5000) text += pick() + (text.size() % 11 == 0 ? ". " : " ");
      s->savePageText("https://example.org/kept/" + std::to_string(p), "Kept page " + std::to_string(p), "Firefox",
                      "https://example.org/kept/" + std::to_string(p), text, Date{1.7e9 + p * 600.0});
    }
    s->exec("COMMIT");
    return s;
  }();
  return store;
}

// 1,000 items saved over the 60 days before now, grouped under their day labels.
void BM_LibraryDays(benchmark::State& state) {
  dispatch::VirtualTime vt;
  const double now = 1.7e9 + 60 * 86400.0;
  vt.setWallMillis(static_cast<std::int64_t>(now * 1000));
  auto store = std::make_shared<NotesStore>(scratchDir() / "days.sqlite", std::nullopt);
  WordPicker pick(3);
  store->exec("BEGIN");
  for (int i = 0; i < 1000; ++i) {
    ResearchItem item = makeItem(pick, i);
    item.ts = Date{now - i * (60 * 86400.0 / 1000)};
    store->insert(item);
  }
  store->exec("COMMIT");
  const auto model = LibraryModel::make(NotesModel::make(store, {}), {});
  std::size_t groups = 0;
  timed(state, [&] {
    const auto days = model->days();
    groups = days.size();
    benchmark::DoNotOptimize(days);
  });
  state.counters["groups"] = double(groups);
}

// The context of a different question each time, over the full library with kept pages.
void BM_LibraryContext(benchmark::State& state) {
  const auto model = LibraryModel::make(NotesModel::make(libraryWithPages(), {}), {});
  WordPicker pick(11);
  std::size_t sources = 0;
  timed(state, [&] {
    const auto cited = model->context("what did I save about " + pick() + " and " + pick() + "?", std::nullopt);
    sources = cited.size();
    benchmark::DoNotOptimize(cited);
  });
  state.counters["sources"] = double(sources);
}

}  // namespace

BENCHMARK(BM_LibraryDays)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_LibraryContext)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_NotesQueryToResults)->Unit(benchmark::kMillisecond)->Iterations(300);
