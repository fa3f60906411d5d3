// Spoken commands end to end on this computer: the on-device voice says a command, the simulated
// microphone carries it through the listener's push-to-talk path into pocketsphinx, and the
// transcript parses to that command.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/voice/voice_controller.h"
#include "core/voice/voice_command.h"
#include "tests/support/spoken_corpus.h"

namespace orvak {
namespace {

// `text` in the on-device voice at the microphone's rate, with a moment of room silence before and
// after it, as the key held round a spoken command records it.
std::vector<float> speak(const std::string& text) {
  const auto voiced = test::onDeviceSpeech(text, test::CorpusListener::kMicRate);
  if (voiced.empty()) return {};
  const auto silence = [](double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * test::CorpusListener::kMicRate), 0.0F);
  };
  std::vector<float> speech = silence(0.3);
  speech.insert(speech.end(), voiced.begin(), voiced.end());
  const auto after = silence(0.4);
  speech.insert(speech.end(), after.begin(), after.end());
  return speech;
}

TEST(SpokenCommands, OnDeviceSpeechThroughPushToTalkParsesToTheCommandSaid) {
  test::CorpusListener listener;
  struct Case {
    std::string said;
    VoiceCommand::Kind kind;
  };
  for (const auto& c : std::vector<Case>{{"pause", VoiceCommand::Kind::pause},
                                         {"go back", VoiceCommand::Kind::goBack},
                                         {"faster", VoiceCommand::Kind::faster}}) {
    SCOPED_TRACE(c.said);
    const auto speech = speak(c.said);
    ASSERT_FALSE(speech.empty());
    const test::Hearing heard = listener.hear(speech, VoiceController::Mode::hold);
    EXPECT_EQ(VoiceCommand::parse(heard.transcript, true).kind(), c.kind) << "heard: " << heard.transcript;
  }
}

// The speech these tests hear is the same each time it is made, whatever was said before in the
// process, so a test repeated in one process hears what it heard the first time.
TEST(SpokenCommands, TheSameTextIsTheSameSpeechEachTimeItIsSaid) {
  const auto first = speak("pause");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(speak("go back to the start of the page").empty());
  EXPECT_EQ(speak("pause"), first);
}

}  // namespace
}  // namespace orvak
