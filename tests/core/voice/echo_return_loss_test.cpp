// Judging a linear echo filter by how much quieter it leaves the microphone, over frames of sound
// without a voice of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/voice/echo_return_loss.h"

namespace orvak::voice {
namespace {

// A stretch of frames at one loudness before the filter, left `lossDb` by it, holding a voice or not.
struct Stretch {
  int frames;
  double before;
  double lossDb;
  bool voice = false;
};

bool judged(const std::vector<Stretch>& stretches) {
  EchoReturnLoss loss;
  for (const auto& s : stretches) {
    for (int i = 0; i < s.frames; ++i) loss.frame(s.before, s.before * std::pow(10.0, s.lossDb / 10), s.voice);
  }
  return loss.cancelling();
}

TEST(EchoReturnLoss, TrustsAFilterThatTakesTheEchoOutAndNoOtherwise) {
  constexpr double kEcho = 1e-3;  // -30 dB
  struct Case {
    std::string name;
    std::vector<Stretch> stretches;
    bool cancelling;
  };
  const std::vector<Case> cases = {
      {"nothing heard yet", {}, false},
      {"30 dB taken out for a second", {{100, kEcho, -30}}, true},
      {"30 dB, but for too short a time to judge", {{10, kEcho, -30}}, false},
      {"only 6 dB taken out: a filter still learning", {{100, kEcho, -6}}, false},
      {"9 dB taken out: an echo left to take for words", {{100, kEcho, -9}}, false},
      {"the room's noise with nothing playing passes whole", {{100, 1e-5, 0}}, false},
      {"a filter whose far end slipped: 300 ms of the echo passed whole",
       {{100, kEcho, -30}, {30, kEcho, 0}}, false},
      {"learnt again after the slip", {{100, kEcho, -30}, {30, kEcho, 0}, {100, kEcho, -25}}, true},
      // A voice starts: until it is told from the echo its frames pass whole, which must not
      // turn the judgement over within its first syllable.
      {"two frames of a voice before it is told from the echo", {{100, kEcho, -30}, {2, kEcho, 0}}, true},
      {"a voice told from the echo teaches nothing", {{100, kEcho, -30}, {100, kEcho, 0, true}}, true},
      {"silence teaches nothing", {{100, kEcho, -30}, {100, 1e-8, 0}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(judged(c.stretches), c.cancelling) << c.name;
}

}  // namespace
}  // namespace orvak::voice
