// The read coming back through the microphone: transcripts compared with the words being read by
// how they sound, as the command grammar bends fragments of the read into its own phrases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/voice/own_speech.h"

namespace orvak::voice {
namespace {

TEST(OwnSpeech, WordsThatSoundAlikeShareAKey) {
  const std::vector<std::vector<std::string>> alike = {
      {"no", "know", "Now"},          {"stop", "stopped", "stops", "step"}, {"pause", "pass", "paws", "Pose"},
      {"phone", "fone"},              {"back", "Back"},                     {"write", "right", "rate"},
      {"quick", "kwik"},              {"city", "sit"},
  };
  for (const auto& group : alike) {
    for (const auto& word : group) EXPECT_EQ(soundKey(word), soundKey(group.front())) << word << " / " << group.front();
  }
  const std::vector<std::pair<std::string, std::string>> apart = {
      {"go", "ago"}, {"back", "black"}, {"pause", "place"}, {"next", "nest"}, {"faster", "slower"},
  };
  for (const auto& [a, b] : apart) EXPECT_NE(soundKey(a), soundKey(b)) << a << " / " << b;
}

TEST(OwnSpeech, ATranscriptSoundingLikeTheWordsBeingReadIsTheRead) {
  const std::string read = "He stopped, went back inside and closed the door.";
  const std::vector<std::pair<const char*, bool>> cases{
      // The read itself, heard right or bent into a command.
      {"went back", true},
      {"Closed the door", true},
      {"stop", true},
      {"stopped", true},
      {"and close the door", true},
      // A command of the listener's own: some of its words are not being read.
      {"go back", false},
      {"next paragraph", false},
      {"highlight the door", false},
      {"", false},
      // Long ones: three words in four are enough, as the recogniser misses some.
      {"he stopped and went back inside and closed the floor", true},
      {"he said we should go back inside the house", false},
  };
  for (const auto& [transcript, echo] : cases) EXPECT_EQ(echoesSpeech(transcript, read), echo) << transcript;
  // The grammar's nearest phrases for what was being read.
  EXPECT_TRUE(echoesSpeech("pause", "They passed the salt."));
  EXPECT_TRUE(echoesSpeech("no", "I know it was late."));
  EXPECT_FALSE(echoesSpeech("pause", "The harbor closed in winter."));
  // Commands spoken over a read whose words share only a short key with them.
  const std::vector<std::pair<const char*, const char*>> overTheRead{
      {"faster", "It was the first light they built."},
      {"slower", "The sails came down at dusk."},
      {"next section", "A nest in that section of the cliff stood empty."},
  };
  for (const auto& [command, sentence] : overTheRead) EXPECT_FALSE(echoesSpeech(command, sentence)) << command;
}

}  // namespace
}  // namespace orvak::voice
