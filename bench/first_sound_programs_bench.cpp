// From the double tap to the first audio sample in every family of program Orvak reads (Chromium,
// Firefox, GNOME Web, LibreOffice Writer, Evince, a GTK text view, a terminal), in the conditions a reader
// meets between two reads, taken in turn so a busy moment of the machine falls on all alike:
//   still     the window untouched since the last read;
//   behind    another window was brought in front since the last read, and this one back;
//   walked    another assistive program walked the window since the last read, as a screen reader
//             does when it starts: the desktop's screen-reader flag switched on, the program's
//             events asked for, its window walked, the events let go and the flag off again;
//   scrolled  the view scrolled by the wheel half a second before the tap;
//   fresh     the first read of a fresh start: a new capturer, which has kept nothing, made ready
//             as Orvak's start makes it ready (Capturer::prepare) a second before the tap;
//   opened    browsers only: the page opened anew (reloaded by F5, which builds its document and its
//             accessible tree from nothing) half a second before the tap, as a reader taps a page
//             that has just shown. `opened_whole` counts the reads that read as much text as the
//             longest read of the page still: a part of a page read as the page is a wrong read.
// Each read is a double tap: its first tap 0.1 s before the capture, as a brisk double tap is.
// Counters: `<condition>_p50_ms` and `<condition>_p90_ms` of the tries, `<condition>_served` (reads
// a walk kept or made at the first tap served, no walk after the tap), `<condition>_text_p50_ms`
// (the tap to the cleaned text), `<condition>_requests` (the median of the accessibility requests
// a read made, its first tap's included: what a read costs the program whatever the load),
// `<condition>_done_p50_ms` (the tap to the capture handed to the
// player on the main queue), `<condition>_voiced_p50_ms` (from there to the voice's first audio;
// what follows it is the output's), `silent` (reads that made no
// sound), and the one-minute load average when the benchmark began and ended (`load`,
// `load_end`). The argument 1 runs the same beside busy loops, four for every two cores.
//
// Needs a desktop with the programs: `make bench` runs the benchmarks under scripts/with-desktop.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "bench/first_sound_reader.h"
#include "bench/percentiles.h"
#include "bench/real_desktop.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/proc_apps.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/browser_start.h"
#include "tests/desktop/busy_loops.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/screen_reader_walk.h"

