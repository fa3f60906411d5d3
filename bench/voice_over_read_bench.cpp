// Commands spoken over the program's own read, its voice looped into the microphone at -6 dB
// (tests/support/looped_read.h: the real echo canceller, listener and recogniser in virtual time).
// The spoken corpus's commands that keep a read going, clean, are said one at a time over the
// sample article, each a few seconds into the read again, as tests/shell/commands_over_read.sh
// does on a real sound server. Prints each command as right, wrong or refused (with what was
// heard, how long it was loud, how much of that the read overlapped, and how long after its first
// loud sound the detector put the utterance's start and opened it) and the counts, and any action
// the read's own voice led to. Goal: right >= 80 %, and no action from the read itself. It gives
// what the run on the sound server gives (of 28, about 12 right, 1 wrong, 4 never heard) in 20 s,
// the same each time; a command's verdict hangs on where in the read it falls, so a change is
// judged over several leads.
//   ORVAK_VOICE_SPEAKERS="flite-slt ..." names the corpus's speakers (default: espeak-en-us-150
//   and flite-slt, as the run on the sound server); the corpus is made again for another choice.
//   ORVAK_OVER_READ_LEADS="3.6 4.2 ..." the seconds the read plays before each command, one run
//   of all the commands for each (default: 4).
//   ORVAK_OVER_READ_AUDIO=DIR keeps each utterance as the recogniser was handed it, as WAV files.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/audio/resampler.h"
#include "core/speech/sentence_splitter.h"
#include "platform/audio_file.h"
#include "platform/linux/webrtc_echo_canceller.h"
#include "tests/support/looped_read.h"
#include "tests/support/spoken_corpus.h"

namespace {

using namespace orvak;

constexpr double kReadRate = 48000;

// The sample article's paragraphs, cut into sentences as a read cuts them.
std::vector<std::string> articleSentences() {
  std::ifstream in(std::filesystem::path(ORVAK_SOURCE_DIR) / "resources/samples/article.scene.json");
  const auto scene = nlohmann::json::parse(in);
  std::vector<std::string> sentences;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (node.is_object()) {
      for (const auto& [key, value] : node.items()) {
        if (key == "value" && value.is_string() && value.get<std::string>().size() > 80) {
          for (auto& sentence : SentenceSplitter::split(value.get<std::string>(), SentenceSplitter::kMaxSentenceChars)) {
            sentences.push_back(std::move(sentence));
          }
        } else {
          walk(value);
        }
      }
    } else if (node.is_array()) {
      for (const auto& child : node) walk(child);
    }
  };
  walk(scene);
  return sentences;
}

// The sample article said by the on-device voice, sentence by sentence, at the room's rate.
std::vector<std::pair<std::vector<float>, std::string>> articleSpoken() {
  std::vector<std::pair<std::vector<float>, std::string>> spoken;
  for (auto& sentence : articleSentences()) {
    auto samples = test::onDeviceSpeech(sentence, kReadRate);
    if (!samples.empty()) spoken.emplace_back(std::move(samples), std::move(sentence));
  }
  return spoken;
}

