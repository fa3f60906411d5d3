// From the double tap to the first audio sample of a read, on a real Chromium and a real Firefox
// showing fixture pages from short to a long news-like page (and a page opened scrolled under a
// fixed header): the capture from the accessibility bus and the X11 workspace, the on-device
// voice, the null audio device (in the `OnPulse` ones a real sound server of the benchmark's own,
// a pulseaudio server with a null sink). Each try is one read of a page already shown, twice: by a
// capturer that keeps its walk (its first tap 0.1 s before the double tap; "kept") and by one that
// walks after the tap ("walked"), interleaved, so a busy moment of the machine falls on both
// alike. The benchmark's own time is the kept reads'. Counters, per column: the median and the
// 90th percentile of the tries (`kept_p50_ms`, `kept_p90_ms`), the reads the kept walk served
// (`kept_served`; the first read of a page walks), the capture's share (`to_text_p50_ms`, the tap
// to the cleaned text), the voice's and the player's (`speech_p50_ms`, the cleaned text to the
// first sample; of it, from the cleaned text: `sent_p50_ms` to the first sentence handed to the
// voice, `voiced_p50_ms` to its first audio, `scheduled_p50_ms` to that audio scheduled on the
// output) and the one-minute load average when the benchmark began (`load`): on this shared
// machine a figure means little without it.
//
// Needs a desktop with both browsers: `make bench` runs the benchmarks under scripts/with-desktop.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/capturer.h"
#include "app/player/player.h"
#include "bench/first_sound_reader.h"
#include "bench/percentiles.h"
#include "bench/real_desktop.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/audio_device.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/espeak_synth.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "speech/on_device_engine.h"
#include "tests/desktop/browser_start.h"
#include "tests/platform/private_pulse.h"