namespace {

using namespace orvak;
using bench::capturerOn;
using bench::descends;
using bench::toFront;
namespace fs = std::filesystem;

const fs::path kSource = ORVAK_SOURCE_DIR;

// The browsers `...Covered` show a page opened at a paragraph its fixed header covers, so that a
// read starting on screen asks what stands at the paragraph's point.
enum class Program { chromium, firefox, gnomeWeb, writer, evince, gtkText, terminal, chromiumCovered, firefoxCovered };

struct Shown {
  fs::path home;
  std::unique_ptr<test::ChildProcess> process;
  pid_t pid = 0;  // the process that shows the window
  ~Shown() {
    process.reset();
    if (!home.empty()) fs::remove_all(home);
  }
};

std::vector<std::string> homeEnv(const fs::path& home) {
  return {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
          "XDG_DATA_HOME=" + (home / ".local/share").string(), "XDG_CACHE_HOME=" + (home / ".cache").string()};
}

std::unique_ptr<Shown> start(Program program) {
  auto shown = std::make_unique<Shown>();
  shown->home = fs::temp_directory_path() / ("orvak-programs-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(Clock::now()));
  fs::create_directories(shown->home);
  const std::string page = "file://" + (kSource / "tests/fixtures/pages/news_long.html").string();
  const std::string covered = "file://" + (kSource / "tests/fixtures/pages/covered_by_header.html").string() + "#here";
  const auto documents = kSource / "tests/fixtures/documents";
  auto env = homeEnv(shown->home);
  switch (program) {
    case Program::chromium:
      shown->process = test::startChromiumIn(shown->home / "profile", page);
      break;
    case Program::firefox:
      shown->process = test::startFirefoxIn(shown->home / "profile", page);
      break;
    case Program::gnomeWeb:
      shown->process = test::startGnomeWebIn(shown->home / "profile", page);
      break;
    case Program::chromiumCovered:
      shown->process = test::startChromiumIn(shown->home / "profile", covered);
      break;
    case Program::firefoxCovered:
      shown->process = test::startFirefoxIn(shown->home / "profile", covered);
      break;
    case Program::writer:
      // A copy: Writer puts its lock file beside the document it opens, and one ended by the
      // benchmark left it in the source tree.
      env.push_back("SAL_USE_VCLPLUGIN=gtk3");
      fs::copy_file(documents / "river-report.odt", shown->home / "river-report.odt");
      shown->process = std::make_unique<test::ChildProcess>(
          std::vector<std::string>{"soffice", "--norestore", "--nologo", (shown->home / "river-report.odt").string()},
          env, true);
      break;
    case Program::evince:
      shown->process = std::make_unique<test::ChildProcess>(
          std::vector<std::string>{"evince", (documents / "harbour.pdf").string()}, env, true);
      break;
    case Program::gtkText:
      fs::copy_file(documents / "logbook.txt", shown->home / "logbook.txt");
      shown->process = std::make_unique<test::ChildProcess>(
          std::vector<std::string>{"mousepad", (shown->home / "logbook.txt").string()}, env, true);
      break;
    case Program::terminal:
      shown->process = std::make_unique<test::ChildProcess>(
          std::vector<std::string>{"xfce4-terminal", "--disable-server", "--geometry", "100x40", "-x", "sh", "-c",
                                   "cat '" + (documents / "logbook.txt").string() + "'; exec sleep 100000"},
          env, true);
      break;
  }
  return shown;
}

// Whether the program started showed a window, now in front; `shown.pid` the process that shows it:
// the process started, or the one below it that shows a window.
bool inFront(Shown& shown, x11::X11Workspace& workspace) {
  return test::pollUntil(120, [&] {
    for (const auto& w : workspace.onScreenWindows()) {
      if (w.ownerPid && *w.ownerPid > 0 && descends(*w.ownerPid, shown.process->pid())) shown.pid = *w.ownerPid;
    }
    return shown.pid > 0 && toFront(workspace, shown.pid);
  });
}

enum Condition { still, behind, walked, scrolled, fresh, opened, kConditions };
constexpr std::array<const char*, kConditions> kNames = {"still", "behind", "walked", "scrolled", "fresh", "opened"};

bool isBrowser(Program program) {
  return program == Program::chromium || program == Program::firefox || program == Program::gnomeWeb ||
         program == Program::chromiumCovered || program == Program::firefoxCovered;
}

// F5 pressed through the X test extension, as a keyboard would: every browser here reloads the
// page in front.
void pressReload() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  const KeyCode key = XKeysymToKeycode(display, XK_F5);
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XCloseDisplay(display);
}

constexpr int kTriesPerCondition = 8;
constexpr double kBetweenReads = 1.0;

void firstSoundIn(benchmark::State& state, Program program) {
  const bool busy = state.range(0) != 0;
  const double load = bench::loadAverage();
  const auto real = bench::openRealDesktop(state);
  if (!real) return;
  const auto& desktop = real->desktop;
  const auto& workspace = real->workspace;
  auto events = x11::X11Events::open();
  if (!events) {
    state.SkipWithError("needs the desktop's X events: run under scripts/with-desktop");
    return;
  }
  const auto shown = start(program);
  const bool up = inFront(*shown, *workspace);
  test::ChildProcess other({ORVAK_FIXTURE_WINDOW}, {}, true);
  if (!up) {
    state.SkipWithError("the program showed no window");
    return;
  }
  bench::Reader reader(platform::makeNullAudioDevice());
  // Shown and settled: two reads in a row read the same.
  {
    auto settling = capturerOn(desktop, workspace, false);
    const bool settled = bench::readsTheSameTwice(*settling, 120, [&] {
      toFront(*workspace, shown->pid);
      return true;
    });
    if (!settled) {
      state.SkipWithError("the program's window never read the same twice");
      return;
    }
  }
  const test::BusyLoops loops(busy);
  auto kept = capturerOn(desktop, workspace, true);
  const auto read = [&](Capturer& capturer) {
    capturer.firstTap(0.45);
    dispatch::mainloop::runUntil([] { return false; }, bench::kTapGap);
    return reader.read(capturer);
  };
  // The first read of the kept capturer walks: what follows is what the conditions measure.
  read(*kept);
  std::array<std::vector<double>, kConditions> ms;
  std::array<std::vector<double>, kConditions> toText;
  std::array<std::vector<double>, kConditions> done;
  std::array<std::vector<double>, kConditions> voiced;
  std::array<std::vector<double>, kConditions> requests;
  std::array<int, kConditions> served{};
  std::array<std::vector<int>, kConditions> chars;
  int silent = 0;
  int turn = 0;
  int scrolls = 0;
  for (auto _ : state) {
    for (int c = 0; c < kConditions; ++c) {
      const auto condition = static_cast<Condition>((c + turn) % kConditions);
      if (condition == opened && !isBrowser(program)) continue;
      dispatch::mainloop::runUntil([] { return false; }, kBetweenReads);
      std::shared_ptr<Capturer> capturer = kept;
      switch (condition) {
        case still:
          break;
        case behind:
          toFront(*workspace, other.pid());
          dispatch::mainloop::runUntil([] { return false; }, 0.5);
          toFront(*workspace, shown->pid);
          dispatch::mainloop::runUntil([] { return false; }, 0.5);
          break;
        case walked:
          test::walkAsAScreenReader(shown->pid);
          dispatch::mainloop::runUntil([] { return false; }, 0.5);
          break;
        case scrolled: {
          const auto window = AXWalker::pickWindow(desktop->application(shown->pid));
          const auto frame = window ? AXWalker::frame(*window) : std::nullopt;
          if (frame) {
            // Down and back up in turn: the view never reaches the document's end.
            const int lines = (scrolls++ % 2 == 0) ? 3 : -3;
            events->postScroll({(*frame)[0] + (*frame)[2] / 2, (*frame)[1] + (*frame)[3] / 2}, lines);
          }
          dispatch::mainloop::runUntil([] { return false; }, 0.5);
          break;
        }
        case fresh:
          capturer = capturerOn(desktop, workspace, true);
          capturer->prepare();
          dispatch::mainloop::runUntil([] { return false; }, kBetweenReads);
          break;
        case opened:
          toFront(*workspace, shown->pid);
          pressReload();
          dispatch::mainloop::runUntil([] { return false; }, 0.5);
          break;
        case kConditions:
          break;
      }
      toFront(*workspace, shown->pid);
      const std::uint64_t asked = desktop->requestCount();
      const auto r = read(*capturer);
      requests[condition].push_back(static_cast<double>(desktop->requestCount() - asked));
      if (!r) {
        ++silent;
        continue;
      }
      ms[condition].push_back(r->firstSampleMs);
      toText[condition].push_back(r->toTextMs);
      done[condition].push_back(r->doneMs);
      voiced[condition].push_back(r->voicedMs);
      if (r->servedByKeptWalk) ++served[condition];
      chars[condition].push_back(r->chars);
      if (condition == still) state.SetIterationTime(r->firstSampleMs / 1000);
    }
    ++turn;
  }
  bench::reportLoad(state, load);
  state.counters["silent"] = silent;
  const int wholePage = chars[still].empty() ? 0 : *std::max_element(chars[still].begin(), chars[still].end());
  if (isBrowser(program)) {
    state.counters["opened_whole"] = static_cast<double>(
        std::count_if(chars[opened].begin(), chars[opened].end(), [&](int n) { return n >= wholePage; }));
  }
  for (int c = 0; c < kConditions; ++c) {
    if (c == opened && !isBrowser(program)) continue;
    state.counters[std::string(kNames[c]) + "_p50_ms"] = bench::percentile(ms[c], 0.5);
    state.counters[std::string(kNames[c]) + "_p90_ms"] = bench::percentile(ms[c], 0.9);
    state.counters[std::string(kNames[c]) + "_served"] = served[c];
    state.counters[std::string(kNames[c]) + "_text_p50_ms"] = bench::percentile(toText[c], 0.5);
    state.counters[std::string(kNames[c]) + "_done_p50_ms"] = bench::percentile(done[c], 0.5);
    state.counters[std::string(kNames[c]) + "_voiced_p50_ms"] = bench::percentile(voiced[c], 0.5);
    state.counters[std::string(kNames[c]) + "_requests"] = bench::percentile(requests[c], 0.5);
  }
}

void BM_FirstSoundInChromium(benchmark::State& s) { firstSoundIn(s, Program::chromium); }
void BM_FirstSoundInFirefox(benchmark::State& s) { firstSoundIn(s, Program::firefox); }
void BM_FirstSoundInGnomeWeb(benchmark::State& s) { firstSoundIn(s, Program::gnomeWeb); }
void BM_FirstSoundInWriter(benchmark::State& s) { firstSoundIn(s, Program::writer); }
void BM_FirstSoundInEvince(benchmark::State& s) { firstSoundIn(s, Program::evince); }
void BM_FirstSoundInGtkTextView(benchmark::State& s) { firstSoundIn(s, Program::gtkText); }
void BM_FirstSoundInTerminal(benchmark::State& s) { firstSoundIn(s, Program::terminal); }
void BM_FirstSoundInChromiumCovered(benchmark::State& s) { firstSoundIn(s, Program::chromiumCovered); }
void BM_FirstSoundInFirefoxCovered(benchmark::State& s) { firstSoundIn(s, Program::firefoxCovered); }
#define ORVAK_IN_PROGRAM(name) \
  BENCHMARK(name)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kTriesPerCondition)
