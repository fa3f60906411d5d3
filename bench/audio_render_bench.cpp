// Render cost per second of audio: speech through the rate unit plus a cue, mixed and handed to
// a device that discards it. Goal: under 2 % of one core (20 ms per iteration).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "app/audio/audio_engine.h"
#include "bench/process_usage.h"
#include "core/base/dispatch.h"

namespace {

using namespace orvak;

// A device that takes each write at once and has played all of it; paced, the engine lets it set
// the rhythm, as a sound server does.
class DiscardDevice final : public platform::AudioDevice {
 public:
  explicit DiscardDevice(bool paced = false) : paced_(paced) {}
  std::string name() const override { return "discard"; }
  void open(const platform::AudioFormat&) override { written_ = 0; }
  void close() override {}
  void write(std::span<const float> interleaved) override { written_ += interleaved.size() / 2; }
  std::uint64_t framesPlayed() const override { return written_; }
  double latencySeconds() const override { return 0; }
  bool paced() const override { return paced_; }

 private:
  bool paced_;
  std::atomic<std::uint64_t> written_ = 0;
};

void BM_RenderOneSecond(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0));
  const float speed = static_cast<float>(state.range(1)) / 100.0f;
  // Virtual time keeps the engine's own clocking idle; the benchmark drives the cycles.
  dispatch::VirtualTime vt;
  audio::AudioEngine engine(std::make_unique<DiscardDevice>());
  auto node = std::make_shared<audio::PlayerNode>();
  auto pitch = std::make_shared<audio::TimePitch>();
  auto cue = std::make_shared<audio::PlayerNode>();
  engine.connect(node, pitch, audio::AudioFormat::mono(rate));
  engine.connect(cue, nullptr, audio::AudioFormat::mono(44100));
  pitch->setRate(speed);
  engine.start();

  std::vector<float> halfSecond(static_cast<std::size_t>(rate / 2));
  for (std::size_t i = 0; i < halfSecond.size(); ++i) {
    halfSecond[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 180 * static_cast<double>(i) / rate));
  }
  int queued = 0;
  auto topUp = [&] {
    while (queued < 8) {
      ++queued;
      node->scheduleBuffer({audio::AudioFormat::mono(rate), halfSecond}, [&] { --queued; });
    }
  };
  topUp();
  node->play();
  cue->play();
  for (auto _ : state) {
    cue->scheduleBuffer({audio::AudioFormat::mono(44100), std::vector<float>(4410, 0.1f)});
    for (int cycle = 0; cycle < 100; ++cycle) engine.renderCycle();
    topUp();
  }
  state.SetLabel("per second of audio");
  engine.stop();
}

BENCHMARK(BM_RenderOneSecond)
    ->ArgNames({"rate", "speedx100"})
    ->Args({24000, 100})
    ->Args({24000, 150})
    ->Args({44100, 100})
    ->Args({44100, 150})
    ->Unit(benchmark::kMillisecond);

// Between reads the engine should cost nothing: its render thread and write watchdog wake this
// many times a second once a sound has played and nothing else is given. Goal: 0.
void BM_RestingEngineWakeups(benchmark::State& state) {
  audio::AudioEngine engine(std::make_unique<DiscardDevice>(/*paced=*/true));
  auto node = std::make_shared<audio::PlayerNode>();
  engine.connect(node, nullptr, audio::AudioFormat::mono(44100));
  engine.start();
  double perSecond = 0;
  for (auto _ : state) {
    std::atomic<bool> played{false};
    node->scheduleBuffer({audio::AudioFormat::mono(44100), std::vector<float>(4410, 0.1f)}, [&] { played.store(true); });
    node->play();
    while (!played.load() || !engine.resting()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The watchdog may still be in the round it began while the sound played.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = bench::otherThreadsWakeups();
    constexpr int kRestSeconds = 4;
    std::this_thread::sleep_for(std::chrono::seconds(kRestSeconds));
    perSecond = static_cast<double>(bench::otherThreadsWakeups() - before) / kRestSeconds;
  }
  state.counters["wakeups_per_s"] = perSecond;
  engine.stop();
}

BENCHMARK(BM_RestingEngineWakeups)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
