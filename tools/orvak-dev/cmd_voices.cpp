/*
 * Implements the voices command, whose options choose one of four paths. With no option it lists
 * the on-device engine's voices found through an espeak synth. With --natural it prints the cached
 * natural voice catalogue, then fetches a fresh list through the account's service if a token is
 * stored. With --play it decodes a local file and plays it, and with --sample it previews a
 * catalogue voice's sample from the service. Each path that waits pumps the main loop with
 * dispatch::mainloop::runUntil until a callback sets a flag or a deadline passes.
 */
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/account/account.h"
#include "app/audio/audio_graph.h"
#include "app/audio/sample_decoder.h"
#include "app/audio/sample_player.h"
#include "app/voice_catalog/account_voice_source.h"
#include "app/voice_catalog/voice_catalog.h"
#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "platform/linux/espeak_synth.h"
#include "platform/linux/pulse_audio.h"
#include "speech/on_device_engine.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/desktop_secrets.h"
#include "tools/orvak-dev/options.h"

namespace orvak::dev {
namespace {

// Returns 1 when the engine reports no voices at all, and otherwise prints each id padded to 28
// columns before its name.
int onDeviceVoices() {
  const auto voices = OnDeviceEngine::voices(platform::makeEspeakSynth());
  if (voices.empty()) {
    std::fprintf(stderr, "no on-device voices: is espeak-ng-data installed?\n");
    return 1;
  }
  for (const auto& v : voices) std::printf("%-28s %s\n", v.id.c_str(), v.name.c_str());
  return 0;
}

// The separator depends on whether the output is still empty, so {"en","fr"} gives "en,fr", an
// empty vector gives "", and {"", "fr"} gives "fr" with no leading comma.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
  return out;
}

void printList(const VoiceCatalog::List& list) {
  std::printf("default voice: %s\n", list.defaultVoice.c_str());
  for (const auto& v : list.voices) {
    // An empty accent prints as "-" so the columns stay aligned.
    std::printf("%-20s %-20s %-8s %-12s %s\n", v.id.c_str(), v.name.c_str(), v.gender.c_str(),
                v.accent.empty() ? "-" : v.accent.c_str(), joined(v.languages).c_str());
  }
}

// Passes the requests on and tells when the list's answer came, whatever it was.
class WatchedSource final : public VoiceSource {
 public:
  explicit WatchedSource(VoiceSource& inner) : inner_(inner) {}
  // The wrapped reply captures this, so the WatchedSource must still exist when the list answer
  // arrives; naturalVoices keeps it on its stack while it pumps the loop.
  void voices(ListReply reply) override {
    inner_.voices([this, reply = std::move(reply)](std::optional<VoiceCatalogList> list) {
      // fetched is stored before answered, so a waiter that sees answered become true then reads
      // the matching fetched.
      fetched = list.has_value();
      answered = true;
      reply(std::move(list));
    });
  }
  // Sample requests pass straight through and are not watched.
  void voiceSample(const std::string& id, SampleReply reply) override { inner_.voiceSample(id, std::move(reply)); }
  // Both flags are read by the wait predicates in naturalVoices after the catalogue's load has
  // been started.
  std::atomic<bool> answered{false};
  std::atomic<bool> fetched{false};

