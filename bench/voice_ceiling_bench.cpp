// How far pocketsphinx's own searches can go on the spoken-command corpus: for each command
// utterance (every speaker, clean, in noise and in echo), what the engine finds at all, before
// any choice among its results. A refusal only takes right commands away, so these are ceilings:
//   grammar top-1, N-best 5 and 20: the command phrases alone as a grammar (the leads as bare
//     phrases, no loop of free words), its best path and the lattice's A* N-best (capped);
//   the same top-1 and N-best 20 with wider beams, no phone-loop lookahead, more Gaussians per
//     frame (16, 32, 64), the flat-lexicon and best-path passes, and all of these at once, with
//     each setting's CPU time per second of audio;
//   keyphrase: the command phrase whose best detection scored highest;
//   dictation, live and with its later passes: the words through the application's own parser;
//   any: right by one of them (a lead's free words taken from dictation).
// A command phrase counts right when its words give the command the said words give; a lead when
// the words said open with it (its free words are not the grammar's to hear); a question has no
// phrase. Prints a table per condition and kind of command, tuning and held-out speakers apart,
// and one per speaker; every utterance's results go to voice-corpus/ceiling.tsv.
//   ORVAK_VOICE_SPEAKERS / ORVAK_VOICE_CONDITIONS: a part of the corpus, as for SpokenCorpus;
//   ORVAK_CEILING_THREADS: utterances decoded at once (default 2);
//   ORVAK_CEILING_SPOT_EACH=1: the keyphrase search one phrase at a time (a decode per phrase).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <time.h>

#include "app/audio/resampler.h"
#include "app/voice/transcriber.h"
#include "bench/engine_searches.h"
#include "core/text/text.h"
#include "platform/audio_file.h"
#include "tests/support/spoken_corpus.h"

