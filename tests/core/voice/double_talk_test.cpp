// Telling someone speaking over the speakers from the speakers' own echo, before any cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/voice/double_talk.h"

namespace orvak::voice {
namespace {

constexpr double kRate = 16000;
constexpr std::size_t kFrame = 160;

// A voice-like sound: harmonics of a gliding pitch, shaped by the formants of one of three vowels
// in turn, a syllable each, silent between phrases and for its first 0.3 s. `pitchHz` sets whose
// voice it is, `firstVowel` which vowel it starts on (two voices on different vowels at once, as
// two people talking are).
std::vector<float> voiced(double seconds, double pitchHz, double level, int firstVowel = 0) {
  constexpr double kFormants[3][2] = {{700, 1200}, {300, 2300}, {500, 900}};
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
  double phase = 0;
  for (std::size_t n = 0; n < out.size(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    const double f0 = pitchHz * (1 + 0.08 * std::sin(2 * std::numbers::pi * 0.7 * t));
    phase += 2 * std::numbers::pi * f0 / kRate;
    const double syllable = std::max(0.0, std::sin(2 * std::numbers::pi * 3.5 * t));
    const double phrase = t >= 0.3 && std::fmod(t, 2.0) < 1.7 ? 1.0 : 0.0;
    const auto& vowel = kFormants[(static_cast<int>(t * 3.5) + firstVowel) % 3];
    double v = 0;
    for (int h = 1; h * f0 < 4000; ++h) {
      double gain = 0.05;
      for (const double formant : vowel) gain += 1 / (1 + std::pow((h * f0 - formant) / 120, 2));
      v += gain * std::sin(h * phase);
    }
    out[n] = static_cast<float>(level * syllable * phrase * v);
  }
  return out;
}

struct Room {
  std::vector<float> far;     // what the speakers play
  std::vector<float> near;    // the voice in the room, not from the speakers
  double echoGain = 0.5;      // -6 dB
  int toldDelayFrames = 8;    // what the canceller's times say
  int extraDelayFrames = 0;   // what the device adds unknown to them
};

// The share of the frames from `fromSec` the detector flags, and of those where the near voice is
// loud.
struct Flagged {
  double all = 0;
  double whereVoice = 0;
  std::optional<std::size_t> delayFound;  // at the end
};

Flagged run(const Room& room, double fromSec) {
  DoubleTalkDetector detector(kRate);
  const int delay = room.toldDelayFrames + room.extraDelayFrames;
  const std::size_t frames = std::max(room.far.size(), room.near.size()) / kFrame;
  int counted = 0, flagged = 0, voice = 0, voiceFlagged = 0;
  std::vector<float> farFrame(kFrame), micFrame(kFrame);
  for (std::size_t f = 0; f < frames; ++f) {
    // The far end runs ahead of the microphone by the told delay.
    const std::size_t farAt = (f + static_cast<std::size_t>(room.toldDelayFrames)) * kFrame;
    for (std::size_t i = 0; i < kFrame; ++i) farFrame[i] = farAt + i < room.far.size() ? room.far[farAt + i] : 0.0f;
    detector.played(farFrame);
    double voiceEnergy = 0;
    for (std::size_t i = 0; i < kFrame; ++i) {
      const std::size_t at = f * kFrame + i;
      const std::ptrdiff_t echoAt = static_cast<std::ptrdiff_t>(at) - (delay - room.toldDelayFrames) * static_cast<std::ptrdiff_t>(kFrame);
      const float echo = echoAt >= 0 && static_cast<std::size_t>(echoAt) < room.far.size() ? room.far[static_cast<std::size_t>(echoAt)] : 0.0f;
      const float own = at < room.near.size() ? room.near[at] : 0.0f;
      micFrame[i] = static_cast<float>(room.echoGain) * echo + own + 1e-4f * std::sin(static_cast<float>(at) * 0.37f);
      voiceEnergy += static_cast<double>(own) * own;
    }
    const bool talking = detector.heard(micFrame, room.toldDelayFrames);
    if (static_cast<double>(f) * 0.01 < fromSec) continue;
    ++counted;
    flagged += talking ? 1 : 0;
    if (voiceEnergy / kFrame > 1e-4) {
      ++voice;
      voiceFlagged += talking ? 1 : 0;
    }
  }
  return {counted ? static_cast<double>(flagged) / counted : 0, voice ? static_cast<double>(voiceFlagged) / voice : 0,
          detector.echoDelayFrames()};
}

TEST(DoubleTalkDetector, TheSpeakersEchoAloneIsNoVoiceWhateverItsDelayAndLevel) {
  struct Case {
    std::string name;
    double echoGain;
    int extraDelayFrames;
  };
  const std::vector<Case> cases{
      {"as told, -6 dB", 0.5, 0},
      {"as told, as loud as played", 1.0, 0},
      {"as told, -20 dB", 0.1, 0},
      {"60 ms later than told", 0.5, 6},
      {"140 ms later than told", 0.5, 14},
      {"10 ms sooner than told", 0.5, -1},
  };
  for (const auto& c : cases) {
    Room room;
    room.far = voiced(8, 120, 0.2);
    room.echoGain = c.echoGain;
    room.extraDelayFrames = c.extraDelayFrames;
    // A few seconds to learn the echo's path, as the canceller takes one to adapt.
    const auto flagged = run(room, 3);
    EXPECT_LT(flagged.all, 0.02) << c.name;
    // The delay is found from the signals, latency unknown to the times included: the linear
    // echo filter is aligned by it.
    ASSERT_TRUE(flagged.delayFound) << c.name;
    EXPECT_NEAR(static_cast<double>(*flagged.delayFound), room.toldDelayFrames + c.extraDelayFrames, 1) << c.name;
  }
}

TEST(DoubleTalkDetector, AVoiceOfItsOwnIsFoundOverTheEchoAndWithoutIt) {
  struct Case {
    std::string name;
    double farLevel;
    double nearLevel;
    double leastFound;  // of the frames where the voice is loud
  };
  // A voice as loud as the echo shares most bands with it: some of its frames stand out.
  const std::vector<Case> cases{
      {"over the echo, as loud", 0.2, 0.1, 0.2},
      {"over the echo, 6 dB louder", 0.2, 0.2, 0.5},
      {"nothing playing", 0.0, 0.1, 0.9},
  };
  for (const auto& c : cases) {
    Room room;
    room.far = voiced(10, 120, c.farLevel);
    // The near voice speaks from the sixth second, once the path is known.
    room.near = voiced(10, 210, c.nearLevel, 1);
    for (std::size_t i = 0; i < static_cast<std::size_t>(6 * kRate); ++i) room.near[i] = 0;
    EXPECT_GT(run(room, 6).whereVoice, c.leastFound) << c.name;
  }
}

TEST(DoubleTalkDetector, NothingIsLearntBeforeTheFarEndPlays) {
  // A voice over the first sound the speakers make: the path is not known yet, so nothing can be
  // told of it, and nothing is flagged rather than the echo taken for a voice.
  Room room;
  room.far = voiced(0.5, 120, 0.2);
  EXPECT_LT(run(room, 0).all, 0.05);
}

TEST(DoubleTalkDetector, RefusesARateBelowEightKilohertz) {
  EXPECT_THROW(DoubleTalkDetector(4000), std::invalid_argument);
  EXPECT_NO_THROW(DoubleTalkDetector(48000));
}

}  // namespace
}  // namespace orvak::voice
