// The spoken-command corpus of two synthetic voices, clean, heard through the application's own
// path (microphone chunks, the listener's push-to-talk, pocketsphinx, the command as understood).
// Each line of the corpus is said by one of the two voices in turn, so every command form and
// sentence is heard once and the test stays short; the full corpus, every voice in noise and echo
// too, is the voice benchmark's (bench/voice_corpus_bench.cpp).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/spoken_corpus.h"

namespace orvak::test {
namespace {

class SpokenCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corpus_ = new std::vector<CorpusUtterance>();
    std::map<std::string, int> said;  // lines each voice has said so far
    std::map<std::string, int> voices;
    for (auto& utterance : spokenCorpus(std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus-test",
                                        "flite-slt espeak-en-us-150", "clean")) {
      const int voice = voices.emplace(utterance.speaker, static_cast<int>(voices.size())).first->second;
      if ((said[utterance.speaker]++ + voice) % 2 == 0) corpus_->push_back(std::move(utterance));
    }
    listener_ = new CorpusListener();
  }
  static void TearDownTestSuite() {
    delete listener_;
    delete corpus_;
  }
  static std::vector<CorpusUtterance>* corpus_;
  static CorpusListener* listener_;
};
std::vector<CorpusUtterance>* SpokenCorpus::corpus_ = nullptr;
CorpusListener* SpokenCorpus::listener_ = nullptr;

// What each utterance was heard as, for the failure messages.
std::string heardAs(const CorpusUtterance& utterance, const Hearing& hearing) {
  return "“" + utterance.words + "” (" + utterance.speaker + ") heard as “" + hearing.transcript + "” → " +
         std::string(hearing.command.name()) + "\n";
}

// With the key held: most commands as said, few taken for another action (words recognition is
// unsure of are refused instead). The commands that carry words of their own ("define fresnel",
// "save a note: …", "write a document about …", a question) are acted on with those words: the
// word to define exactly, a note's words within a quarter of them wrong; their lead is found by
// the command grammar and the words after it by a second pass, so a fault in where the second pass
// starts loses the words. Every command is heard once (they were heard twice when these were two
// tests). The figures are this recogniser's on these two voices told the corpus's page (the
// benchmark gives all eleven; 3 of the 36 are taken for another action, two of them a note or a
// word to define with a word wrong): a fall below them is a fault.
TEST_F(SpokenCorpus, KeyHeldCommandsAreMostlyHeardAsSaidWithTheirWords) {
  ASSERT_FALSE(corpus_->empty());
  Tally all, withWords;
  std::string wrong, missed;
  int definitions = 0, rightDefinitions = 0;
  for (const auto& utterance : *corpus_) {
    if (!utterance.command) continue;
    const auto hearing = listener_->hear(utterance, VoiceController::Mode::hold);
    const auto verdict = judge(utterance, hearing.command, VoiceController::Mode::hold);
    all.add(utterance, verdict, hearing.finishMs);
    if (verdict == Verdict::wrong) wrong += heardAs(utterance, hearing);
    if (!VoiceCommand::carriesText(truth(utterance, VoiceController::Mode::hold).kind())) continue;
    withWords.add(utterance, verdict, hearing.finishMs);
    if (verdict != Verdict::right) missed += heardAs(utterance, hearing);
    if (hearing.command.kind() == VoiceCommand::Kind::define) {
      ++definitions;
      rightDefinitions += verdict == Verdict::right;
    }
  }
  EXPECT_GE(all.share("command clean", Verdict::right), 0.65) << all.table() << wrong;
  EXPECT_LE(all.share("command clean", Verdict::wrong), 0.09) << all.table() << wrong;
  ASSERT_FALSE(withWords.counts.empty()) << "the corpus has no command that carries words";
  EXPECT_GE(withWords.share("command clean", Verdict::right), 0.4) << withWords.table() << missed;
  EXPECT_LE(withWords.share("command clean", Verdict::wrong), 0.12) << withWords.table() << missed;
  EXPECT_GE(rightDefinitions, 2) << withWords.table() << missed;
}

// Listening without the key: an ordinary sentence is seldom made into an action its words do
// not give, though some hold command words ("I paused for a moment before going back inside"):
// none of these twenty is, so one is the most allowed.
TEST_F(SpokenCorpus, AlwaysOnSentencesSeldomAct) {
  Tally tally;
  std::string wrong;
  for (const auto& utterance : *corpus_) {
    if (utterance.command) continue;
    const auto hearing = listener_->hear(utterance, VoiceController::Mode::vad);
    const auto verdict = judge(utterance, hearing.command, VoiceController::Mode::vad);
    tally.add(utterance, verdict, hearing.finishMs);
    if (verdict == Verdict::wrong) wrong += heardAs(utterance, hearing);
  }
  EXPECT_LE(tally.share("sentence clean", Verdict::wrong), 0.05) << tally.table() << wrong;
}

}  // namespace
}  // namespace orvak::test