namespace orvak::ceiling {
// Unity builds put this file beside others: its own names live apart.
namespace {

// The speakers the recogniser's points were chosen on; the other five are held out.
constexpr std::string_view kTuningSpeakers[] = {"espeak-en-us-150", "espeak-en-gb-195", "espeak-en-us-f3-150",
                                                "flite-slt",        "flite-awb",        "festival-kal_diphone"};
constexpr std::size_t kNBest = 20;
constexpr int kMaxAStarSteps = 2000;

bool named(const char* list, const std::string& name) {
  return list == nullptr || *list == '\0' || (" " + std::string(list) + " ").find(" " + name + " ") != std::string::npos;
}

// Whether `said` (any case, punctuation after the words) opens with the words of `lead`.
bool opensWith(std::string_view said, const std::string& lead) {
  const std::string lower = text::lowercase(said);
  return lower.starts_with(lead) && lower.size() > lead.size() && !std::isalpha(static_cast<unsigned char>(lower[lead.size()]));
}

// A lead's phrase ends in an ellipsis: free words follow it.
std::optional<std::string> leadWords(std::string_view phrase) {
  for (const std::string_view mark : {" …", " ..."}) {
    if (phrase.ends_with(mark)) return text::lowercase(phrase.substr(0, phrase.size() - mark.size()));
  }
  return std::nullopt;
}

struct Phrases {
  std::vector<std::string> all;    // plain words, each once
  std::vector<std::string> leads;  // of them, those free words follow
};

Phrases commandPhrases() {
  Phrases out;
  for (const auto& phrase : Transcriber::preferredPhrases()) {
    // A lead may be a contextual phrase of its own too ("save a note").
    const auto lead = leadWords(phrase);
    if (lead) out.leads.push_back(*lead);
    const std::string words = lead.value_or(text::lowercase(phrase));
    if (std::find(out.all.begin(), out.all.end(), words) == out.all.end()) out.all.push_back(words);
  }
  return out;
}

// The settings tried on the grammar: the application's first.
struct Variant {
  std::string name;
  std::vector<std::string> args;
};
const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = {
      {"app", {}},
      {"wide", {"-beam", "1e-80", "-pbeam", "1e-80", "-wbeam", "1e-60", "-maxhmmpf", "-1", "-maxwpf", "-1"}},
      {"pl0", {"-pl_window", "0"}},
      {"topn", {"-topn", "16"}},
      {"topn32", {"-topn", "32"}},
      {"topn64", {"-topn", "64"}},
      {"passes", {"-fwdflat", "yes", "-bestpath", "yes"}},
      {"every", {"-beam", "1e-80", "-pbeam", "1e-80", "-wbeam", "1e-60", "-maxhmmpf", "-1", "-maxwpf", "-1",
                 "-pl_window", "0", "-topn", "64", "-fwdflat", "yes", "-bestpath", "yes"}},
  };
  return all;
}

enum class Form { phrase, lead, question };
const char* formName(Form form) { return form == Form::phrase ? "phrase" : form == Form::lead ? "lead" : "question"; }

// CPU seconds this thread has used: each search's own cost, whatever else the machine runs.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What one utterance's searches found.
struct Found {
  std::vector<bench::Hypotheses> grammar;  // per variant
  std::vector<double> grammarCpu;          // per variant, seconds, N-best included
  double seconds = 0;                      // the audio's length
  std::optional<std::string> spotted;
  std::string dictationLive, dictationFull;
};

// Everything one thread decodes with.
struct Searches {
  std::vector<bench::PhraseGrammar> grammars;
  bench::PhraseSpotting spotting;
  bench::Dictation live{false}, full{true};
  Searches(const Phrases& phrases, bool spotEach) : spotting(phrases.all, spotEach) {
    for (const auto& variant : variants()) grammars.emplace_back(phrases.all, variant.args);
  }
};

std::vector<std::int16_t> heardPcm(const test::CorpusUtterance& utterance) {
  // The application hears the microphone at its own rate and converts it to the recogniser's.
  const auto clip = platform::readAudioFile(utterance.file);
  const auto mic = audio::Resampler::convert(clip.samples, clip.sampleRate, test::CorpusListener::kMicRate);
  const auto samples = audio::Resampler::convert(mic, test::CorpusListener::kMicRate, 16000);
  std::vector<std::int16_t> pcm(samples.size());
  std::transform(samples.begin(), samples.end(), pcm.begin(), [](float v) {
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
  });
  return pcm;
}

// The command `text` gives as the said words' own command is found (test::truth).
VoiceCommand commandOf(const std::string& text) {
  return VoiceController::interpret(VoiceCommand::parse(text, true), text, VoiceController::Mode::hold, true);
}

// Whether what a search found puts one utterance right.
class Judge {
 public:
  Judge(const test::CorpusUtterance& utterance, const Phrases& phrases)
      : utterance_(utterance), leads_(phrases.leads) {
    // A phrase of the grammar, or a command that carries no words of its own, is a phrase's form.
    const auto kind = test::truth(utterance, VoiceController::Mode::hold).kind();
    const std::string said = text::lowercase(utterance.words);
    if (std::find(phrases.all.begin(), phrases.all.end(), said) != phrases.all.end() || !VoiceCommand::carriesText(kind)) {
      form_ = Form::phrase;
    } else if (std::any_of(leads_.begin(), leads_.end(), [&](const auto& lead) { return opensWith(utterance.words, lead); })) {
      form_ = Form::lead;
    }
  }
  Form form() const { return form_; }

  // A phrase of the grammar or the spotter.
  bool phrase(const std::string& hyp) const {
    switch (form_) {
      case Form::phrase:
        return words(hyp);
      case Form::lead:
        return std::find(leads_.begin(), leads_.end(), hyp) != leads_.end() && opensWith(utterance_.words, hyp);
      case Form::question:
        return false;
    }
    return false;
  }
  bool anyPhrase(const std::vector<std::string>& hyps, std::size_t n) const {
    for (std::size_t i = 0; i < std::min(n, hyps.size()); ++i) {
      if (phrase(hyps[i])) return true;
    }
    return false;
  }
  // Words heard by dictation.
  bool words(const std::string& text) const {
    return !text.empty() && test::judge(utterance_, commandOf(text), VoiceController::Mode::hold) == test::Verdict::right;
  }
  // The lead found by a phrase search with dictation's words after it, wherever dictation's own
  // rendering of the lead ends (up to six words in).
  bool leadWithDictation(const std::string& lead, const std::string& dictation) const {
    std::istringstream in(dictation);
    std::vector<std::string> heard;
    for (std::string word; in >> word;) heard.push_back(word);
    for (std::size_t skip = 0; skip <= std::min<std::size_t>(6, heard.size()); ++skip) {
      std::string text = lead;
      for (std::size_t i = skip; i < heard.size(); ++i) text += " " + heard[i];
      if (words(text)) return true;
    }
    return false;
  }

