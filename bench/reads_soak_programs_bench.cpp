// Fifty reads of a long document in a real program on the test desktop (a GTK text editor, and
// Chromium, each holding 280,000 characters), through the capture Orvak makes on the accessibility tree, the walk
// it keeps between reads included, and the on-device voice to the first sound of each read. What
// the simulated desktop's soak cannot show: what the accessibility library and the kept walk of a
// real program hold over many reads. Goal: resident memory after the fiftieth read within 10 MB
// of what it was after the fifth. Counters: `rss_5_mb`, `rss_50_mb`, `rss_growth_mb` (their
// difference), `rss_most_mb` (the most it held after any read from the fifth on), `chars` (the cleaned text of the last read), `silent` (reads that made no sound),
// and the one-minute load average at the start and the end (`load`, `load_end`).
//
// Needs a desktop: `make bench` runs the benchmarks under scripts/with-desktop.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <variant>

#include "bench/first_sound_reader.h"
#include "bench/process_usage.h"
#include "bench/real_desktop.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "tests/desktop/browser_start.h"
#include "tests/desktop/child_process.h"

namespace {

using namespace orvak;
namespace fs = std::filesystem;

enum class Program { gtkEditor, chromium };

// `chars` characters of prose in paragraphs of about 400: lines of text for the editor, a page of
// paragraphs for the browser.
void writeLongDocument(const fs::path& file, std::size_t chars, Program program) {
  const std::string sentence = "The keeper wrote the weather in the log at every change of the watch, and the log grew. ";
  std::ofstream out(file);
  if (program == Program::chromium) out << "<!DOCTYPE html><html><head><title>Logbook</title></head><body>\n";
  std::size_t total = 0;
  for (int i = 0; total < chars; ++i) {
    std::string text = "Entry " + std::to_string(i + 1) + ". ";
    while (text.size() < 400) text += sentence;
    total += text.size();
    out << (program == Program::chromium ? "<p>" + text + "</p>\n" : text + "\n\n");
  }
  if (program == Program::chromium) out << "</body></html>\n";
}

std::unique_ptr<test::ChildProcess> start(Program program, const fs::path& home) {
  if (program == Program::chromium) {
    return test::startChromiumIn(home / "profile", "file://" + (home / "logbook.html").string());
  }
  return std::make_unique<test::ChildProcess>(
      std::vector<std::string>{"mousepad", (home / "logbook.txt").string()},
      std::vector<std::string>{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                               "XDG_DATA_HOME=" + (home / ".local/share").string(),
                               "XDG_CACHE_HOME=" + (home / ".cache").string()},
      true);
}

void fiftyReadsIn(benchmark::State& state, Program program) {
  const double load = bench::loadAverage();
  const auto real = bench::openRealDesktop(state);
  if (!real) return;
  const auto& desktop = real->desktop;
  const auto& workspace = real->workspace;
  const fs::path home =
      fs::temp_directory_path() / ("orvak-soak-programs-" + std::to_string(::getpid()) + "-" + std::to_string(Clock::now()));
  fs::create_directories(home);
  writeLongDocument(home / (program == Program::chromium ? "logbook.html" : "logbook.txt"), 280'000, program);
  {
    const auto started = start(program, home);
    // The window's program: the process started, or one below it.
    pid_t pid = 0;
    const bool up = test::pollUntil(120, [&] {
      for (const auto& w : workspace->onScreenWindows()) {
        if (w.ownerPid && *w.ownerPid > 0 && bench::descends(*w.ownerPid, started->pid())) pid = *w.ownerPid;
      }
      return pid > 0 && bench::toFront(*workspace, pid);
    });
    if (!up) {
      state.SkipWithError("the program showed no window");
    } else {
      bench::Reader reader(platform::makeNullAudioDevice());
      auto capturer = bench::capturerOn(desktop, workspace, true);
      for (auto _ : state) {
        double rss5 = 0;
        double rssMost = 0;
        int silent = 0;
        std::size_t chars = 0;
        for (int read = 1; read <= 50; ++read) {
          bench::toFront(*workspace, pid);
          capturer->firstTap(0.45);
          dispatch::mainloop::runUntil([] { return false; }, 0.1);
          if (!reader.read(*capturer)) ++silent;
          malloc_trim(0);  // as the application does once a read has ended
          if (read == 5) rss5 = bench::residentMb();
          if (read >= 5) rssMost = std::max(rssMost, bench::residentMb());
        }
        const double rss50 = bench::residentMb();
        // What the reads read: the text of one more capture.
        std::optional<CaptureOutcome> last;
        capturer->capture(Clock::now(), [&](CaptureOutcome o) { last = std::move(o); });
        dispatch::mainloop::runUntil([&] { return last.has_value(); }, 30);
        if (const auto* c = last ? std::get_if<Capture>(&*last) : nullptr) chars = c->clean.chars;
        state.counters["rss_5_mb"] = rss5;
        state.counters["rss_50_mb"] = rss50;
        state.counters["rss_growth_mb"] = rss50 - rss5;
        state.counters["rss_most_mb"] = rssMost;
        state.counters["chars"] = static_cast<double>(chars);
        state.counters["silent"] = silent;
      }
    }
  }
  bench::reportLoad(state, load);
  fs::remove_all(home);
}
void BM_FiftyReadsOfALongDocumentInAGtkEditor(benchmark::State& s) { fiftyReadsIn(s, Program::gtkEditor); }
void BM_FiftyReadsOfALongPageInChromium(benchmark::State& s) { fiftyReadsIn(s, Program::chromium); }
BENCHMARK(BM_FiftyReadsOfALongDocumentInAGtkEditor)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FiftyReadsOfALongPageInChromium)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
