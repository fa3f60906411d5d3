// Echo cancellation: the microphone hears the speakers' sound late and quieter; once the
// canceller has adapted, most of it is gone, while a voice the speakers did not play stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "platform/linux/webrtc_echo_canceller.h"

namespace orvak::platform {
namespace {

constexpr double kRate = 16000;
constexpr std::size_t kFrame = 160;
constexpr std::uint64_t kFrameNs = 10'000'000;

double energy(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum / static_cast<double>(to - from);
}

double dropDb(const std::vector<float>& in, const std::vector<float>& out, double fromSec, double toSec) {
  const auto from = static_cast<std::size_t>(fromSec * kRate), to = static_cast<std::size_t>(toSec * kRate);
  return 10 * std::log10(energy(out, from, to) / energy(in, from, to));
}

// Noise in syllable-long bursts with short gaps, as a read sounds to the canceller.
std::vector<float> spokenNoise(std::size_t samples, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0, 0.1f);
  std::vector<float> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = std::max(0.0, std::sin(2 * std::numbers::pi * 3.3 * t)) + 0.15;
    out[i] = static_cast<float>(envelope) * noise(random);
  }
  return out;
}

TEST(EchoCanceller, RemovesTheSpeakersFromTheMicrophoneButNotTheVoice) {
  auto canceller = makeWebrtcEchoCanceller(kRate);
  ASSERT_EQ(canceller->sampleRate(), kRate);
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0, 0.1f);
  const std::size_t total = static_cast<std::size_t>(kRate * 6);
  std::vector<float> far(total);
  for (auto& v : far) v = noise(random);
  // The room: 30 ms later than the streams' times say (a path the sound server does not know
  // of), at half the level. The voice: a tone in the last second only.
  const std::size_t delay = 480;
  std::vector<float> mic(total, 0.0f), out;
  for (std::size_t i = delay; i < total; ++i) mic[i] = 0.5f * far[i - delay];
  const std::size_t voiceFrom = total - static_cast<std::size_t>(kRate);
  for (std::size_t i = voiceFrom; i < total; ++i) {
    mic[i] += 0.2f * static_cast<float>(std::sin(2 * std::numbers::pi * 300 * static_cast<double>(i) / kRate));
  }
  for (std::size_t at = 0; at < total; at += kFrame) {
    const std::uint64_t heardNs = at / kFrame * kFrameNs;
    canceller->render(std::span<const float>(far).subspan(at, kFrame), heardNs);
    std::vector<float> frame(mic.begin() + static_cast<std::ptrdiff_t>(at), mic.begin() + static_cast<std::ptrdiff_t>(at + kFrame));
    canceller->capture(frame, heardNs);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  // Echo alone, after adapting (seconds 3 to 5): at least 15 dB down.
  EXPECT_LT(dropDb(mic, out, 3, 5), -15);
  // Talking over the read: the voice (a mean square of 0.02) loses less than 10 dB.
  EXPECT_GT(energy(out, voiceFrom, total), 0.1 * 0.02);
}

TEST(EchoCanceller, SuppressedHardLittleOfTheEchoIsLeftAndItWaitsToHaveHeardTheFarEnd) {
  auto canceller = makeWebrtcEchoCanceller(kRate);
  const std::size_t total = static_cast<std::size_t>(kRate * 6);
  const std::vector<float> far = spokenNoise(total, 5);
  const std::size_t delay = 480;
  std::vector<float> mic(total, 0.0f), gentle, hard;
  for (std::size_t i = delay; i < total; ++i) mic[i] = 0.5f * far[i - delay];
  std::vector<bool> adapted;
  const std::vector<float> silence(kFrame, 0.0f);
  for (std::size_t at = 0; at < total; at += kFrame) {
    const std::uint64_t heardNs = at / kFrame * kFrameNs;
    // A second of the output resting (played as silence) before the read starts: nothing to learn.
    const bool resting = at < static_cast<std::size_t>(kRate);
    canceller->render(resting ? std::span<const float>(silence) : std::span<const float>(far).subspan(at, kFrame), heardNs);
    std::vector<float> frame(kFrame, 0.0f), suppressed(kFrame, 1.0f);
    if (!resting) frame.assign(mic.begin() + static_cast<std::ptrdiff_t>(at), mic.begin() + static_cast<std::ptrdiff_t>(at + kFrame));
    canceller->captureAndSuppress(frame, suppressed, heardNs);
    gentle.insert(gentle.end(), frame.begin(), frame.end());
    hard.insert(hard.end(), suppressed.begin(), suppressed.end());
    adapted.push_back(canceller->adapted());
  }
  // Not while the output rests, nor for most of the first second of sound; after it, for good.
  EXPECT_FALSE(adapted[99]);
  EXPECT_FALSE(adapted[150]);
  EXPECT_TRUE(adapted[210]);
  EXPECT_TRUE(std::all_of(adapted.begin() + 210, adapted.end(), [](bool a) { return a; }));
  // Once adapted, hard suppression leaves at least 10 dB less of the echo than gentle, which
  // leaves some, and both are the same stream's frames (the hard one no louder).
  EXPECT_LT(dropDb(mic, gentle, 4, 6), -10);
  EXPECT_LT(dropDb(mic, hard, 4, 6), dropDb(mic, gentle, 4, 6) - 10);
}

