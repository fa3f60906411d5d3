// The page being read as the recogniser's context, through the application's path: the corpus's
// words to define and notes about its page ("The Lens That Folded Light"), said by flite's slt,
// heard by a recogniser told the page and by one told nothing. Two of the words to define are in no
// pronouncing dictionary ("fresnel", "refraction"): without the page they cannot be heard at all,
// with it they are said in the on-device voice's phones. (The notes, decoded with a model of the
// page's phrases, are shown for the failure message: what dictation makes of them moves with the
// room it carries from one utterance to the next, within a quarter of their words here.)
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/audio/resampler.h"
#include "platform/audio_file.h"
#include "platform/linux/pocketsphinx_recognizer.h"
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

// Making a page's searches takes seconds of work; an utterance begun meanwhile is heard at once by
// the searches in place (here, while the making is held midway), and the page's take over after
// it. Had the making held the recogniser meanwhile, this would never end.
TEST(PageContext, AnUtteranceIsHeardWhileThePageIsMadeReady) {
  // The corpus as every test here asks for it: asked for otherwise, it is made again under them.
  const auto corpus =
      spokenCorpus(std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus-test", "flite-slt espeak-en-us-150", "clean");
  const auto said = [&](const std::string& words) {
    const auto found = std::find_if(corpus.begin(), corpus.end(),
                                    [&](const auto& u) { return u.words == words && u.speaker == "flite-slt"; });
    if (found == corpus.end()) throw std::runtime_error("the corpus lacks “" + words + "”");
    const auto clip = platform::readAudioFile(found->file);
    return audio::Resampler::convert(clip.samples, clip.sampleRate, 16000);
  };
  std::latch building(1), release(1), built(1);
  platform::PocketsphinxModel model;
  model.building = [&] {
    building.count_down();
    release.wait();
  };
  model.built = [&] { built.count_down(); };
  auto recognizer = platform::makePocketsphinxRecognizer(Transcriber::preferredPhrases(), model);
  const auto hear = [&](const std::vector<float>& speech) {
    auto session = recognizer->begin();
    session->feed(speech);
    const auto results = session->finish();
    return results.empty() ? std::string() : results.back().text;
  };
  const auto define = said("define fresnel");
  const auto before = hear(define);  // before the page: "fresnel" is in no pronouncing dictionary
  recognizer->setContext({corpusPage(), corpusPage()});
  building.wait();
  EXPECT_EQ(hear(said("pause")), "pause");
  EXPECT_NE(hear(define), "define fresnel") << "the page's searches were in use before they were made";
  release.count_down();
  built.wait();
  EXPECT_NE(before, "define fresnel");
  EXPECT_EQ(hear(define), "define fresnel");
}

}  // namespace
}  // namespace orvak::test
