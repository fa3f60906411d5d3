// A bare answer heard with nothing asked: what a short fragment of other speech is bent into.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/voice/unasked_answer.h"

namespace orvak::voice {
namespace {

TEST(UnaskedAnswer, OnlyYesOrNoAloneIsABareAnswer) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"yes", true},           {"no", true},          {" Yes. ", true},    {"NO!", true},
      {"yes please", false},   {"no thanks", false},  {"yeah", false},     {"not", false},
      {"know", false},         {"go back", false},    {"", false},         {"yesterday", false},
      {"no paragraph", false},
  };
  for (const auto& [transcript, bare] : cases) EXPECT_EQ(isBareAnswer(transcript), bare) << '"' << transcript << '"';
}

}  // namespace
}  // namespace orvak::voice