ORVAK_IN_PROGRAM(BM_FirstSoundInChromium);
ORVAK_IN_PROGRAM(BM_FirstSoundInFirefox);
ORVAK_IN_PROGRAM(BM_FirstSoundInGnomeWeb);
ORVAK_IN_PROGRAM(BM_FirstSoundInWriter);
ORVAK_IN_PROGRAM(BM_FirstSoundInEvince);
ORVAK_IN_PROGRAM(BM_FirstSoundInGtkTextView);
ORVAK_IN_PROGRAM(BM_FirstSoundInTerminal);
ORVAK_IN_PROGRAM(BM_FirstSoundInChromiumCovered);
ORVAK_IN_PROGRAM(BM_FirstSoundInFirefoxCovered);

// Which program is in front, as every read asks it (kept: the workspace, which keeps what each
// process is) against the same process described anew as every read did before (anew), in
// turn, with the program's window in front: counters `kept_p50_ms`, `kept_p90_ms`, `anew_p50_ms`,
// `anew_p90_ms`, and `wrong` (answers naming another process, or describing it otherwise than
// anew). The argument 1 runs the same beside busy loops.
constexpr int kFrontAsks = 200;

void frontProgramIn(benchmark::State& state, Program program) {
  const bool busy = state.range(0) != 0;
  const double load = bench::loadAverage();
  auto workspace = x11::X11Workspace::open();
  auto server = x11::Connection::open();
  if (!workspace || !server) {
    state.SkipWithError("needs a desktop: run under scripts/with-desktop");
    return;
  }
  const auto shown = start(program);
  const bool up = inFront(*shown, *workspace);
  if (!up) {
    state.SkipWithError("the program showed no window");
    return;
  }
  const test::BusyLoops loops(busy);
  std::vector<double> kept;
  std::vector<double> anew;
  int wrong = 0;
  for (auto _ : state) {
    std::uint64_t began = Clock::now();
    const auto front = workspace->frontmostApplication();
    kept.push_back(Clock::ms(began));
    state.SetIterationTime(kept.back() / 1000);
    // What the workspace asked before it kept descriptions: the active window, its process and
    // class, and the process described anew.
    began = Clock::now();
    const auto window = server->activeWindow();
    const auto pid = window ? server->pidOf(*window) : std::nullopt;
    const auto described = pid ? x11::describeProcess(*pid, server->windowClass(*window)) : std::nullopt;
    anew.push_back(Clock::ms(began));
    if (!front || front->pid != shown->pid || front != described) ++wrong;
  }
  bench::reportLoad(state, load);
  state.counters["kept_p50_ms"] = bench::percentile(kept, 0.5);
  state.counters["kept_p90_ms"] = bench::percentile(kept, 0.9);
  state.counters["anew_p50_ms"] = bench::percentile(anew, 0.5);
  state.counters["anew_p90_ms"] = bench::percentile(anew, 0.9);
  state.counters["wrong"] = wrong;
}

void BM_FrontProgramChromium(benchmark::State& s) { frontProgramIn(s, Program::chromium); }
void BM_FrontProgramFirefox(benchmark::State& s) { frontProgramIn(s, Program::firefox); }
void BM_FrontProgramWriter(benchmark::State& s) { frontProgramIn(s, Program::writer); }
void BM_FrontProgramEvince(benchmark::State& s) { frontProgramIn(s, Program::evince); }
void BM_FrontProgramGtkTextView(benchmark::State& s) { frontProgramIn(s, Program::gtkText); }
void BM_FrontProgramTerminal(benchmark::State& s) { frontProgramIn(s, Program::terminal); }
#define ORVAK_FRONT_PROGRAM(name) \
  BENCHMARK(name)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrontAsks)
ORVAK_FRONT_PROGRAM(BM_FrontProgramChromium);
ORVAK_FRONT_PROGRAM(BM_FrontProgramFirefox);
ORVAK_FRONT_PROGRAM(BM_FrontProgramWriter);
ORVAK_FRONT_PROGRAM(BM_FrontProgramEvince);
ORVAK_FRONT_PROGRAM(BM_FrontProgramGtkTextView);
ORVAK_FRONT_PROGRAM(BM_FrontProgramTerminal);

}  // namespace
