// Voice commands: from the hotkey's hold (an onset on the simulated microphone's listener) to the
// read being paused on its own queue, the `pauseMs` of a voice timing record. Goal: under 30 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/audio/audio_graph.h"
#include "app/voice/voice_controller.h"
#include "core/base/dispatch.h"
#include "platform/audio_device.h"
#include "platform/sim/scripted_recognizer.h"
#include "platform/sim/sim_audio_input.h"
#include "tests/support/scripted_read.h"

namespace {

using namespace orvak;

template <class F>
bool waitFor(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

void BM_HoldToPaused(benchmark::State& state) {
  VoiceController::Wiring w;
  w.listener =
      Listener::make({std::make_unique<platform::SimAudioInput>(48000), nullptr, {}, [](const std::string&) {}});
  auto recognizer = std::make_shared<platform::ScriptedRecognizer>(std::vector<platform::RecognitionScript>{});
  w.transcriber = Transcriber::make([recognizer](const std::vector<std::string>&) { return recognizer; });
  w.graph = AudioGraph::make(platform::makeNullAudioDevice(), [](const std::string&) {});
  w.othersRecording = [] { return std::vector<std::string>{}; };
  w.outputDeviceName = [] { return std::string("bench"); };
  w.voiceLog = std::filesystem::temp_directory_path() / "orvak_voice_bench.jsonl";
  w.log = [](const std::string&) {};
  auto voice = VoiceController::make(std::move(w));
  voice->setup([](std::optional<std::string>) {});
  if (!waitFor([&] { return voice->ready(); })) {
    state.SkipWithError("recognition did not get ready");
    return;
  }
  // A read whose pause and resume run synchronously on a serial queue of its own, as the player's
  // do; the benchmark counts them from its own thread.
  auto read = std::make_shared<test::ScriptedRead>();
  read->queue = dispatch::makeQueue("orvak.player");
  read->moment = ReadMoment{3, "A sentence.", 3, 0.5, 3};
  read->label = "bench";
  const auto pauses = std::make_shared<std::atomic<int>>(0);
  const auto resumes = std::make_shared<std::atomic<int>>(0);
  read->onPause = [pauses] { ++*pauses; };
  read->onResume = [resumes](std::optional<int>) { ++*resumes; };
  voice->attach(read);
  for (auto _ : state) {
    const int before = pauses->load();
    const auto start = std::chrono::steady_clock::now();
    voice->holdDown(false, false);
    if (!waitFor([&] { return pauses->load() > before; })) {
      state.SkipWithError("the read was not paused");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const int resumed = resumes->load();
    voice->holdUp(true);
    waitFor([&] { return resumes->load() > resumed; });
    dispatch::mainloop::drain();
  }
  std::filesystem::remove(std::filesystem::temp_directory_path() / "orvak_voice_bench.jsonl");
}
BENCHMARK(BM_HoldToPaused)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
