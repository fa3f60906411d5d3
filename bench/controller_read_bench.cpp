// A double tap of the trigger key to the first sound, through the whole controller: the simulated
// keyboard, the tap, the trigger, the capture of the sample page, the player on the on-device
// voice and the null device. To be compared with BM_TriggerToFirstSound (the same page read by a
// player of its own, no controller): the controller's own share is the difference, and should stay
// under 5 ms. Before the controller started its players itself, a read helper of its own did; on
// the same machine and run that helper's read took 59.4 ms and this double tap 59.3 ms.
// Both time warm reads. The ~8 ms the controller once seemed to add was mostly the process's first
// read (its first synthesis and capture: 107-115 ms against 59-71 for the others) counted in the
// mean of 10 reads here and spread over 20 there. With one untimed read first, three runs on a
// machine at load 22-26 gave 65.2 / 69.5, 76.8 / 65.0 and 89.7 / 75.0 ms (this one / the player
// alone); what remains of a difference follows this bench's event lag (0.6, 9.4 and 5.4 ms: the
// simulated key events waiting for the busy main loop), not the controller's own work.
// Both benches now give the same stage counters. Five paired runs at load 15-16: this one 60.7-69.7
// ms (median 63.0), the player alone 58.0-63.1 (median 59.7), a difference of -0.3 to +10.0 ms,
// median +3.5 (the +10.0 run had a 3.3 ms event lag). Stage by stage, medians: `to_speak_ms`, the
// trigger's handler to the text handed to the player, where the controller's work on the main
// queue lies (the pill, the voice, the player started, the capture's reply, the start point), 3.0
// against 1.9 ms: the controller adds about 1 ms. `output_ms`, the first audio scheduled to its
// first sample on the null device (50 ms of buffer), 55.7 against 52.4 ms: the controller starts
// the player at the trigger, so the cue can sound while the page is captured, and the speech then
// queues behind what the graph has already handed the device. Starting the player-alone bench's
// player before its capture gave it the same 55-56 ms. Neither is work the controller could drop.
#include <benchmark/benchmark.h>

#include <optional>

#include "bench/read_stages.h"
#include "bench/sim_app.h"

namespace {

using namespace orvak;

const char* kScene = ORVAK_SOURCE_DIR "/resources/samples/article.scene.json";

void BM_DoubleTapToFirstSound(benchmark::State& state) {
  bench::SimApp sim(sim::SimDesktop::load(kScene), "orvak-bench-controller");
  // The first read of a process pays for the voice's and the page's first use (about 50 ms more
  // here): outside the timed reads, as it is outside BM_TriggerToFirstSound's.
  sim.readOnce();
  double lag = 0, walk = 0, clean = 0;
  bench::ReadStages stages;
  for (auto _ : state) {
    const auto ended = sim.readOnce();
    if (!ended || !ended->firstAudioSampleMs) {
      state.SkipWithError("no first sound");
      break;
    }
    // From the second press (the read's event) to the first sample heard.
    const ReadTiming& r = *ended;
    const double eventLag = r.hotkeyEventLagMs;
    state.SetIterationTime((*r.firstAudioSampleMs + eventLag) / 1000);
    lag += eventLag;
    walk += r.axWalkMs.value_or(0);
    clean += r.cleanMs.value_or(0);
    stages.add(r);
  }
  // The same stages as BM_TriggerToFirstSound's counters; `to_speak_ms` is from the trigger's
  // handler to the text handed to the player, where the controller's own work lies.
  stages.report(state);
  if (stages.reads > 0) {
    state.counters["event_lag_ms"] = stages.mean(lag);
    state.counters["walk_ms"] = stages.mean(walk);
    state.counters["clean_ms"] = stages.mean(clean);
  }
}
BENCHMARK(BM_DoubleTapToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