void BM_CommandsOverRead(benchmark::State& state) {
  // The commands that leave the read reading: not pause or stop, nor those that answer.
  const std::set<std::string> keeps = {"keep going",       "faster",         "slower",
                                       "read from here",   "start over",     "skip ahead",
                                       "go back",          "repeat that",    "next paragraph",
                                       "next section",     "previous paragraph", "previous section",
                                       "highlight that",   "highlight that whole paragraph"};
  const char* speakers = std::getenv("ORVAK_VOICE_SPEAKERS");
  std::vector<test::CorpusUtterance> said;
  std::vector<std::vector<float>> commands;
  std::vector<std::pair<std::vector<float>, std::string>> sentences;
  std::unique_ptr<test::LoopedRead> room;
  try {
    const auto dir = std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus-over-read";
    for (auto& utterance : test::spokenCorpus(dir, speakers ? speakers : "espeak-en-us-150 flite-slt", "clean")) {
      if (!utterance.command || !keeps.count(utterance.words)) continue;
      const auto clip = platform::readAudioFile(utterance.file);
      commands.push_back(audio::Resampler::convert(clip.samples, clip.sampleRate, kReadRate));
      said.push_back(std::move(utterance));
    }
    sentences = articleSpoken();
    room = std::make_unique<test::LoopedRead>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  if (commands.empty() || sentences.empty()) {
    state.SkipWithError("no commands or no read");
    return;
  }
  test::LoopedRoom looped;
  looped.makeCanceller = [](double rate) { return platform::makeWebrtcEchoCanceller(rate); };
  if (const char* keep = std::getenv("ORVAK_OVER_READ_AUDIO")) {
    looped.keepAudio = keep;
    std::filesystem::create_directories(looped.keepAudio);
  }
  // Each lead places the commands at other points of the read: a change is judged over several.
  std::vector<double> leads;
  {
    std::istringstream in(std::getenv("ORVAK_OVER_READ_LEADS") ? std::getenv("ORVAK_OVER_READ_LEADS") : "4");
    for (double lead = 0; in >> lead;) leads.push_back(lead);
  }
  if (leads.empty()) {
    state.SkipWithError("ORVAK_OVER_READ_LEADS names no lead");
    return;
  }
  for (auto _ : state) {
    std::map<test::Verdict, int> counts;
    int detected = 0, ownUtterances = 0;
    std::size_t ownActions = 0, refusedPauses = 0;
    for (const double lead : leads) {
      looped.leadSec = lead;
      const auto run = room->run(sentences, commands, looped);
      for (std::size_t i = 0; i < said.size(); ++i) {
        const auto& hearing = run.commands[i];
        const auto verdict = test::judge(said[i], hearing.command, VoiceController::Mode::vad);
        ++counts[verdict];
        detected += hearing.detected ? 1 : 0;
        const auto ms = [](std::optional<double> v) { return v ? std::to_string(std::lround(*v)) : std::string("-"); };
        std::printf("%-8s %-32s %4ld ms, %4ld over the read, start %5s onset %5s  heard: %s%s\n",
                    test::verdictName(verdict), said[i].words.c_str(), std::lround(hearing.spokenMs),
                    std::lround(hearing.overlapMs), ms(hearing.startMs).c_str(), ms(hearing.onsetMs).c_str(),
                    hearing.detected ? ("\"" + hearing.transcript + "\"").c_str() : "nothing",
                    hearing.ownSpeech ? " (taken for the read)" : "");
      }
      for (const auto& heard : run.unaskedActions) std::printf("the read's own voice acted on: %s\n", heard.c_str());
      ownUtterances += run.unaskedUtterances;
      ownActions += run.unaskedActions.size();
      refusedPauses += run.refusedPausesMs.size();
    }
    std::printf("commands over the read: %zu, right %d, wrong %d, refused %d (detected %d); the read's own voice: "
                "%d utterances, %zu actions; refusals that paused the read: %zu\n",
                said.size() * leads.size(), counts[test::Verdict::right], counts[test::Verdict::wrong],
                counts[test::Verdict::refused], detected, ownUtterances, ownActions, refusedPauses);
    state.counters["right"] = counts[test::Verdict::right];
    state.counters["wrong"] = counts[test::Verdict::wrong];
    state.counters["refused"] = counts[test::Verdict::refused];
    state.counters["own_actions"] = static_cast<double>(ownActions);
  }
}
BENCHMARK(BM_CommandsOverRead)->Iterations(1)->Unit(benchmark::kSecond);

// Listening without the key while nobody speaks to Orvak: the sample article read into a room
// that loops it back at -6 dB, first alone, then with two people talking nearby as loud as a
// command (scripts/make-background-talk: random ordinary English, some of it the commands' own
// words in other senses), each for ORVAK_LISTEN_SECONDS (600 by default). Prints how many
// utterances the detector opened, every action taken (goal: none) and every pause of the read
// for an utterance that came to nothing (goal: none longer than 0.3 s). ORVAK_OVER_READ_AUDIO=DIR
// keeps each utterance as the recogniser was handed it (`orvak-dev transcribe --without-key DIR`
// tells each one's words and confidence).
void BM_ListeningWithoutTheKey(benchmark::State& state) {
  const double seconds = std::getenv("ORVAK_LISTEN_SECONDS") ? std::atof(std::getenv("ORVAK_LISTEN_SECONDS")) : 600;
  std::vector<std::pair<std::vector<float>, std::string>> sentences;
  std::vector<float> talk;
  std::unique_ptr<test::LoopedRead> room;
  try {
    const auto dir = std::filesystem::path(ORVAK_BUILD_DIR) / "background-talk";
    const std::string make = std::string(ORVAK_SOURCE_DIR) + "/scripts/make-background-talk '" + dir.string() + "' " +
                             std::to_string(static_cast<int>(seconds)) + " >&2";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("make-background-talk failed");
    const auto clip = platform::readAudioFile(dir / "talk.wav");
    talk = audio::Resampler::convert(clip.samples, clip.sampleRate, kReadRate);
    sentences = articleSpoken();
    room = std::make_unique<test::LoopedRead>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  test::LoopedRoom looped;
  looped.makeCanceller = [](double rate) { return platform::makeWebrtcEchoCanceller(rate); };
  looped.aloneSec = seconds;
  if (const char* keep = std::getenv("ORVAK_OVER_READ_AUDIO")) {
    looped.keepAudio = keep;
    std::filesystem::create_directories(looped.keepAudio);
  }
  for (auto _ : state) {
    for (const bool talking : {false, true}) {
      looped.talk = talking ? talk : std::vector<float>{};
      const auto run = room->run(sentences, {}, looped);
      const double longest =
          run.refusedPausesMs.empty() ? 0 : *std::max_element(run.refusedPausesMs.begin(), run.refusedPausesMs.end());
      std::printf("%s: %.0f s of the read, %d utterances, %zu actions, %zu refusals paused the read (longest %.0f ms)\n",
                  talking ? "the read and two people talking" : "the read alone", run.readSec, run.unaskedUtterances,
                  run.unaskedActions.size(), run.refusedPausesMs.size(), longest);
      for (const auto& action : run.unaskedActions) std::printf("  acted on %s\n", action.c_str());
      state.counters[talking ? "talk_actions" : "alone_actions"] = static_cast<double>(run.unaskedActions.size());
      state.counters[talking ? "talk_paused" : "alone_paused"] = static_cast<double>(run.refusedPausesMs.size());
    }
  }
}
BENCHMARK(BM_ListeningWithoutTheKey)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