namespace {

using namespace orvak;
using bench::loadAverage;
using bench::Reader;

enum class Browser { chromium, firefox };

struct Open {
  std::shared_ptr<atspi::AtspiDesktop> desktop;
  std::shared_ptr<x11::X11Workspace> workspace;
  std::filesystem::path profile;
  std::unique_ptr<test::ChildProcess> browser;
  ~Open() {
    browser.reset();
    if (!profile.empty()) std::filesystem::remove_all(profile);
  }
};

std::shared_ptr<Capturer> capturerFor(const Open& open) {
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  return Capturer::make(open.desktop, open.workspace, std::make_shared<sim::SimEvents>(sim));
}

// The browser showing the page in front, its text settled: two captures in a row read the same.
std::unique_ptr<Open> openPage(benchmark::State& state, Browser which, const std::string& page) {
  const auto real = bench::openRealDesktop(state);
  if (!real) return nullptr;
  auto open = std::make_unique<Open>();
  open->desktop = real->desktop;
  open->workspace = real->workspace;
  open->profile = std::filesystem::temp_directory_path() /
                  ("orvak-first-sound-" + std::to_string(::getpid()) + "-" + std::to_string(Clock::now()));
  const std::string url = "file://" + (std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages" / page).string();
  open->browser = which == Browser::chromium ? test::startChromiumIn(open->profile, url)
                                             : test::startFirefoxIn(open->profile, url);
  const pid_t pid = open->browser->pid();
  auto capturer = capturerFor(*open);
  const bool ready = bench::readsTheSameTwice(*capturer, 90, [&] {
    open->workspace->activate(pid);
    const auto front = open->workspace->frontmostApplication();
    return front && front->pid == pid;
  });
  if (!ready) {
    state.SkipWithError("the browser did not show the page");
    return nullptr;
  }
  return open;
}

// Between two tries: the reader listens for a moment, and the kept walk is walked again after the
// read (Capturer::kQuietBeforeRewalk).
constexpr double kBetweenTries = 1.0;

struct Column {
  std::vector<double> firstSample, toText;
  int kept = 0;  // reads the kept walk served

  void report(benchmark::State& state, const std::string& name) const {
    state.counters[name + "_p50_ms"] = bench::percentile(firstSample, 0.5);
    state.counters[name + "_p90_ms"] = bench::percentile(firstSample, 0.9);
    state.counters[name + "_to_text_p50_ms"] = bench::percentile(toText, 0.5);
  }
};

enum class Output { null, pulse };

void firstSound(benchmark::State& state, Browser which, const std::string& page, Output output = Output::null) {
  const double load = loadAverage();
  std::optional<platform::PrivatePulse> server;
  if (output == Output::pulse) {
    server.emplace();
    if (!server->up()) {
      state.SkipWithError("no pulseaudio server could be started");
      return;
    }
  }
  auto open = openPage(state, which, page);
  if (!open) return;
  Reader reader(output == Output::pulse ? platform::makePulseAudioDevice("orvak-bench")
                                        : platform::makeNullAudioDevice());
  auto walked = capturerFor(*open);
  auto kept = capturerFor(*open);
  kept->keepWalk = true;
  Column walkedReads, keptReads;
  std::vector<double> speech, sent, voiced, scheduled;
  bool keptFirst = false;
  for (auto _ : state) {
    // Interleaved, each going first in turn: a busy moment of the machine falls on both alike.
    keptFirst = !keptFirst;
    for (const bool keep : {keptFirst, !keptFirst}) {
      dispatch::mainloop::runUntil([] { return false; }, kBetweenTries);
      Capturer& capturer = keep ? *kept : *walked;
      if (keep) {
        capturer.firstTap(0.45);
        dispatch::mainloop::runUntil([] { return false; }, bench::kTapGap);
      }
      const auto r = reader.read(capturer);
      if (!r) {
        state.SkipWithError("a read failed");
        return;
      }
      Column& column = keep ? keptReads : walkedReads;
      column.firstSample.push_back(r->firstSampleMs);
      column.toText.push_back(r->toTextMs);
      if (r->servedByKeptWalk) ++column.kept;
      speech.push_back(r->firstSampleMs - r->toTextMs);
      sent.push_back(r->sentMs);
      voiced.push_back(r->voicedMs);
      scheduled.push_back(r->scheduledMs);
      if (keep) state.SetIterationTime(r->firstSampleMs / 1000);
    }
  }
  state.counters["load"] = load;
  walkedReads.report(state, "walked");
  keptReads.report(state, "kept");
  state.counters["kept_served"] = keptReads.kept;
  state.counters["speech_p50_ms"] = bench::percentile(speech, 0.5);
  state.counters["sent_p50_ms"] = bench::percentile(sent, 0.5);
  state.counters["voiced_p50_ms"] = bench::percentile(voiced, 0.5);
  state.counters["scheduled_p50_ms"] = bench::percentile(scheduled, 0.5);
}

constexpr int kTriesPerPage = 15;

void BM_FirstSoundChromiumShort(benchmark::State& s) { firstSound(s, Browser::chromium, "covered_by_header.html"); }
void BM_FirstSoundChromiumArticle(benchmark::State& s) { firstSound(s, Browser::chromium, "article.html"); }
void BM_FirstSoundChromiumNews(benchmark::State& s) { firstSound(s, Browser::chromium, "news_long.html"); }
void BM_FirstSoundChromiumScrolled(benchmark::State& s) { firstSound(s, Browser::chromium, "covered_by_header.html#here"); }
void BM_FirstSoundFirefoxShort(benchmark::State& s) { firstSound(s, Browser::firefox, "covered_by_header.html"); }
void BM_FirstSoundFirefoxScrolled(benchmark::State& s) { firstSound(s, Browser::firefox, "covered_by_header.html#here"); }
void BM_FirstSoundFirefoxArticle(benchmark::State& s) { firstSound(s, Browser::firefox, "article.html"); }
void BM_FirstSoundFirefoxNews(benchmark::State& s) { firstSound(s, Browser::firefox, "news_long.html"); }
// The same on a real sound server: a pulseaudio server of the benchmark's own, with a null sink.
void BM_FirstSoundChromiumArticleOnPulse(benchmark::State& s) {
  firstSound(s, Browser::chromium, "article.html", Output::pulse);
}
void BM_FirstSoundFirefoxNewsOnPulse(benchmark::State& s) { firstSound(s, Browser::firefox, "news_long.html", Output::pulse); }
BENCHMARK(BM_FirstSoundChromiumShort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundChromiumScrolled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundChromiumArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundChromiumNews)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundFirefoxShort)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundFirefoxScrolled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundFirefoxArticle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundFirefoxNews)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundChromiumArticleOnPulse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);
BENCHMARK(BM_FirstSoundFirefoxNewsOnPulse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerPage);

}  // namespace