// A read as the application plays it: each 10 ms of far end is handed to the sound server and
// heard `outputLatency` later; the microphone's chunks arrive 20 ms after they were heard. Half
// way the server lengthens its buffer (as PulseAudio does after an underrun, or a Bluetooth
// headset's codec), and later the output rests for most of a second between two sentences.
struct ReadThroughTheRoom {
  std::function<double(double)> outputLatency;  // seconds, by the time of handing over
  std::function<double(double)> latencyTold;    // what the render times say
  std::vector<float> mic, out;
  std::vector<int> delaysMs;                    // told to the processor, one per 10 ms

  void run(double seconds) {
    constexpr double kInputLatency = 0.02;
    constexpr double kRoom = 0.004;  // speaker to microphone, beyond anything measured
    const auto total = static_cast<std::size_t>(seconds * kRate);
    const std::vector<float> far = spokenNoise(total, 3);
    mic.assign(total + static_cast<std::size_t>(kRate), 0.0f);
    out.assign(total, 0.0f);
    auto canceller = makeWebrtcEchoCanceller(kRate);
    std::size_t rendered = 0;
    for (std::size_t step = 0; step * kFrame < total; ++step) {
      const double now = static_cast<double>(step) / 100;
      const bool resting = now >= 6.0 && now < 6.8;
      if (!resting) {
        // Sounds in the room: at half the level, on the microphone.
        const auto heardAt = static_cast<std::size_t>(std::lround((now + outputLatency(now) + kRoom) * kRate));
        for (std::size_t i = 0; i < kFrame && heardAt + i < mic.size(); ++i) {
          mic[heardAt + i] += 0.5f * far[rendered + i];
        }
        const auto told = static_cast<std::uint64_t>((now + latencyTold(now)) * 1e9);
        canceller->render(std::span<const float>(far).subspan(rendered, kFrame), told);
        rendered += kFrame;
      }
      const double heard = now - kInputLatency;
      if (heard < 0) continue;
      const auto at = static_cast<std::size_t>(std::lround(heard * kRate));
      if (at + kFrame > total) break;
      std::vector<float> frame(mic.begin() + static_cast<std::ptrdiff_t>(at), mic.begin() + static_cast<std::ptrdiff_t>(at + kFrame));
      canceller->capture(frame, static_cast<std::uint64_t>(heard * 1e9));
      std::copy(frame.begin(), frame.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
      delaysMs.push_back(canceller->streamDelayMs());
    }
    mic.resize(total);
  }
};

// The output opened again with a shorter buffer: what is handed over from then on is heard much
// sooner than the sample clock of the run before would say.
TEST(EchoCanceller, FollowsTheOutputsLatencyWhenItShrinks) {
  const auto latency = [](double t) { return t < 5 ? 0.25 : 0.06; };
  ReadThroughTheRoom room{latency, latency, {}, {}, {}};
  room.run(11);
  ASSERT_GT(room.delaysMs.size(), 1000u);
  EXPECT_NEAR(room.delaysMs[400], 280, 11);
  EXPECT_NEAR(room.delaysMs[560], 90, 11);
  EXPECT_LT(dropDb(room.mic, room.out, 7.5, 11), -15);
}

TEST(EchoCanceller, FollowsTheOutputsLatencyAsItChanges) {
  const auto latency = [](double t) { return t < 5 ? 0.06 : 0.25; };
  ReadThroughTheRoom room{latency, latency, {}, {}, {}};
  room.run(11);
  // Told: the output's latency, the microphone's 20 ms and the frame handed over meanwhile.
  ASSERT_GT(room.delaysMs.size(), 1000u);
  EXPECT_NEAR(room.delaysMs[400], 90, 11);
  EXPECT_NEAR(room.delaysMs[900], 280, 11);
  // While the output rests the far end is silence that keeps its lead.
  EXPECT_NEAR(room.delaysMs[650], 280, 11);
  // The echo, adapted before the change, after it and after the rest.
  EXPECT_LT(dropDb(room.mic, room.out, 3, 5), -15);
  EXPECT_LT(dropDb(room.mic, room.out, 5.6, 6), -15);
  EXPECT_LT(dropDb(room.mic, room.out, 7.5, 11), -15);
}

// A read whose engine is held up now and then (a loaded machine): the sound server runs dry and
// plays silence, then the engine refills its buffer in a burst of frames that the server's
// latency, not yet updated, says are all heard when the first is. They are heard one after the
// other, and the echo of what follows must stay cancelled.
TEST(EchoCanceller, KeepsTheEchosPathThroughAStalledOutputRefilledInABurst) {
  constexpr double kLatency = 0.06, kInputLatency = 0.02;
  constexpr int kStallSteps = 13, kBurst = 5, kSettling = 30;
  const std::vector<double> stalls = {3.0, 4.5, 6.0, 7.5};
  const auto total = static_cast<std::size_t>(9 * kRate);
  const std::vector<float> far = spokenNoise(total, 11);
  std::vector<float> mic(total + static_cast<std::size_t>(kRate), 0.0f), out(total, 0.0f);
  auto canceller = makeWebrtcEchoCanceller(kRate);
  std::size_t rendered = 0;
  int held = 0;
  int sinceBurst = kSettling;
  const auto play = [&](double heard, double told) {
    const auto at = static_cast<std::size_t>(std::lround(heard * kRate));
    for (std::size_t i = 0; i < kFrame && at + i < mic.size(); ++i) mic[at + i] += 0.5f * far[rendered + i];
    canceller->render(std::span<const float>(far).subspan(rendered, kFrame), static_cast<std::uint64_t>(told * 1e9));
    rendered += kFrame;
  };
  for (std::size_t step = 0; rendered + kBurst * kFrame <= total; ++step) {
    const double now = static_cast<double>(step) / 100;
    if (held > 0) {
      if (--held == 0) {
        // The first of the burst is heard a buffer's worth sooner than the paced frames after it.
        const double first = now + kLatency - 0.01 * (kBurst - 1);
        for (int i = 0; i < kBurst; ++i) play(first + 0.01 * i, first);
        sinceBurst = 0;
      }
    } else if (std::any_of(stalls.begin(), stalls.end(), [&](double s) { return std::abs(now - s) < 0.005; })) {
      held = kStallSteps;
    } else {
      // For a while after the burst the latency read is a piece or two behind.
      const int lag = sinceBurst < kSettling ? sinceBurst % 3 : 0;
      play(now + kLatency, now + kLatency - 0.01 * lag);
      ++sinceBurst;
    }
    const double heard = now - kInputLatency;
    if (heard < 0) continue;
    const auto at = static_cast<std::size_t>(std::lround(heard * kRate));
    if (at + kFrame > total) break;
    std::vector<float> frame(mic.begin() + static_cast<std::ptrdiff_t>(at), mic.begin() + static_cast<std::ptrdiff_t>(at + kFrame));
    canceller->capture(frame, static_cast<std::uint64_t>(heard * 1e9));
    std::copy(frame.begin(), frame.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  mic.resize(total);
  EXPECT_LT(dropDb(mic, out, 2, 3), -15) << "adapted before the first stall";
  // The second after each stall: taking the burst's times as said left 4 dB more of the echo
  // (10 to 14 dB down instead of 14 to 18).
  double sum = 0;
  for (const double s : stalls) {
    SCOPED_TRACE(s);
    const double drop = dropDb(mic, out, s + 0.1, s + 1.4);
    EXPECT_LT(drop, -12);
    sum += drop;
  }
  EXPECT_LT(sum / static_cast<double>(stalls.size()), -15);
}

// Someone speaking over the read: a voice (a buzz of a voice's harmonics, rising, in syllables)
// begins while the read plays, and the read stops 300 ms later, as the detector pauses it a
// moment after the voice starts. The stream to recognise is the linear filter's, which keeps the
// voice's start (WebRTC's gentle suppression took 12 dB of its first 200 ms, the hard one 19); the
// detector's stream is suppressed hard but for frames holding a voice the read does not explain,
// so it keeps the start as well.
TEST(EchoCanceller, AVoiceBegunOverTheReadKeepsItsStartInBothStreams) {
  const auto total = static_cast<std::size_t>(6 * kRate);
  const auto voiceFrom = static_cast<std::size_t>(4 * kRate), readStops = static_cast<std::size_t>(4.3 * kRate);
  const std::vector<float> far = spokenNoise(total, 9);
  std::vector<float> voice(total, 0.0f);
  for (std::size_t i = voiceFrom; i < static_cast<std::size_t>(5 * kRate); ++i) {
    const double t = static_cast<double>(i - voiceFrom) / kRate;
    const double f0 = 120 + 40 * t;
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(2 * std::numbers::pi * f0 * h * t) / h;
    voice[i] = static_cast<float>(0.06 * v * (0.6 + 0.4 * std::sin(2 * std::numbers::pi * 4 * t)));
  }
  const std::size_t delay = 480;
  std::vector<float> mic(total, 0.0f), recognised, detected;
  for (std::size_t i = 0; i < total; ++i) {
    mic[i] = (i >= delay && i - delay < readStops ? 0.5f * far[i - delay] : 0.0f) + voice[i];
  }
  auto canceller = makeWebrtcEchoCanceller(kRate);
  const std::vector<float> silence(kFrame, 0.0f);
  for (std::size_t at = 0; at < total; at += kFrame) {
    const std::uint64_t heardNs = at / kFrame * kFrameNs;
    canceller->render(at < readStops ? std::span<const float>(far).subspan(at, kFrame) : std::span<const float>(silence),
                      heardNs);
    std::vector<float> frame(mic.begin() + static_cast<std::ptrdiff_t>(at),
                             mic.begin() + static_cast<std::ptrdiff_t>(at + kFrame));
    std::vector<float> suppressed(kFrame);
    canceller->captureAndSuppress(frame, suppressed, heardNs);
    recognised.insert(recognised.end(), frame.begin(), frame.end());
    detected.insert(detected.end(), suppressed.begin(), suppressed.end());
  }
  // The echo alone before the voice: well down in both, the linear filter's by more than 20 dB,
  // which leaves nothing of the read for the recogniser to take for words.
  EXPECT_LT(dropDb(mic, recognised, 3, 4), -20);
  EXPECT_LT(dropDb(mic, detected, 3, 4), -15);
  // The voice's first 200 ms, over the read: within a few dB in the stream to recognise, what is
  // left of it no louder than the voice itself lost (the echo is gone, not the voice coloured);
  // the detector's loses less than the hard suppression alone took (19 dB).
  EXPECT_NEAR(dropDb(voice, recognised, 4.0, 4.2), 0, 4);
  std::vector<float> error(total);
  for (std::size_t i = 0; i < total; ++i) error[i] = recognised[i] - voice[i];
  EXPECT_LT(dropDb(voice, error, 4.0, 4.2), -3);
  EXPECT_GT(dropDb(voice, detected, 4.0, 4.2), -12);
  // Once the read has paused for it, the voice comes through whole in both.
  EXPECT_NEAR(dropDb(voice, recognised, 4.5, 5.0), 0, 1.5);
  EXPECT_NEAR(dropDb(voice, detected, 4.5, 5.0), 0, 1.5);
}

TEST(EchoCanceller, RatesItCannotRunAtAreRefused) {
  EXPECT_THROW(makeWebrtcEchoCanceller(44100), EchoCancellerError);
  EXPECT_THROW(makeWebrtcEchoCanceller(0), EchoCancellerError);
  EXPECT_NO_THROW(makeWebrtcEchoCanceller(48000));
}

}  // namespace
}  // namespace orvak::platform
