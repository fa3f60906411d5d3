// Spoken commands on the whole corpus of synthetic voices (scripts/make-voice-corpus: every
// command form of the help page and ordinary sentences, by eleven speakers, clean, in noise at
// 10 dB SNR and in a room's echo), heard through the application's path with the key held and,
// for the sentences, without it. Prints the table of right, wrong and refused per condition (as in
// docs/developing.md) and the recognition work left after the end of the audio. Goals: right
// >= 95 % clean, >= 90 % in noise and echo, wrong <= 2 %; the end of speech to the command within
// 500 ms.
//   ORVAK_VOICE_SPEAKERS="flite-slt ..." limits the speakers (default: all).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "tests/support/spoken_corpus.h"

namespace {

using namespace orvak;

void BM_SpokenCorpus(benchmark::State& state) {
  const char* speakers = std::getenv("ORVAK_VOICE_SPEAKERS");
  std::vector<test::CorpusUtterance> corpus;
  std::unique_ptr<test::CorpusListener> listener;
  try {
    corpus = test::spokenCorpus(std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus", speakers ? speakers : "");
    listener = std::make_unique<test::CorpusListener>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) {
    test::Tally held, open;
    for (const auto& utterance : corpus) {
      const auto hearing = listener->hear(utterance, VoiceController::Mode::hold);
      held.add(utterance, test::judge(utterance, hearing.command, VoiceController::Mode::hold), hearing.finishMs);
      if (!utterance.command) {
        const auto command = VoiceController::interpret(
            VoiceController::understood(hearing.transcript, hearing.outsideGrammar), hearing.transcript,
            VoiceController::Mode::vad, true);
        open.add(utterance, test::judge(utterance, command, VoiceController::Mode::vad), 0);
      }
    }
    auto ms = held.finishMs;
    std::sort(ms.begin(), ms.end());
    std::printf("\nKey held:\n%s\nListening without the key (sentences):\n%s\nrecognition after the audio: median %.0f ms, "
                "90th percentile %.0f ms\n",
                held.table().c_str(), open.table().c_str(), ms.empty() ? 0.0 : ms[ms.size() / 2],
                ms.empty() ? 0.0 : ms[ms.size() * 9 / 10]);
    for (const char* condition : {"clean", "noise", "echo"}) {
      const std::string row = std::string("command ") + condition;
      state.counters[std::string("right_") + condition] = held.share(row, test::Verdict::right);
      state.counters[std::string("wrong_") + condition] = held.share(row, test::Verdict::wrong);
    }
    state.counters["finish_median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
  }
}
BENCHMARK(BM_SpokenCorpus)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
