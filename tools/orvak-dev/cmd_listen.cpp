// orvak-dev listen FILE.wav [--ptt] | --mic [--seconds N]: the microphone listener. With a file it
// runs on the simulated input in virtual time (half a second of silence, the file, two seconds of
// silence) and prints each event; with --mic it listens live for N seconds (default 10) with echo
// cancellation against the audio graph's output.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/audio/audio_graph.h"
#include "app/audio/resampler.h"
#include "app/voice/listener.h"
#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "platform/audio_file.h"
#include "platform/linux/pulse_audio.h"
#include "platform/linux/webrtc_echo_canceller.h"
#include "platform/sim/sim_audio_input.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/options.h"

namespace orvak::dev {

namespace {

// Sample rate of the simulated input: the clip is resampled to it before playing, and the count of
// handed-over frames is divided by it to give seconds.
constexpr double kSimRate = 48000;

// Prints one event as seconds since `originNs`. An onset shows the level and floor carried in the
// event. An end or tooShort shows the `level` and `floor` the caller passes, which are the
// listener's readings when the event arrives. For example, an event 1.5e9 ns after origin prints "
// 1.500 s".
void print(const Listener::Event& e, std::uint64_t originNs, float level, float floor) {
  // std::min clamps an event stamped before origin to 0 s, so the unsigned subtraction cannot wrap
  // to a huge value.
  const double at = static_cast<double>(e.hostNs - std::min(e.hostNs, originNs)) / 1e9;
  switch (e.kind) {
    case Listener::Event::Kind::onset:
      std::printf("%8.3f s  onset     level %6.1f dB  floor %6.1f dB\n", at, e.db, e.floor);
      break;
    case Listener::Event::Kind::end:
      std::printf("%8.3f s  end       speech %.0f ms  level %6.1f dB  floor %6.1f dB\n", at, e.speechMs, level, floor);
      break;
    case Listener::Event::Kind::tooShort:
      std::printf("%8.3f s  tooShort  speech %.0f ms  level %6.1f dB  floor %6.1f dB\n", at, e.speechMs, level, floor);
      break;
  }
  // Flushing after every event keeps the lines in order and prompt when stdout is a pipe.
  std::fflush(stdout);
}

// Plays the file through a SimAudioInput in virtual time, with no output graph and no echo
// canceller, and sends the listener's log lines to stdout. An unreadable file or a failed start
// returns 1.
int listenToFile(const std::string& path, bool ptt) {
  platform::AudioClip clip;
  try {
    clip = platform::readAudioFile(path);
  } catch (const platform::AudioFileError& e) {
    std::fprintf(stderr, "orvak-dev listen: %s\n", e.what());
    return 1;
  }
  dispatch::VirtualTime vt;
  auto input = std::make_unique<platform::SimAudioInput>(kSimRate);
  // The unique_ptr is moved into Listener::make just below, so the raw pointer is taken first to
  // reach the input afterwards.
  auto* sim = input.get();
  auto listener = Listener::make({std::move(input), nullptr, {}, [](const std::string& line) {
                                    std::printf("log: %s\n", line.c_str());
                                  }});
  const std::uint64_t origin = dispatch::monotonicNanos();
  std::size_t audioFrames = 0;
  // Level and floor are read from the listener when each event fires, not when the callback is
  // set.
  listener->onEvent = [&](const Listener::Event& e) { print(e, origin, listener->lastDb(), listener->floorDb()); };
  listener->onAudio = [&](const audio::PcmBuffer& b) { audioFrames += b.frameLength(); };
  if (auto error = listener->start()) {
    std::fprintf(stderr, "orvak-dev listen: %s\n", error->c_str());
    return 1;
  }
  // With --ptt, voice detection is off and push-to-talk is held from before the leading silence
  // until after the trailing silence.
  listener->setArmed(true);
  listener->setVadEnabled(!ptt);
  if (ptt) listener->beginPTT();
  vt.advance(0.5);
  sim->play(audio::Resampler::convert(clip.samples, clip.sampleRate, kSimRate));
  // Advances by the clip's length plus two seconds of trailing silence; a 3.2 s clip advances 5.2
  // s.
  vt.advance(clip.seconds() + 2);
  if (ptt) listener->endPTT();
  // Draining runs the work still queued after endPTT, so its events print before the summary.
  vt.drain();
  // A count of 96000 frames prints "2.000 s" (96000 / 48000).
  std::printf("%d frames measured; %.3f s of audio handed over%s\n", listener->framesSeen(),
              static_cast<double>(audioFrames) / kSimRate, ptt ? " (push-to-talk)" : "");
  return 0;
}

// Listens on the PulseAudio input, with an audio graph on the chosen output and the WebRTC echo
// canceller factory, for `seconds` of real time.
int listenLive(double seconds) {
  auto listener = Listener::make({platform::makePulseAudioInput("Orvak"), AudioGraph::make(platform::chooseOutputAudioDevice("Orvak")),
                                  platform::makeWebrtcEchoCanceller, {}});
  const std::uint64_t origin = dispatch::monotonicNanos();
  listener->onEvent = [&](const Listener::Event& e) { print(e, origin, listener->lastDb(), listener->floorDb()); };
  if (auto error = listener->start()) {
    // Flushing the log first puts its lines ahead of the error message.
    Log::flush();
    std::fprintf(stderr, "orvak-dev listen: %s\n", error->c_str());
    return 1;
  }
  listener->setArmed(true);
  listener->setVadEnabled(true);
  std::printf("listening for %.0f s on the default source (output: %s)\n", seconds,
              Listener::outputDeviceName(*platform::makePulseAudioHardware("Orvak")).c_str());
  // The predicate is never true, so the loop returns only when `seconds` have elapsed.
  dispatch::mainloop::runUntil([] { return false; }, seconds);
  std::printf("%d frames measured, last level %.1f dB, echo cancellation %s\n", listener->framesSeen(),
              listener->lastDb(), listener->voiceProcessing() ? "on" : "off");
  Log::flush();
  return 0;
}

}  // namespace

// The presence of --mic decides how many plain arguments are expected: none with it, exactly one
// (the file) without it. A UsageError prints the usage line and returns 2.
int runListen(const Args& args) {
  try {
    const bool mic = std::find(args.begin(), args.end(), "--mic") != args.end();
    const Options options(args, {"--seconds"}, {"--ptt", "--mic"}, mic ? 0 : 1);
    // Defaults to 10 seconds when --seconds is absent.
    if (mic) return listenLive(options.number("--seconds").value_or(10));
    return listenToFile(options.plain()[0], options.flag("--ptt"));
  } catch (const UsageError& e) {
    std::fprintf(stderr, "orvak-dev listen: %s\nusage: orvak-dev listen FILE.wav [--ptt] | --mic [--seconds N]\n", e.what());
    return 2;
  }
}

}  // namespace orvak::dev
