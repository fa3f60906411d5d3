/*
 * Runs the "define WORD" command from start to finish. It parses the word and its options, looks
 * the word up in a dictd dictionary and prints the spoken sentence. Unless --quiet is given, it
 * then speaks the sentence through a Definer on a fresh audio graph and pumps the main loop until
 * the completion callback sets a flag or 60 s pass. On success it prints the device name and the
 * times to first sound and to completion, both counted from a clock reading taken just before the
 * request to speak.
 */
#include <cstdio>
#include <memory>
#include <string>

#include "app/audio/audio_graph.h"
#include "app/prefs.h"
#include "app/voice/definer.h"
#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "core/page/definition.h"
#include "platform/linux/dictd_dictionary.h"
#include "platform/linux/espeak_synth.h"
#include "platform/linux/pulse_audio.h"
#include "speech/on_device_engine.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/options.h"

namespace orvak::dev {

// Looks a word up as the "define …" command does, prints the sentence and speaks it through the
// definer on the on-device voice.
int runDefine(const Args& args) {
  // Options is held in an optional because its constructor throws UsageError, which is turned into
  // the usage text and exit code 2.
  std::optional<Options> opts;
  try {
    opts.emplace(args, std::initializer_list<std::string_view>{"--dict"},
                 std::initializer_list<std::string_view>{"--quiet"});
  } catch (const UsageError&) {
    std::fprintf(stderr, "usage: orvak-dev define WORD [--dict DIR] [--quiet]\n");
    return 2;
  }
  const std::string word = opts->plain()[0];
  auto dict = platform::makeDictdDictionary(opts->value("--dict").value_or("/usr/share/dictd"));
  const auto entry = dict->entry(word);
  // Definition::spoken can yield nothing even when an entry exists, so a missing entry and an
  // unspeakable one both end in the same message and exit code 1.
  const auto spoken = entry ? Definition::spoken(word, *entry) : std::nullopt;
  if (!spoken) {
    std::printf("No dictionary entry for “%s”\n", word.c_str());
    Log::flush();
    return 1;
  }
  std::printf("%s\n", spoken->c_str());
  if (opts->flag("--quiet")) return 0;

  const auto graph = AudioGraph::make(platform::chooseOutputAudioDevice("Orvak"));
  auto definer = Definer::make(graph);
  // t0 is read after the graph and definer exist but before prefs are opened and say is called, so
  // the printed times include that setup.
  const std::uint64_t t0 = dispatch::monotonicNanos();
  bool done = false;
  const Prefs prefs(platform::Defaults::openStandard());
  definer->say(*spoken, OnDeviceEngine::make(platform::makeEspeakSynth(), prefs.onDeviceVoice()), prefs.pronunciations(),
               [&] { done = true; });
  // runUntil returns false when the 60 s limit passes before the callback has set done.
  const bool finished = dispatch::mainloop::runUntil([&] { return done; }, 60);
  // The device name is read, and forceRebuild called, whether or not playback finished.
  const std::string device = graph->engine().deviceName();
  graph->forceRebuild();
  Log::flush();
  if (!finished) {
    std::fprintf(stderr, "orvak-dev define: the definition was not heard within 60 s\n");
    return 1;
  }
  const auto first = definer->firstSoundAt();
  std::printf("spoken on the %s device: first sound after %.0f ms, done after %.0f ms\n", device.c_str(),
              first ? static_cast<double>(*first - t0) / 1e6 : 0.0,
              static_cast<double>(dispatch::monotonicNanos() - t0) / 1e6);
  return 0;
}

}  // namespace orvak::dev
