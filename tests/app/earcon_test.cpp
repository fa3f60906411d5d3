/*
 * Checks the cue sounds: each kind's raw synthesis against a recipe of where its noise and tone
 * end, the trimmed and peak-normalised pcm, its float copy, the 16-bit mono WAV encoding, and
 * playback of that WAV through a player or through the Players set. The recipe rows drive one
 * parameterised test, and toneAt rebuilds the tone alone so that samples past the noise can be
 * compared exactly. Playback runs on capture devices whose tapes are read back within a couple of
 * 16-bit steps.
 */
#include "app/audio/earcon.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "platform/sim/capture_audio_device.h"
#include "tests/support/files.h"

namespace orvak {
namespace {

using EarconKind = Earcon::Kind;

// Expected facts for one kind; the last three fields let toneAt rebuild its tone sample by sample.
struct Recipe {
  EarconKind kind;
  double peak;
  std::size_t noiseEnd;  // samples covered by the noise component
  std::size_t toneEnd;   // ... and by the tone, the longer one
  double toneHz, toneDuration, toneLevel;
};

const char* kindName(EarconKind k) {
  switch (k) {
    case EarconKind::start: return "start";
    case EarconKind::warn: return "warn";
    case EarconKind::saved: return "saved";
  }
  return "?";
}

void PrintTo(const Recipe& r, std::ostream* os) { *os << kindName(r.kind); }

class EarconRecipe : public ::testing::TestWithParam<Recipe> {};

// At 44100 Hz the envelope rises linearly to toneLevel over 6 ms, then decays exponentially to
// 0.0008 at toneDuration, carrying a sine plus a 0.12 second harmonic; for start, 0.14 s × 44100 =
// 6174, its toneEnd.
double toneAt(const Recipe& r, std::size_t n) {
  const double t = static_cast<double>(n) / 44100;
  const double attack = 0.006;
  const double env = t < attack ? r.toneLevel * t / attack
                                : r.toneLevel * std::pow(0.0008 / r.toneLevel, (t - attack) / (r.toneDuration - attack));
  return (std::sin(2 * std::numbers::pi * r.toneHz * t) + 0.12 * std::sin(2 * std::numbers::pi * 2 * r.toneHz * t)) * env;
}

TEST_P(EarconRecipe, ComponentsEndWhereTheyShouldAndTheSoundIsCutAndNormalised) {
  const Recipe r = GetParam();
  const auto raw = Earcon::detail::synthesise(r.kind);
  // 22050 samples is half a second at 44100 Hz, longer than any tone, so the zero tail can be
  // checked.
  ASSERT_EQ(raw.size(), 22050u);
  // Nothing at or past the end of the longer component; sound on its last sample.
  EXPECT_NE(raw[r.toneEnd - 1], 0.0);
  for (std::size_t i = r.toneEnd; i < raw.size(); ++i) ASSERT_EQ(raw[i], 0.0) << i;
  // Past the noise only the tone is left.
  for (std::size_t i : {r.noiseEnd, r.noiseEnd + 1, r.noiseEnd + 500}) EXPECT_DOUBLE_EQ(raw[i], toneAt(r, i)) << i;
  // The sample just before noiseEnd differs from the tone alone, so the noise really reaches that
  // far.
  EXPECT_NE(raw[r.noiseEnd - 1], toneAt(r, r.noiseEnd - 1));

  // The kept sound ends on the last raw sample louder than 0.0001.
  const auto& pcm = Earcon::pcm(r.kind);
  std::size_t lastLoud = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (std::fabs(raw[i]) > 0.0001) lastLoud = i;
  }
  // Trimming keeps everything up to and including the last sample above 0.0001.
  EXPECT_EQ(pcm.size(), lastLoud + 1);
  // The tone's envelope ends at 0.0008, above the cut: every cue keeps its full length.
  EXPECT_EQ(pcm.size(), r.toneEnd);

  double peak = 0, rawPeak = 0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    peak = std::max(peak, std::fabs(pcm[i]));
    rawPeak = std::max(rawPeak, std::fabs(raw[i]));
  }
  EXPECT_NEAR(peak, r.peak, 1e-15);
  // Normalising scales the raw signal by r.peak / rawPeak, so an early sample checks the factor.
  EXPECT_NEAR(pcm[100], raw[100] * r.peak / rawPeak, 1e-15);

  const auto floats = Earcon::samples(r.kind);
  ASSERT_EQ(floats.size(), pcm.size());
  // samples() is pcm narrowed to float sample by sample.
  EXPECT_EQ(floats[200], static_cast<float>(pcm[200]));
}

// The name generator makes the instances read start, warn and saved.
INSTANTIATE_TEST_SUITE_P(Kinds, EarconRecipe,
                         ::testing::Values(Recipe{EarconKind::start, 0.22, 1543, 6174, 523.25, 0.14, 0.07},
                                           Recipe{EarconKind::warn, 0.2, 3969, 7056, 196, 0.16, 0.08},
                                           Recipe{EarconKind::saved, 0.17, 9702, 11466, 1046.5, 0.26, 0.035}),
                         [](const auto& info) { return std::string(kindName(info.param.kind)); });