 private:
  const test::CorpusUtterance& utterance_;
  std::vector<std::string> leads_;
  Form form_ = Form::question;
};

bool heldOut(const std::string& speaker) {
  return std::find(std::begin(kTuningSpeakers), std::end(kTuningSpeakers), speaker) == std::end(kTuningSpeakers);
}

// Right counts per row and measure, and the columns in the order first met.
struct Shares {
  std::map<std::string, std::map<std::string, std::pair<int, int>>> cells;
  std::vector<std::string> columns;
  void add(const std::string& row, const std::string& measure, bool right) {
    if (std::find(columns.begin(), columns.end(), measure) == columns.end()) columns.push_back(measure);
    auto& cell = cells[row][measure];
    cell.first += right ? 1 : 0;
    cell.second += 1;
  }
  std::string table(const std::vector<std::string>& wanted) const {
    std::string out = "| |";
    for (const auto& column : wanted) out += " " + column + " |";
    out += "\n|---|";
    for (std::size_t i = 0; i < wanted.size(); ++i) out += "---|";
    out += "\n";
    for (const auto& [row, measures] : cells) {
      const auto any = measures.begin()->second.second;
      out += "| " + row + " (" + std::to_string(any) + ") |";
      for (const auto& column : wanted) {
        const auto it = measures.find(column);
        char cell[32] = " |";
        if (it != measures.end() && it->second.second > 0) {
          std::snprintf(cell, sizeof cell, " %.1f |", 100.0 * it->second.first / it->second.second);
        }
        out += cell;
      }
      out += "\n";
    }
    return out;
  }
};

void BM_SpokenCeiling(benchmark::State& state) {
  const char* speakers = std::getenv("ORVAK_VOICE_SPEAKERS");
  const char* conditions = std::getenv("ORVAK_VOICE_CONDITIONS");
  const char* threadsWanted = std::getenv("ORVAK_CEILING_THREADS");
  const char* spotEach = std::getenv("ORVAK_CEILING_SPOT_EACH");
  const int threads = std::max(1, threadsWanted != nullptr ? std::atoi(threadsWanted) : 2);
  const auto dir = std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus";
  const Phrases phrases = commandPhrases();
  std::vector<test::CorpusUtterance> corpus;
  std::vector<std::unique_ptr<Searches>> searches;
  try {
    for (auto& utterance : test::spokenCorpus(dir)) {
      if (utterance.command && named(speakers, utterance.speaker) && named(conditions, utterance.condition)) {
        corpus.push_back(std::move(utterance));
      }
    }
    for (int i = 0; i < threads; ++i) {
      searches.push_back(std::make_unique<Searches>(phrases, spotEach != nullptr && std::string(spotEach) == "1"));
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) {
    std::vector<Found> found(corpus.size());
    std::atomic<std::size_t> next = 0;
    std::vector<std::jthread> workers;
    for (auto& mine : searches) {
      workers.emplace_back([&, own = mine.get()] {
        for (std::size_t i = next++; i < corpus.size(); i = next++) {
          const auto pcm = heardPcm(corpus[i]);
          found[i].seconds = static_cast<double>(pcm.size()) / 16000;
          for (std::size_t v = 0; v < own->grammars.size(); ++v) {
            const double before = threadCpuSeconds();
            found[i].grammar.push_back(own->grammars[v].decode(pcm, kNBest, kMaxAStarSteps));
            found[i].grammarCpu.push_back(threadCpuSeconds() - before);
          }
          found[i].spotted = own->spotting.best(pcm);
          found[i].dictationLive = own->live.decode(pcm);
          found[i].dictationFull = own->full.decode(pcm);
        }
      });
    }
    workers.clear();

    Shares byForm, bySpeaker;
    int capped = 0;
    std::vector<int> cappedBy(variants().size());
    std::vector<double> cpuBy(variants().size());
    double audio = 0;
    std::ofstream tsv(dir / "ceiling.tsv");
    tsv << "file\tcondition\tspeaker\tsplit\tform\tsaid\tgrammar\tnbest\tspotted\tdictation\tdictation_full\tany\n";
    for (std::size_t i = 0; i < corpus.size(); ++i) {
      const auto& utterance = corpus[i];
      const auto& f = found[i];
      const Judge judge(utterance, phrases);
      std::vector<std::pair<std::string, bool>> measures;
      const auto& app = f.grammar.front();
      measures.emplace_back("top1", judge.anyPhrase(app.best, 1));
      measures.emplace_back("n5", judge.anyPhrase(app.best, 5));
      measures.emplace_back("n20", judge.anyPhrase(app.best, kNBest));
      bool anyPhrase = judge.anyPhrase(app.best, kNBest);
      audio += f.seconds;
      for (std::size_t v = 0; v < f.grammar.size(); ++v) {
        capped += f.grammar[v].capped ? 1 : 0;
        cappedBy[v] += f.grammar[v].capped ? 1 : 0;
        cpuBy[v] += f.grammarCpu[v];
        if (v == 0) continue;
        measures.emplace_back(variants()[v].name + " top1", judge.anyPhrase(f.grammar[v].best, 1));
        measures.emplace_back(variants()[v].name + " n20", judge.anyPhrase(f.grammar[v].best, kNBest));
        anyPhrase = anyPhrase || judge.anyPhrase(f.grammar[v].best, kNBest);
      }
      const bool spotted = f.spotted && judge.phrase(*f.spotted);
      measures.emplace_back("spot", spotted);
      measures.emplace_back("dict", judge.words(f.dictationLive));
      measures.emplace_back("dict full", judge.words(f.dictationFull));
      // Any: a command phrase found by a phrase search or heard by dictation; a lead found by
      // either with dictation's words after it.
      bool any = judge.words(f.dictationLive) || judge.words(f.dictationFull);
      if (judge.form() == Form::phrase) any = any || anyPhrase || spotted;
      if (judge.form() == Form::lead && (anyPhrase || spotted)) {
        for (const auto& lead : phrases.leads) {
          if (!judge.phrase(lead)) continue;
          any = any || judge.leadWithDictation(lead, f.dictationLive) || judge.leadWithDictation(lead, f.dictationFull);
        }
      }
      measures.emplace_back("any", any);
      const std::string split = heldOut(utterance.speaker) ? "held-out" : "tuning";
      for (const auto& [measure, right] : measures) {
        byForm.add(utterance.condition + " " + split + " " + formName(judge.form()), measure, right);
        byForm.add(utterance.condition + " " + split + " all", measure, right);
        bySpeaker.add(utterance.speaker + " " + utterance.condition, measure, right);
      }
      std::string nbest;
      for (const auto& hyp : app.best) nbest += (nbest.empty() ? "" : "|") + hyp;
      tsv << utterance.file.filename().string() << '\t' << utterance.condition << '\t' << utterance.speaker << '\t'
          << split << '\t' << formName(judge.form()) << '\t' << utterance.words << '\t'
          << (app.best.empty() ? "" : app.best.front()) << '\t' << nbest << '\t' << f.spotted.value_or("") << '\t'
          << f.dictationLive << '\t' << f.dictationFull << '\t' << (any ? 1 : 0) << '\n';
    }
    std::vector<std::string> variantColumns;
    for (const auto& column : byForm.columns) {
      if (column.find(' ') != std::string::npos && column != "dict full") variantColumns.push_back(column);
    }
    std::string cost;
    for (std::size_t v = 0; v < variants().size(); ++v) {
      char line[160];
      std::snprintf(line, sizeof line, "  %-7s %.2f s of CPU a second of audio (N-best included), A* stopped in %d of %zu\n",
                    variants()[v].name.c_str(), audio > 0 ? cpuBy[v] / audio : 0.0, cappedBy[v], corpus.size());
      cost += line;
    }
    std::printf("\nCommand utterances right, %% (utterances in brackets): a phrase's words, a lead opening the said "
                "words, dictation's words through the parser\n%s\nOther settings of the grammar search:\n%s\n"
                "Per speaker, every form:\n%s\nThe grammar's searches (A* stopped at %d steps):\n%s",
                byForm.table({"top1", "n5", "n20", "spot", "dict", "dict full", "any"}).c_str(),
                byForm.table(variantColumns).c_str(),
                bySpeaker.table({"top1", "n20", "spot", "dict", "dict full", "any"}).c_str(), kMaxAStarSteps,
                cost.c_str());
    state.counters["capped"] = capped;
  }
}
BENCHMARK(BM_SpokenCeiling)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

}  // namespace orvak::ceiling
