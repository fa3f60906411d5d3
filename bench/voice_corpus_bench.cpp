// Spoken commands on the whole corpus of synthetic voices (scripts/make-voice-corpus: every
// command form of the help page and ordinary sentences, by eleven speakers, clean, in noise at
// 10 dB SNR and in a room's echo), heard through the application's path with the key held and,
// for the sentences, without it, while the recogniser is told the page the corpus asks about.
// Prints the table of right, wrong and refused per condition (as in the README), the words to
// define that are on the page heard right, the word error of notes and questions, how fast
// recognition kept up with the audio, and the time from the end of the audio (the key coming up)
// to the command. Goals: right >= 90 % clean and >= 75 % in noise, wrong <= 2 %; a word on the
// page to define right >= 80 % clean; notes and questions <= 35 % word error clean.
//   ORVAK_VOICE_SPEAKERS="flite-slt ..." and ORVAK_VOICE_CONDITIONS="clean ..." hear only those
//   of the corpus (default: all); ORVAK_VOICE_WITH_WORDS=1 only the commands that carry words of
//   their own ("define …", "save a note: …", a question), ORVAK_VOICE_SENTENCES=1 only the ordinary
//   sentences (what a confidence must also be measured on: talk the listener hears). Live dictation carries its estimate of
//   the room from one utterance to the next, so a part can be heard a little differently alone
//   than within the whole. What each utterance was heard as goes to voice-corpus/heard.tsv (or
//   to the file ORVAK_VOICE_HEARD names).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/support/spoken_corpus.h"