 private:
  VoiceSource& inner_;
};

int naturalVoices() {
  const auto graph = AudioGraph::make(platform::chooseOutputAudioDevice("Orvak"));
  const auto made = VoiceCatalog::make(VoiceCatalog::defaultCacheFile(), *graph);
  auto& catalog = *made;
  // The cached list is shown before any request is made, so it prints even when the fetch later
  // fails.
  if (catalog.list()) {
    std::printf("cached in %s:\n", catalog.cacheFile().c_str());
    printList(*catalog.list());
  } else {
    std::printf("no cached list in %s\n", catalog.cacheFile().c_str());
  }
  const auto secrets = desktopSecrets();
  // With no stored account token the command prints what it had and still succeeds.
  if (!secrets->get("account")) {
    std::printf("no account token stored: nothing fetched\n");
    return 0;
  }
  const auto account = Account::make(secrets, platform::Defaults::openStandard());
  AccountVoiceSource service(*account);
  WatchedSource source(service);
  bool changed = false;
  // Set before load() so that a change raised by the load itself is counted.
  catalog.onChange = [&] { changed = true; };
  catalog.load(source);
  // The wait outlasts the source's own list deadline by 5 seconds, so with a 10 s deadline it
  // waits 15 s and the request ends first.
  constexpr double kWait = AccountVoiceSource::kListBounds.deadline + 5;
  dispatch::mainloop::runUntil([&] { return source.answered.load(); }, kWait);
  // Covers both an answer without a list and no answer before the wait ran out.
  if (!source.fetched) {
    std::printf("the service gave no list from %s\n", account->base().c_str());
    return 1;
  }
  // The catalogue applies the list after the reply, so the loop gets up to 5 more seconds for its
  // onChange before printing.
  dispatch::mainloop::runUntil([&] { return changed; }, 5);
  std::printf("fetched from %s:\n", account->base().c_str());
  printList(*catalog.list());
  return 0;
}

// Plays decoded samples through the graph's sample player and waits until heard.
bool playHeard(AudioGraph& graph, std::vector<float> samples, double seconds) {
  audio::SamplePlayer player(graph);
  bool heard = false;
  // false means playback did not start; heard is set only by the completion callback.
  if (!player.play(std::move(samples), [&] { heard = true; })) return false;
  // Allows the sample's own length plus 5 seconds for the end to be heard.
  const bool ok = dispatch::mainloop::runUntil([&] { return heard; }, seconds + 5);
  graph.forceRebuild();
  return ok;
}

int playFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "orvak-dev voices: cannot read %s\n", path.c_str());
    return 1;
  }
  // The extra parentheses around the first iterator keep this a variable definition rather than a
  // function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto decoded = audio::decodeSample(bytes);
  if (!decoded) {
    std::fprintf(stderr, "orvak-dev voices: %s is not audio this player reads\n", path.c_str());
    return 1;
  }
  // Taken before the samples are moved out below, after which decoded->samples may no longer hold
  // them.
  const double seconds = decoded->seconds();
  std::printf("%s: %s, %d Hz, %d ch -> %zu samples at 44100 Hz mono (%.3f s)\n", path.c_str(),
              decoded->formatName.c_str(), decoded->sourceRate, decoded->sourceChannels, decoded->samples.size(),
              seconds);
  // Flushed so the description is printed before playback and its log output.
  std::fflush(stdout);
  const auto graph = AudioGraph::make(platform::chooseOutputAudioDevice("Orvak"));
  const bool ok = playHeard(*graph, std::move(decoded->samples), seconds);
  std::printf("%s on %s\n", ok ? "played" : "not played", graph->engine().deviceName().c_str());
  Log::flush();
  return ok ? 0 : 1;
}

int playVoiceSample(const std::string& id) {
  const auto graph = AudioGraph::make(platform::chooseOutputAudioDevice("Orvak"));
  const auto made = VoiceCatalog::make(VoiceCatalog::defaultCacheFile(), *graph);
  auto& catalog = *made;
  const auto account = Account::make(desktopSecrets(), platform::Defaults::openStandard());
  AccountVoiceSource source(*account);
  bool started = false;
  // The flag latches: once the catalogue reports this id playing it stays true even after playback
  // ends and playing() changes.
  catalog.onChange = [&] { started = started || catalog.playing() == id; };
  catalog.preview(id, source);
  // Waits until the preview has finished loading, for the sample deadline plus 5 seconds at most.
  dispatch::mainloop::runUntil([&] { return !catalog.loadingPreview(); }, AccountVoiceSource::kSampleBounds.deadline + 5);
  if (!started) {
    std::fprintf(stderr, "orvak-dev voices: no playable sample for \"%s\" from %s\n", id.c_str(),
                 account->base().c_str());
    return 1;
  }
  std::printf("playing the sample of \"%s\"\n", id.c_str());
  std::fflush(stdout);
  // Waits until nothing plays, up to the longest sample allowed plus 5 seconds.
  dispatch::mainloop::runUntil([&] { return !catalog.playing(); }, audio::kMaxSampleSeconds + 5);
  std::printf("played on %s\n", graph->engine().deviceName().c_str());
  graph->forceRebuild();
  Log::flush();
  return 0;
}

}  // namespace

// Options are tried in a fixed order: --play wins over --sample, which wins over --natural, and
// with none of them the on-device list is printed.
int runVoices(const Args& args) {
  const Options o(args, {"--play", "--sample"}, {"--natural"}, 0);
  if (auto file = o.value("--play")) return playFile(*file);
  if (auto id = o.value("--sample")) return playVoiceSample(*id);
  if (o.flag("--natural")) return naturalVoices();
  return onDeviceVoices();
}

}  // namespace orvak::dev
