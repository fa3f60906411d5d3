// The spoken-command corpus (scripts/make-voice-corpus) heard the way the application hears the
// microphone: 48 kHz chunks of 10 ms into the listener's push-to-talk path, the transcriber with
// pocketsphinx, the command as the voice controller understands it and interprets it for the
// mode. Shared by the corpus tests and the voice benchmark.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/voice/transcriber.h"
#include "app/voice/voice_controller.h"
#include "core/voice/voice_command.h"

namespace orvak::test {

struct CorpusUtterance {
  std::filesystem::path file;
  std::string condition;  // "clean", "noise", "echo"
  std::string speaker;
  bool command = false;   // a command form, else an ordinary sentence
  std::string words;      // what was said
  bool aboutPage = false; // a command about the corpus's page, in its words
};

// The page the corpus's listener is reading (tests/fixtures/pages/article.html as text): the
// recogniser is told it, as the application tells it the page being read.
std::string corpusPage();

// Makes the corpus in `dir` (once; the script keeps it while it and its word list are unchanged)
// and reads its manifest. `speakers` and `conditions` (space-separated names; empty: all) limit
// what is made. Throws std::runtime_error when the script fails.
std::vector<CorpusUtterance> spokenCorpus(const std::filesystem::path& dir, const std::string& speakers = {},
                                          const std::string& conditions = {});

// How one utterance was taken.
enum class Verdict {
  right,    // the command that its words give (for a sentence: no action beyond what they give)
  wrong,    // another action
  refused,  // nothing done: not understood
};
// "right", "wrong" or "refused".
const char* verdictName(Verdict verdict);
// Whether a command of this kind does something (not one refused, nor nothing heard).
bool acts(VoiceCommand::Kind kind);

struct Hearing {
  std::string transcript;
  bool outsideGrammar = false;
  double confidence = 1;
  VoiceCommand command{VoiceCommand::Kind::empty};  // as the mode takes it
  double finishMs = 0;     // recognition's work after the end of the audio, wall time
  double finishCpuMs = 0;  // ... and the CPU time this thread spent on it
  double feedCpuMs = 0;    // recognition's CPU time while the audio played
  double audioMs = 0;      // the audio's own length
};

// One recogniser for many utterances, each through a listener of its own as in the application.
class CorpusListener {
 public:
  // The microphone's rate: what `hear` takes its samples at.
  static constexpr double kMicRate = 48000;

  // Throws when the model cannot be loaded. `page` is what is being read (none when empty): the
  // recogniser has made it ready by the time this returns.
  explicit CorpusListener(const std::string& page = corpusPage());
  // The utterance's file heard with the key down from its start (the file holds its own quiet
  // lead-in) to its end.
  Hearing hear(const CorpusUtterance& utterance, VoiceController::Mode mode);
  // `speech`, samples at kMicRate, heard the same way.
  Hearing hear(const std::vector<float>& speech, VoiceController::Mode mode);

 private:
  std::shared_ptr<Transcriber> transcriber_;
};

// The command the hearing gives in `mode` (as the voice controller takes it).
VoiceCommand commandIn(const Hearing& hearing, VoiceController::Mode mode);
// What the words themselves give in `mode`.
VoiceCommand truth(const CorpusUtterance& utterance, VoiceController::Mode mode);
// Right when the kinds agree and, for a word to define, the word; for a note, its words within
// 25 % word error rate. A sentence is right when it does nothing its words would not.
Verdict judge(const CorpusUtterance& utterance, const VoiceCommand& heard, VoiceController::Mode mode);
// `text` said by the on-device voice, at `rate` samples a second: the same samples each time the same
// text is said; empty when the voice could not say it.
std::vector<float> onDeviceSpeech(const std::string& text, double rate);
// Word error rate of `heard` against `said`, both compared lower-case without punctuation.
double wordErrorRate(const std::string& said, const std::string& heard);

// Right, wrong and refused counts per condition and kind ("command clean", "sentence echo").
struct Tally {
  std::map<std::string, std::map<Verdict, int>> counts;
  std::vector<double> finishMs;
  void add(const CorpusUtterance& utterance, Verdict verdict, double finishMs);
  // The table as docs/benchmarks.md shows it: one row per condition and kind, percentages.
  std::string table() const;
  double share(const std::string& row, Verdict verdict) const;
};

}  // namespace orvak::test
