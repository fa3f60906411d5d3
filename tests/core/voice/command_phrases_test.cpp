// The phrases a recogniser is asked to prefer must each be a command the grammar understands,
// else preferring them would turn speech into text that does nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/voice/command_phrases.h"
#include "core/voice/voice_command.h"

namespace orvak {
namespace {

TEST(CommandPhrases, EachParsesToACommandWithoutText) {
  for (const auto phrase : kCommandPhrases) {
    SCOPED_TRACE(phrase);
    for (const bool smart : {false, true}) {
      const auto command = VoiceCommand::parse(phrase, smart);
      EXPECT_NE(command.kind(), VoiceCommand::Kind::unrecognized);
      EXPECT_NE(command.kind(), VoiceCommand::Kind::ask);
      EXPECT_NE(command.kind(), VoiceCommand::Kind::empty);
    }
  }
}

// A lead with free words after it is the command that carries those words.
TEST(CommandPhrases, EachLeadWithWordsAfterItCarriesThem) {
  using K = VoiceCommand::Kind;
  const std::vector<std::pair<std::string_view, VoiceCommand>> expected{
      {"define", VoiceCommand::define("harbor")},
      {"save a note", VoiceCommand::note("Harbor")},
      {"take a note", VoiceCommand::note("Harbor")},
      {"write a document about", VoiceCommand::writeDoc("harbor")},
      // Too long for a navigation phrase: with the key held it becomes a request in these words.
      {"go back to the part about", VoiceCommand(K::unrecognized)},
  };
  ASSERT_EQ(std::size(kCommandLeads), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(kCommandLeads[i], expected[i].first);
    EXPECT_EQ(VoiceCommand::parse(std::string(kCommandLeads[i]) + " harbor", true), expected[i].second) << kCommandLeads[i];
  }
}

}  // namespace
}  // namespace orvak
