// Commands said over the program's own read in a room that carries the read back into the
// microphone, through the application's path in virtual time (tests/support/looped_read.h): the
// read's echo alone must open nothing and act on nothing, and most commands said over the read must
// be heard as said, from their first syllable, which the echo's suppression used to take away (it
// took 7 to 13 dB from a voice's first few hundred ms, and then not half of these were right); one
// that is not never pauses the read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/audio/resampler.h"
#include "app/voice/voice_controller.h"
#include "platform/audio_file.h"
#include "platform/linux/webrtc_echo_canceller.h"
#include "tests/support/looped_read.h"
#include "tests/support/spoken_corpus.h"

namespace orvak::heard_over_read {
namespace {

constexpr double kRate = 48000;

TEST(HeardOverRead, TheReadsEchoActsOnNothingAndCommandsOverItAreHeard) {
  std::vector<std::pair<std::vector<float>, std::string>> sentences;
  for (const std::string text : {"The harbour was quiet in the early morning, and the boats rocked at their moorings.",
                                 "A few gulls circled above the market, where the first traders set out their stalls.",
                                 "By noon the square would be full of people, music and the smell of fresh bread.",
                                 "Nobody in the town could remember a summer as warm as this one had been."}) {
    sentences.emplace_back(test::onDeviceSpeech(text, kRate), text);
    ASSERT_FALSE(sentences.back().first.empty());
  }
  // The commands that leave the read reading, in two voices of the corpus.
  const std::set<std::string> keeps = {"keep going",     "faster",         "slower",         "read from here",
                                       "start over",     "skip ahead",     "go back",        "repeat that",
                                       "next paragraph", "next section",   "previous paragraph",
                                       "previous section", "highlight that", "highlight that whole paragraph"};
  std::vector<test::CorpusUtterance> said;
  std::vector<std::vector<float>> commands;
  for (auto& utterance : test::spokenCorpus(std::filesystem::path(ORVAK_BUILD_DIR) / "voice-corpus-test",
                                            "flite-slt espeak-en-us-150", "clean")) {
    if (!utterance.command || !keeps.count(utterance.words)) continue;
    const auto clip = platform::readAudioFile(utterance.file);
    commands.push_back(audio::Resampler::convert(clip.samples, clip.sampleRate, kRate));
    said.push_back(std::move(utterance));
  }
  ASSERT_GE(commands.size(), 20u);
  test::LoopedRoom room;
  room.makeCanceller = [](double rate) { return platform::makeWebrtcEchoCanceller(rate); };
  test::LoopedRead looped;

  // Half a minute of the read alone.
  const auto alone = looped.run(sentences, {}, room);
  EXPECT_EQ(alone.unaskedUtterances, 0);
  EXPECT_TRUE(alone.unaskedActions.empty()) << alone.unaskedActions.front();

  const auto over = looped.run(sentences, commands, room);
  ASSERT_EQ(over.commands.size(), said.size());
  std::map<test::Verdict, int> counts;
  std::string heard;
  for (std::size_t i = 0; i < said.size(); ++i) {
    const auto& hearing = over.commands[i];
    const auto verdict = test::judge(said[i], hearing.command, VoiceController::Mode::vad);
    ++counts[verdict];
    heard += std::string(test::verdictName(verdict)) + " " + said[i].words + ": \"" + hearing.transcript + "\" over " +
             std::to_string(static_cast<int>(hearing.overlapMs)) + " ms of the read\n";
  }
  const auto n = static_cast<int>(said.size());
  std::printf("commands over the read: %d, right %d, wrong %d, refused %d\n", n, counts[test::Verdict::right],
              counts[test::Verdict::wrong], counts[test::Verdict::refused]);
  EXPECT_GE(counts[test::Verdict::right], n * 2 / 3) << heard;
  EXPECT_LE(counts[test::Verdict::wrong], 1) << heard;
  EXPECT_TRUE(over.unaskedActions.empty());
  // A command misheard is refused without having held the read.
  EXPECT_TRUE(over.refusedPausesMs.empty()) << over.refusedPausesMs.size() << " refusals paused the read";
}

}  // namespace
}  // namespace orvak::heard_over_read
