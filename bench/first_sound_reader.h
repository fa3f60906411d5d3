// One read timed from its double tap to its first audio sample, for the first-sound benchmarks:
// the capture asked at the second tap, the on-device voice, an audio device of the benchmark's
// choosing. And the machine's load beside every figure: on a shared machine a time means little
// without it.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <benchmark/benchmark.h>

#include "app/capture/capturer.h"
#include "app/player/player.h"
#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "core/base/timing.h"
#include "platform/audio_device.h"
#include "platform/linux/espeak_synth.h"
#include "speech/on_device_engine.h"
#include "tests/desktop/child_process.h"

namespace orvak::bench {

// The time from a double tap's first tap released to its second pressed: a brisk double tap.
inline constexpr double kTapGap = 0.1;

inline double loadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// The one-minute load when the benchmark began (`began`, read with loadAverage) and now, as the
// counters `load` and `load_end`: a figure taken while the load rose means less than it seems.
inline void reportLoad(benchmark::State& state, double began) {
  state.counters["load"] = began;
  state.counters["load_end"] = loadAverage();
}

// Whether a program's window shows its text and holds still within `seconds`: captured again and
// again, each time after `inFront` (which brings the program to the front and says whether it is
// there), until two captures in a row give the same text of at least 100 characters. A program
// keeps changing what it shows for a while after its window appears; a time taken meanwhile
// would measure that.
inline bool readsTheSameTwice(Capturer& capturer, double seconds, const std::function<bool()>& inFront) {
  std::optional<std::string> last;
  return test::pollUntil(seconds, [&] {
    if (!inFront()) return false;
    std::optional<CaptureOutcome> outcome;
    capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return false;
    const auto* c = std::get_if<Capture>(&*outcome);
    if (c == nullptr || c->clean.chars < 100) return false;
    const bool same = last == c->clean.text;
    last = c->clean.text;
    return same;
  });
}

// One read: the capture asked at `t0` (the second tap), then spoken until its first sample.
struct Tried {
  double firstSampleMs = 0;
  double toTextMs = 0;
  // The tap to the capture handed to the player on the main queue.
  double doneMs = 0;
  bool servedByKeptWalk = false;
  // From the cleaned text: the first sentence sent to the voice, its first audio received, that
  // audio scheduled on the output.
  double sentMs = 0, voicedMs = 0, scheduledMs = 0;
  // The capture read: its walk, its cleaning and where it starts.
  std::shared_ptr<const Capture> capture;
  // The cleaned text's length: a read of a page still loading reads less than the page.
  int chars = 0;
};

class Reader {
 public:
  explicit Reader(std::unique_ptr<platform::AudioDevice> output)
      : graph_(AudioGraph::make(std::move(output), [](const std::string&) {})),
        engine_(OnDeviceEngine::make(platform::makeEspeakSynth(), "")) {}
  ~Reader() { graph_->forceRebuild(); }

  std::optional<Tried> read(Capturer& capturer) {
    const auto t0 = Clock::now();
    std::optional<CaptureOutcome> outcome;
    capturer.capture(t0, [&](CaptureOutcome o) { outcome = std::move(o); });
    dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30);
    const auto* captured = outcome ? std::get_if<Capture>(&*outcome) : nullptr;
    if (!captured) {
      // Which error made a read silent: a page still loading reads as one that shows no text.
      const auto* error = outcome ? std::get_if<CaptureError>(&*outcome) : nullptr;
      Log::write("bench: a read made no sound: " +
                 (error ? error->description() : std::string("no capture within 30 s")));
      return std::nullopt;
    }
    auto capture = std::make_shared<const Capture>(*captured);
    ReadOptions opts;
    opts.mute = true;
    auto setup = Player::forRead(Vendor::onDevice, engine_, "bench", t0, 0, opts);
    setup.graph = graph_;
    auto player = Player::make(std::move(setup));
    std::optional<ReadTiming> first;
    bool ended = false;
    player->onFirstAudio = [&](const ReadTiming& r) { first = r; };
    player->onEnd = [&](const ReadTiming&) { ended = true; };
    player->begin();
    player->speak(capture->clean.text, capture, capture->clean.start.offset, "top");
    dispatch::mainloop::runUntil([&] { return first.has_value() || ended; }, 30);
    player->stop("bench");
    dispatch::mainloop::runUntil([&] { return ended; }, 10);
    if (!first || !first->firstAudioSampleMs || !first->captureDoneMs) return std::nullopt;
    const auto since = [&](const std::optional<double>& ms) { return ms.value_or(0) - *first->captureDoneMs; };
    return Tried{*first->firstAudioSampleMs, capture->hotkeyToTextMs, *first->captureDoneMs, capture->attempts == 0,
                 since(first->requestSentMs), since(first->firstByteMs), since(first->firstAudioScheduledMs), capture,
                 capture->clean.chars};
  }

 private:
  std::shared_ptr<AudioGraph> graph_;
  std::shared_ptr<OnDeviceEngine> engine_;
};

}  // namespace orvak::bench
