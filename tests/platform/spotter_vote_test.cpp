#include "platform/linux/spotter_vote.h"

#include <gtest/gtest.h>

namespace orvak::platform {
namespace {

// The grammar's phrase against where the spotter found it, as the spoken-command corpus gave them.
TEST(SpotterVote, PhraseIsActedOnOnlyWhereTheSpotterBearsItOut) {
  struct Case {
    const char* what;
    std::optional<PhraseSpot> spot;
    double fit;
    bool actedOn;
  };
  const Case cases[] = {
      {"\"pause\" said, standing out of the phone loop", PhraseSpot{120, 50}, -12.6, true},
      {"\"faster\" said in noise, a little behind the loop", PhraseSpot{-520, 49}, -18.5, true},
      {"a margin of exactly the least a frame", PhraseSpot{-400, 20}, -25, true},
      {"\"stop\" said in echo, taken for \"pause\"", PhraseSpot{-471, 15}, -27.6, false},
      {"\"go back\" taken for \"stop\": the grammar's fit alone looked fine", PhraseSpot{-806, 27}, -28.1, false},
      {"just under the least a frame", PhraseSpot{-401, 20}, -10, false},
      // A long phrase the spotter lost: the grammar's fit decides.
      {"\"read from here\" said, not spotted", std::nullopt, -23.5, true},
      {"a fit of exactly the least", std::nullopt, -33, true},
      {"a sentence taken for \"summarize this section\"", std::nullopt, -38.5, false},
      {"a spot of no frames counts as none", PhraseSpot{0, 0}, -36, false},
  };
  for (const auto& c : cases) EXPECT_EQ(spotterBearsOut(c.spot, c.fit), c.actedOn) << c.what;
}

}  // namespace
}  // namespace orvak::platform
