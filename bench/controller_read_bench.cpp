// A double tap of the trigger key to the first sound, through the whole controller: the simulated
// keyboard, the tap, the trigger, the capture of the sample page, the player on the on-device
// voice and the null device. To be compared with BM_CaptureToFirstSound (the same page captured
// and read by a player of its own, no controller): the controller's own share is the difference,
// and should stay under 5 ms. Both time warm reads: a process's first read pays for the voice's
// and the page's first use and would swamp the difference. Both give the same stage counters, so a
// difference can be traced to its stage: `to_speak_ms` (the trigger's handler to the text handed
// to the player) is where the controller's work on the main queue lies; `output_ms` (the first
// audio scheduled to its first sample) follows the device's buffer; `event_lag_ms` here is the
// simulated key events waiting for a busy main loop, not the controller's work.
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
  // here): outside the timed reads, as it is outside BM_CaptureToFirstSound's.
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
  // The same stages as BM_CaptureToFirstSound's counters; `to_speak_ms` is from the trigger's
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
