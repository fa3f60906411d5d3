// The page being read as the recogniser's context, through the application's path: the corpus's
// words to define and notes about its page ("The Lens That Folded Light"), said by flite's slt,
// heard by a recogniser told the page and by one told nothing. Two of the words to define are in no
// pronouncing dictionary ("fresnel", "refraction"): without the page they cannot be heard at all,
// with it they are said in the on-device voice's phones. (The notes, decoded with a model of the
// page's phrases, are shown for the failure message: what dictation makes of them moves with the
// room it carries from one utterance to the next, within a quarter of their words here.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/spoken_corpus.h"

namespace orvak::test {
namespace {

struct Heard {
  int definitions = 0;  // words to define heard right
  double noteError = 0;  // the notes' mean word error rate
  std::string said;     // what each was heard as, for the failure messages
};

Heard hearPageCommands(CorpusListener& listener, const std::vector<CorpusUtterance>& corpus) {
  Heard out;
  int notes = 0;
  for (const auto& utterance : corpus) {
    const auto expected = truth(utterance, VoiceController::Mode::hold);
    const auto hearing = listener.hear(utterance, VoiceController::Mode::hold);
    out.said += "“" + utterance.words + "” (" + utterance.speaker + ") → “" + hearing.transcript + "”\n";
    if (expected.kind() == VoiceCommand::Kind::define) {
      out.definitions += judge(utterance, hearing.command, VoiceController::Mode::hold) == Verdict::right;
    } else if (expected.kind() == VoiceCommand::Kind::note) {
      const std::string heard =
          hearing.command.kind() == VoiceCommand::Kind::note ? hearing.command.payload() : hearing.transcript;
      out.noteError += wordErrorRate(expected.payload(), heard);
      ++notes;
    }
  }
  if (notes > 0) out.noteError /= notes;
  return out;
}

TEST(PageContext, ThePagesWordsAreHeardOnceTheRecogniserIsToldThePage) {
  std::vector<CorpusUtterance> corpus;
  for (auto& utterance : spokenCorpus(std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus-test",
                                      "flite-slt espeak-en-us-150", "clean")) {
    const auto kind = truth(utterance, VoiceController::Mode::hold).kind();
    if (utterance.speaker == "flite-slt" && utterance.aboutPage && (kind == VoiceCommand::Kind::define || kind == VoiceCommand::Kind::note)) {
      corpus.push_back(std::move(utterance));
    }
  }
  ASSERT_EQ(corpus.size(), 6u);
  CorpusListener told;
  const auto after = hearPageCommands(told, corpus);
  // Told nothing, only the words to define are worth hearing: it hears no note better.
  std::erase_if(corpus, [](const CorpusUtterance& u) {
    return truth(u, VoiceController::Mode::hold).kind() != VoiceCommand::Kind::define;
  });
  CorpusListener untold("");
  const auto before = hearPageCommands(untold, corpus);
  EXPECT_GE(after.definitions, 3) << after.said << "notes: word error " << after.noteError;
  EXPECT_GE(after.definitions, before.definitions + 2) << before.said << "\n" << after.said;
}

}  // namespace
}  // namespace orvak::test
