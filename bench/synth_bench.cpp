// On-device voice: how soon the first audio arrives after `send`, and how fast synthesis runs
// compared with real time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/base/dispatch.h"
#include "bench/audio_probe.h"
#include "platform/linux/espeak_synth.h"
#include "speech/on_device_engine.h"

namespace {

using namespace orvak;

const std::string kSentence =
    "The committee met on Tuesday to review the proposal, and after a long discussion about costs, "
    "schedules and the risks of delay, it agreed to fund the first phase of the project next spring.";

using Probe = bench::AudioProbe;

void BM_SendToFirstAudio(benchmark::State& state) {
  // One engine serves every iteration, so its creation is never timed. Each pass gives it a fresh
  // probe as its sink.
  auto engine = OnDeviceEngine::make(platform::makeEspeakSynth(), "");
  for (auto _ : state) {
    auto probe = std::make_shared<Probe>();
    engine->setSink(probe);
    engine->prepare();
    const auto start = dispatch::monotonicNanos();
    engine->send(kSentence, 0, true);
    std::unique_lock lock(probe->mutex);
    // The wait is under the probe's own mutex and ends once `firstAudioAt` holds a stamp. The
    // reported time is that stamp minus `start`, converted from nanoseconds to seconds.
    probe->cv.wait(lock, [&] { return probe->firstAudioAt != 0; });
    state.SetIterationTime(static_cast<double>(probe->firstAudioAt - start) / 1e9);
    // Waiting for `finished` keeps the next iteration's `send` from starting while this sentence
    // is still being synthesized.
    probe->cv.wait(lock, [&] { return probe->finished; });
  }
}
// With manual time, each iteration reports only the send-to-first-audio span, not the wait for the
// finish.
BENCHMARK(BM_SendToFirstAudio)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RealTimeFactor(benchmark::State& state) {
  auto engine = OnDeviceEngine::make(platform::makeEspeakSynth(), "");
  double audio = 0, wall = 0;
  for (auto _ : state) {
    auto probe = std::make_shared<Probe>();
    engine->setSink(probe);
    engine->prepare();
    const auto start = dispatch::monotonicNanos();
    engine->send(kSentence, 0, true);
    std::unique_lock lock(probe->mutex);
    probe->cv.wait(lock, [&] { return probe->finished; });
    wall += static_cast<double>(dispatch::monotonicNanos() - start) / 1e9;
    audio += probe->audioSeconds;
  }
  // A value below 1 means faster than real time. For example, 0.5 s of wall time for 5 s of audio
  // gives 0.1.
  state.counters["real_time_factor"] = wall / audio;
  state.counters["audio_s_per_iter"] = audio / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