// Two syntheses of a kind must match exactly, noise included.
TEST(Earcon, RenderingIsTheSameEveryTimeAndTheThreeSoundsDiffer) {
  for (EarconKind k : {EarconKind::start, EarconKind::warn, EarconKind::saved}) {
    EXPECT_EQ(Earcon::detail::synthesise(k), Earcon::detail::synthesise(k));
  }
  EXPECT_NE(Earcon::pcm(EarconKind::start), Earcon::pcm(EarconKind::warn));
  EXPECT_NE(Earcon::pcm(EarconKind::warn), Earcon::pcm(EarconKind::saved));
}

using test::s16;
using test::u32;

// An empty clip is the 44-byte header alone: RIFF size 36 (the size minus 8), PCM format 1, one
// channel, 44100 Hz, byte rate 88200 = 44100 × 2, block align 2, 16 bits, data size 0.
TEST(EarconWav, HeaderOfAnEmptyClip) {
  const auto w = Earcon::wav({});
  ASSERT_EQ(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(u32(w, 4), 36u);
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u32(w, 16), 16u);
  EXPECT_EQ(s16(w, 20), 1);
  EXPECT_EQ(s16(w, 22), 1);
  EXPECT_EQ(u32(w, 24), 44100u);
  EXPECT_EQ(u32(w, 28), 88200u);
  EXPECT_EQ(s16(w, 32), 2);
  EXPECT_EQ(s16(w, 34), 16);
  EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
  EXPECT_EQ(u32(w, 40), 0u);
}

TEST(EarconWav, SamplesAreClippedAndTruncatedAndNotANumberIsSilence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each sample is clamped to ±1, scaled by 32767 and truncated toward zero: 0.5 gives 16383.5, so
  // 16383; 0.99999 gives 32766.67, so 32766; NaN of either sign becomes 0.
  const std::vector<double> in{1.0, 1.5, -1.0, -3.0, 0.5, -0.5, 0.0, 0.99999, nan, -nan};
  const std::vector<std::int16_t> out{32767, 32767, -32767, -32767, 16383, -16383, 0, 32766, 0, 0};
  const auto w = Earcon::wav(in);
  ASSERT_EQ(w.size(), 44 + 2 * in.size());
  EXPECT_EQ(u32(w, 4), 36 + 2 * in.size());
  EXPECT_EQ(u32(w, 40), 2 * in.size());
  for (std::size_t i = 0; i < in.size(); ++i) EXPECT_EQ(s16(w, 44 + 2 * i), out[i]) << in[i];
}

TEST(EarconWav, ACueSoundRoundTripsWithinOneStep) {
  const auto& pcm = Earcon::pcm(EarconKind::saved);
  const auto w = Earcon::wav(pcm);
  ASSERT_EQ(w.size(), 44 + 2 * pcm.size());
  // Truncation loses less than one step of 1/32767; every 97th sample is checked.
  for (std::size_t i = 0; i < pcm.size(); i += 97) EXPECT_NEAR(s16(w, 44 + 2 * i) / 32767.0, pcm[i], 1.0 / 32767) << i;
}

TEST(EarconWav, TheWavFormPlaysBackAsTheSoundOnAPlayerOfItsOwn) {
  auto tape = std::make_shared<platform::AudioTape>();
  const auto& pcm = Earcon::pcm(EarconKind::start);
  // The player gets the WAV bytes and a factory making a device that records into the tape.
  platform::SoundPlayer player(Earcon::wav(pcm), [&] { return std::make_unique<platform::CaptureAudioDevice>(tape); });
  EXPECT_EQ(player.format(), platform::AudioFormat::mono(44100));
  ASSERT_EQ(player.frameCount(), pcm.size());
  player.play();
  player.wait();
  const auto played = tape->channel(0);
  // The device may record more frames than the clip holds, so only the clip's length is compared.
  ASSERT_GE(played.size(), pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) ASSERT_NEAR(played[i], pcm[i], 2.0 / 32767) << i;
}

TEST(EarconPlayers, EachKindPlaysItsOwnSoundOnADeviceOfItsOwnFromTheFactory) {
  std::shared_ptr<platform::AudioTape> tape;
  // The factory captures `tape` by reference, so each device it makes records into whichever tape
  // is current when it is called.
  Earcon::Players players([&] { return std::make_unique<platform::CaptureAudioDevice>(tape); });
  for (EarconKind kind : {EarconKind::saved, EarconKind::start, EarconKind::warn}) {
    SCOPED_TRACE(kindName(kind));
    tape = std::make_shared<platform::AudioTape>();
    players.play(kind);
    players.player(kind).wait();
    // A fresh tape per kind that shows one open means each kind's first play opened a device of
    // its own from the factory.
    EXPECT_EQ(tape->opens(), 1);
    const auto& pcm = Earcon::pcm(kind);
    const auto played = tape->channel(0);
    ASSERT_GE(played.size(), pcm.size());
    for (std::size_t i = 0; i < pcm.size(); i += 31) ASSERT_NEAR(played[i], pcm[i], 2.0 / 32767) << i;
  }
}

}  // namespace
}  // namespace orvak
