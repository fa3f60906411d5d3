// Spoken commands end to end on this computer: the on-device voice says a command, the simulated
// microphone carries it through the listener's push-to-talk path into pocketsphinx, and the
// transcript parses to that command.
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "app/audio/resampler.h"
#include "app/voice/voice_controller.h"
#include "core/voice/voice_command.h"
#include "platform/linux/espeak_synth.h"
#include "tests/support/spoken_corpus.h"

namespace orvak {
namespace {

// `text` in the on-device voice at the microphone's rate, with a moment of room silence before and
// after it, as the key held round a spoken command records it.
std::vector<float> speak(const std::string& text) {
  std::vector<float> samples;
  double rate = 0;
  platform::SynthCallbacks callbacks;
  callbacks.onAudio = [&](std::span<const float> s, double r) {
    samples.insert(samples.end(), s.begin(), s.end());
    rate = r;
    return true;
  };
  if (!platform::makeEspeakSynth()->write(text, "", callbacks) || rate <= 0) return {};
  const auto silence = [](double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * test::CorpusListener::kMicRate), 0.0F);
  };
  std::vector<float> speech = silence(0.3);
  const auto voiced = audio::Resampler::convert(samples, rate, test::CorpusListener::kMicRate);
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

}  // namespace
}  // namespace orvak