namespace {

using namespace orvak;

bool named(const char* list, const std::string& name) {
  return list == nullptr || *list == '\0' || (" " + std::string(list) + " ").find(" " + name + " ") != std::string::npos;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile90(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() * 9 / 10];
}

// How the utterance would have been judged had its words been trusted whatever their confidence:
// what a confidence is measured against.
const char* trusted(const test::CorpusUtterance& utterance, const test::Hearing& hearing, VoiceController::Mode mode) {
  const auto command = VoiceController::heard(hearing.transcript, hearing.outsideGrammar, 1.0, mode);
  return test::verdictName(test::judge(utterance, command, mode));
}

void BM_SpokenCorpus(benchmark::State& state) {
  const char* speakers = std::getenv("ORVAK_VOICE_SPEAKERS");
  const char* conditions = std::getenv("ORVAK_VOICE_CONDITIONS");
  const char* withWords = std::getenv("ORVAK_VOICE_WITH_WORDS");
  const char* sentences = std::getenv("ORVAK_VOICE_SENTENCES");
  const auto wanted = [&](const test::CorpusUtterance& utterance) {
    if (!named(speakers, utterance.speaker) || !named(conditions, utterance.condition)) return false;
    if (sentences != nullptr && std::string(sentences) == "1") return !utterance.command;
    return withWords == nullptr || std::string(withWords) != "1" ||
           (utterance.command &&
            VoiceCommand::carriesText(test::truth(utterance, VoiceController::Mode::hold).kind()));
  };
  const auto dir = std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus";
  std::vector<test::CorpusUtterance> corpus;
  std::unique_ptr<test::CorpusListener> listener;
  try {
    // The whole corpus is made once; a choice of speakers hears a part of it.
    for (auto& utterance : test::spokenCorpus(dir)) {
      if (wanted(utterance)) corpus.push_back(std::move(utterance));
    }
    listener = std::make_unique<test::CorpusListener>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  // The words a note or a question carries, against what was heard: the note's words when the
  // utterance was taken as a note, else everything heard after the lead's own words.
  const auto freeWordError = [](const test::CorpusUtterance& utterance, const test::Hearing& hearing) -> std::optional<double> {
    const auto expected = test::truth(utterance, VoiceController::Mode::hold);
    if (expected.kind() != VoiceCommand::Kind::note && expected.kind() != VoiceCommand::Kind::ask) return std::nullopt;
    const std::string heard = hearing.command.kind() == expected.kind() ? hearing.command.payload() : hearing.transcript;
    return test::wordErrorRate(expected.payload(), heard);
  };
  for (auto _ : state) {
    test::Tally held, open;
    // Per condition: words to define that are on the page, said and right; notes' and questions'
    // word errors, on the page's and the others.
    std::map<std::string, std::pair<int, int>> pageDefinitions;
    std::map<std::string, std::vector<double>> noteErrors, questionErrors;
    std::vector<double> finishCpu;
    double feedCpu = 0, audio = 0;
    const char* heardFile = std::getenv("ORVAK_VOICE_HEARD");
    std::ofstream heard(heardFile != nullptr && *heardFile != '\0' ? std::filesystem::path(heardFile) : dir / "heard.tsv");
    heard << "file\tmode\tsaid\theard\tconfidence\tcommand\tverdict\tif trusted\n";
    for (const auto& utterance : corpus) {
      const auto hearing = listener->hear(utterance, VoiceController::Mode::hold);
      const auto verdict = test::judge(utterance, hearing.command, VoiceController::Mode::hold);
      held.add(utterance, verdict, hearing.finishMs);
      finishCpu.push_back(hearing.finishCpuMs);
      feedCpu += hearing.feedCpuMs;
      audio += hearing.audioMs;
      heard << utterance.file.filename().string() << "\thold\t" << utterance.words << '\t' << hearing.transcript << '\t'
            << hearing.confidence << '\t' << hearing.command.name() << '\t' << test::verdictName(verdict) << '\t'
            << trusted(utterance, hearing, VoiceController::Mode::hold) << '\n';
      const auto expected = test::truth(utterance, VoiceController::Mode::hold);
      const std::string where = utterance.condition + (utterance.aboutPage ? ", the page's" : ", others");
      if (utterance.aboutPage && expected.kind() == VoiceCommand::Kind::define) {
        auto& [said, right] = pageDefinitions[utterance.condition];
        ++said;
        right += verdict == test::Verdict::right;
      }
      if (const auto error = freeWordError(utterance, hearing)) {
        (expected.kind() == VoiceCommand::Kind::note ? noteErrors : questionErrors)[where].push_back(*error);
      }
      if (!utterance.command) {
        const auto command = test::commandIn(hearing, VoiceController::Mode::vad);
        const auto always = test::judge(utterance, command, VoiceController::Mode::vad);
        open.add(utterance, always, 0);
        heard << utterance.file.filename().string() << "\tvad\t" << utterance.words << '\t' << hearing.transcript
              << '\t' << hearing.confidence << '\t' << command.name() << '\t' << test::verdictName(always) << '\t'
              << trusted(utterance, hearing, VoiceController::Mode::vad) << '\n';
      }
    }
    std::printf("\nKey held:\n%s\nListening without the key (sentences):\n%s\n"
                "recognition while the audio played: %.2f s of CPU a second of audio\n"
                "from the end of the audio to the command: median %.0f ms (90th percentile %.0f ms), "
                "of CPU median %.0f ms (90th percentile %.0f ms)\n",
                held.table().c_str(), open.table().c_str(), audio > 0 ? feedCpu / audio : 0.0, median(held.finishMs),
                percentile90(held.finishMs), median(finishCpu), percentile90(finishCpu));
    const auto mean = [](const std::vector<double>& v) {
      double sum = 0;
      for (double x : v) sum += x;
      return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    for (const auto& [condition, counts] : pageDefinitions) {
      std::printf("\"define WORD\" with WORD on the page, %s: the word right %d of %d\n", condition.c_str(), counts.second,
                  counts.first);
      state.counters["define_page_" + condition] = counts.first > 0 ? static_cast<double>(counts.second) / counts.first : 0.0;
    }
    for (const auto* errors : {&noteErrors, &questionErrors}) {
      for (const auto& [where, values] : *errors) {
        std::printf("%s word error rate, %s: %.0f %% over %zu\n", errors == &noteErrors ? "notes" : "questions",
                    where.c_str(), 100 * mean(values), values.size());
      }
    }
    for (const char* condition : {"clean", "noise", "echo"}) {
      const std::string row = std::string("command ") + condition;
      state.counters[std::string("right_") + condition] = held.share(row, test::Verdict::right);
      state.counters[std::string("wrong_") + condition] = held.share(row, test::Verdict::wrong);
    }
    state.counters["finish_median_ms"] = median(held.finishMs);
    state.counters["finish_cpu_median_ms"] = median(finishCpu);
    state.counters["feed_cpu_per_audio"] = audio > 0 ? feedCpu / audio : 0.0;
  }
}
BENCHMARK(BM_SpokenCorpus)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
