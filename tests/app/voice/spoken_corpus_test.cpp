// The spoken-command corpus of two synthetic voices, clean, heard through the application's own
// path (microphone chunks, the listener's push-to-talk, pocketsphinx, the command as understood).
// Each line of the corpus is said by one of the two voices in turn, so every command form and
// sentence is heard once; the full corpus, every voice in noise and echo too, is the voice
// benchmark's (bench/voice_corpus_bench.cpp). The commands are heard in groups, one test each, so
// that the test runner hears the groups side by side; the recogniser, told the corpus's page, is
// made once for all the tests a process runs.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tests/support/spoken_corpus.h"

namespace orvak::test {
namespace {

// Every line of the clean corpus, each said by one of the two voices in turn.
const std::vector<CorpusUtterance>& corpus() {
  static const auto lines = [] {
    std::vector<CorpusUtterance> out;
    std::map<std::string, int> said;  // lines each voice has said so far
    std::map<std::string, int> voices;
    for (auto& utterance : spokenCorpus(std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus-test",
                                        "flite-slt espeak-en-us-150", "clean")) {
      const int voice = voices.emplace(utterance.speaker, static_cast<int>(voices.size())).first->second;
      if ((said[utterance.speaker]++ + voice) % 2 == 0) out.push_back(std::move(utterance));
    }
    return out;
  }();
  return lines;
}

// The recogniser told the corpus's page: making it ready is most of a short test's time.
CorpusListener& listener() {
  static CorpusListener shared;
  return shared;
}

// What each utterance was heard as, for the failure messages.
std::string heardAs(const CorpusUtterance& utterance, const Hearing& hearing) {
  return "“" + utterance.words + "” (" + utterance.speaker + ") heard as “" + hearing.transcript + "” → " +
         std::string(hearing.command.name()) + " " + hearing.command.payload() + "\n";
}

VoiceCommand::Kind said(const CorpusUtterance& utterance) {
  return truth(utterance, VoiceController::Mode::hold).kind();
}

bool movesTheRead(VoiceCommand::Kind kind) {
  using K = VoiceCommand::Kind;
  static const std::set<K> kinds = {K::pause,  K::resume,    K::faster,     K::slower, K::stop,
                                    K::startOver, K::readFromHere, K::repeatThat, K::skipAhead, K::goBack};
  return kinds.contains(kind);
}

// A group of the corpus's command forms: the most of them taken for another action, the least
// heard right, and the least whose own words (the word to define, a document's topic) came through
// exactly. The figures are what this recogniser gives on these two voices told the page, with an
// utterance of room each way where there is any to give: a fall below them is a fault. (Every
// process hears its group from the recogniser's first utterance, so the figures do not move with
// the order the tests run in; run together in one process they still hold.)
struct Group {
  const char* name;
  std::function<bool(const CorpusUtterance&)> holds;
  int mostWrong;
  int leastRight;
  int leastWordsRight;
};

const Group kGroups[] = {
    // The read's own controls: short phrases, the grammar's and the spotter's.
    {"ReadControls", [](const CorpusUtterance& u) { return !u.aboutPage && movesTheRead(said(u)); }, 2, 8, 0},
    // Moving by paragraph and section, highlighting and summarizing.
    {"PlacesAndMarks",
     [](const CorpusUtterance& u) {
       return !u.aboutPage && !movesTheRead(said(u)) && !VoiceCommand::carriesText(said(u));
     },
     1, 6, 0},
    // Commands that carry words of their own, not about the page: a note's words within a quarter
    // of them wrong, the word to define exactly. Their lead is found by the command grammar and
    // the words after it by a second pass, so a fault in where the second pass starts loses them
    // (here only "the french revolution" comes through whole: the voices' "define" and notes are
    // still mostly refused).
    {"CommandsWithWords", [](const CorpusUtterance& u) { return !u.aboutPage && VoiceCommand::carriesText(said(u)); },
     1, 3, 1},
    // The same about the page, in its words ("define fresnel", a note of its sentences).
    {"CommandsAboutThePage", [](const CorpusUtterance& u) { return u.aboutPage; }, 2, 3, 2},
};

void PrintTo(const Group& group, std::ostream* out) { *out << group.name; }

class KeyHeld : public ::testing::TestWithParam<Group> {};

// With the key held: most commands as said, few taken for another action (words recognition is
// unsure of are refused instead).
TEST_P(KeyHeld, CommandsAreMostlyHeardAsSaid) {
  const Group& group = GetParam();
  Tally tally;
  int heard = 0, right = 0, wrong = 0, wordsRight = 0;
  std::string said;
  for (const auto& utterance : corpus()) {
    if (!utterance.command || !group.holds(utterance)) continue;
    const auto hearing = listener().hear(utterance, VoiceController::Mode::hold);
    const auto verdict = judge(utterance, hearing.command, VoiceController::Mode::hold);
    tally.add(utterance, verdict, hearing.finishMs);
    ++heard;
    right += verdict == Verdict::right;
    wrong += verdict == Verdict::wrong;
    const auto expected = truth(utterance, VoiceController::Mode::hold);
    const bool ownWords = expected.kind() == VoiceCommand::Kind::define || expected.kind() == VoiceCommand::Kind::writeDoc;
    wordsRight += ownWords && hearing.command == expected;
    said += std::string(verdictName(verdict)) + ": " + heardAs(utterance, hearing);
  }
  ASSERT_GT(heard, 0) << "the corpus has no command of this group";
  EXPECT_LE(wrong, group.mostWrong) << tally.table() << said;
  EXPECT_GE(right, group.leastRight) << tally.table() << said;
  EXPECT_GE(wordsRight, group.leastWordsRight) << said;
}

INSTANTIATE_TEST_SUITE_P(SpokenCorpus, KeyHeld, ::testing::ValuesIn(kGroups),
                         [](const ::testing::TestParamInfo<Group>& info) { return std::string(info.param.name); });

// Listening without the key: an ordinary sentence is not made into an action its words do not
// give, though some hold command words ("I paused for a moment before going back inside"). The
// sentences are heard a voice to a test, side by side.
class AlwaysOn : public ::testing::TestWithParam<const char*> {};

TEST_P(AlwaysOn, SentencesDoNotAct) {
  Tally tally;
  std::string wrong;
  for (const auto& utterance : corpus()) {
    if (utterance.command || utterance.speaker != GetParam()) continue;
    const auto hearing = listener().hear(utterance, VoiceController::Mode::vad);
    const auto verdict = judge(utterance, hearing.command, VoiceController::Mode::vad);
    tally.add(utterance, verdict, hearing.finishMs);
    if (verdict == Verdict::wrong) wrong += heardAs(utterance, hearing);
  }
  ASSERT_FALSE(tally.counts.empty()) << "the voice said no sentence";
  EXPECT_EQ(tally.share("sentence clean", Verdict::wrong), 0) << tally.table() << wrong;
}

INSTANTIATE_TEST_SUITE_P(SpokenCorpus, AlwaysOn, ::testing::Values("flite-slt", "espeak-en-us-150"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                           return name;
                         });

}  // namespace
}  // namespace orvak::test
