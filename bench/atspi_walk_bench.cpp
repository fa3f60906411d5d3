// Walking Chromium pages through AT-SPI: the sample article and generated articles of about 570
// and 2,700 nodes (a median and a large real page). Goal: the 570-node page in at most 250 ms and
// the 2,700-node page in at most 1 s, well inside the walk's 5 s budget. Counters: nodes, D-Bus
// requests per node, and how much of the walk is spent waiting for the browser ("dbus_share")
// against our own work (process CPU time).
// The walk's time is mostly waiting for the browser, one D-Bus request at a time, so the
// requests per node are what to watch: the figures are in docs/benchmarks.md.
//
// One counter per D-Bus method ("Accessible.GetRole", "Properties.GetAll" ...) gives its
// requests per node.
//
// Needs a desktop with Chromium: `make bench` runs the benchmarks under scripts/with-desktop.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/page_selection.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"

namespace {

using namespace orvak;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// An article of `sections` sections: a heading, then four paragraphs with a link and emphasis.
std::filesystem::path generatedPage(int sections) {
  const auto dir = std::filesystem::temp_directory_path() / "orvak-atspi-bench";
  std::filesystem::create_directories(dir);
  const auto file = dir / ("article-" + std::to_string(sections) + ".html");
  std::ofstream out(file);
  out << "<!doctype html><html><head><meta charset=utf-8><title>Generated " << sections
      << "</title></head><body><nav><a href=#>Home</a> <a href=#>News</a></nav><article>";
  for (int s = 0; s < sections; ++s) {
    out << "<h2>Section " << s << "</h2>";
    for (int p = 0; p < 4; ++p) {
      out << "<p>The river bends " << p << " times before it meets the sea, and <a href=#>each bend</a> has a "
          << "<em>name</em> the ferrymen still use when they talk about the current.</p>";
    }
  }
  out << "</article></body></html>\n";
  return file;
}

// Chromium showing `page` on a fresh profile, its window walked until two walks a moment apart
// agree: what the benchmarks below measure on. Skips the benchmark and gives none when it cannot.
struct ShownPage {
  std::shared_ptr<atspi::AtspiDesktop> desktop;
  std::filesystem::path profile;
  std::unique_ptr<test::ChildProcess> browser;
  ax::Element window;
  ShownPage() = default;
  ShownPage(const ShownPage&) = delete;
  ShownPage& operator=(const ShownPage&) = delete;
  ~ShownPage() {
    browser.reset();
    if (!profile.empty()) std::filesystem::remove_all(profile);
  }
};

std::unique_ptr<ShownPage> showPage(benchmark::State& state, const std::filesystem::path& page) {
  auto shown = std::make_unique<ShownPage>();
  shown->desktop = std::make_shared<atspi::AtspiDesktop>();
  if (!shown->desktop->isProcessTrusted()) {
    state.SkipWithError("needs a desktop with accessibility on: run under scripts/with-desktop");
    return nullptr;
  }
  shown->profile = std::filesystem::temp_directory_path() / ("orvak-bench-profile-" + std::to_string(::getpid()));
  shown->browser = std::make_unique<test::ChildProcess>(
      std::vector<std::string>{"chromium", "--no-sandbox", "--force-renderer-accessibility", "--test-type",
                               "--no-first-run", "--disable-gpu", "--user-data-dir=" + shown->profile.string(),
                               "--window-size=1200,900", "file://" + page.string()},
      std::vector<std::string>{}, true);
  std::size_t settled = 0;
  // Ready when two walks a moment apart agree on the number of nodes.
  const bool ready = test::pollUntil(60, [&] {
    const auto app = shown->desktop->application(shown->browser->pid());
    const auto window = AXWalker::pickWindow(app);
    if (!window) return false;
    shown->window = *window;
    const auto r = AXWalker::walk(*window);
    // A walk cut at its time budget never settles: it is as ready as it will get.
    const bool same = r.url.has_value() && r.nodes.size() > 50 && (r.truncated || r.nodes.size() == settled);
    settled = r.nodes.size();
    return same;
  });
  if (!ready) {
    state.SkipWithError("Chromium did not show the page");
    return nullptr;
  }
  return shown;
}

void walkPage(benchmark::State& state, const std::filesystem::path& page) {
  const auto shown = showPage(state, page);
  if (!shown) return;
  const auto& desktop = shown->desktop;
  const ax::Element& window = shown->window;
  std::size_t nodes = 0;
  bool truncated = false;
  std::uint64_t requests = 0;
  std::map<std::string, std::uint64_t> byMethod;
  double wall = 0;
  double cpu = 0;
  for (auto _ : state) {
    const std::uint64_t r0 = desktop->requestCount();
    const auto m0 = desktop->requestsByMethod();
    const double w0 = wallSeconds();
    const double c0 = cpuSeconds();
    const auto r = AXWalker::walk(window);
    cpu += cpuSeconds() - c0;
    wall += wallSeconds() - w0;
    requests += desktop->requestCount() - r0;
    for (const auto& [method, count] : desktop->requestsByMethod()) {
      const auto before = m0.find(method);
      byMethod[method] += count - (before == m0.end() ? 0 : before->second);
    }
    nodes = r.nodes.size();
    truncated = r.truncated;
    benchmark::DoNotOptimize(r);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["requests_per_node"] = static_cast<double>(requests) / n / static_cast<double>(nodes);
  state.counters["walk_ms"] = wall / n * 1000;
  state.counters["dbus_share"] = wall > 0 ? (wall - cpu) / wall : 0;
  state.counters["own_ms"] = cpu / n * 1000;
  state.counters["truncated"] = truncated ? 1 : 0;
  // Where the requests go, per node: "Accessible.GetRole", "Properties.GetAll" ...
  for (const auto& [method, count] : byMethod) {
    if (count > 0) state.counters[method] = static_cast<double>(count) / n / static_cast<double>(nodes);
  }
}

// What finding the page's selection adds to a capture of the large page once it is walked: with
// no selection, one question to its document; with the last paragraph's words selected, a few
// questions a level down to them. Neither grows with the page. Counters: `find_ms`, `requests`.
void findSelection(benchmark::State& state, bool selected) {
  const auto shown = showPage(state, generatedPage(110));
  if (!shown) return;
  const WalkResult walk = AXWalker::walk(shown->window);
  if (selected) {
    // The last text of the article: its words selected as the keys would select them.
    const auto last = std::find_if(walk.nodes.rbegin(), walk.nodes.rend(), [](const AXNode& n) {
      return n.text && n.text->find("ferrymen") != std::string::npos;
    });
    if (last == walk.nodes.rend() ||
        walk.elements[static_cast<std::size_t>(last->id)].setAttribute(ax::attr::selectedTextRange,
                                                                      ax::Range{1, 8}) != ax::Error::success) {
      state.SkipWithError("Chromium took no selection");
      return;
    }
    // The browser hands the selection to its tree a moment later.
    if (!test::pollUntil(10, [&] { return PageSelection::find(walk).has_value(); })) {
      state.SkipWithError("the selection never showed in the page");
      return;
    }
  }
  std::uint64_t requests = 0;
  double wall = 0;
  bool found = false;
  for (auto _ : state) {
    const std::uint64_t r0 = shown->desktop->requestCount();
    const double w0 = wallSeconds();
    const auto selection = PageSelection::find(walk);
    wall += wallSeconds() - w0;
    requests += shown->desktop->requestCount() - r0;
    found = selection.has_value();
    benchmark::DoNotOptimize(selection);
  }
  if (found != selected) state.SkipWithError(selected ? "the selection was not found" : "a selection was found");
  const auto n = static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(walk.nodes.size());
  state.counters["find_ms"] = wall / n * 1000;
  state.counters["requests"] = static_cast<double>(requests) / n;
}

void BM_AtspiWalkSampleArticle(benchmark::State& state) {
  walkPage(state, std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages/article.html");
}
BENCHMARK(BM_AtspiWalkSampleArticle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_AtspiWalkMedianPage(benchmark::State& state) { walkPage(state, generatedPage(19)); }
BENCHMARK(BM_AtspiWalkMedianPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_AtspiWalkLargePage(benchmark::State& state) { walkPage(state, generatedPage(110)); }
BENCHMARK(BM_AtspiWalkLargePage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_AtspiPageSelectionNone(benchmark::State& state) { findSelection(state, false); }
BENCHMARK(BM_AtspiPageSelectionNone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_AtspiPageSelectionAtTheEnd(benchmark::State& state) { findSelection(state, true); }
BENCHMARK(BM_AtspiPageSelectionAtTheEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
