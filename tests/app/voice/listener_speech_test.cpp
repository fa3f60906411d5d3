// The detector on sound rather than levels: a voice from espeak-ng against pink and brown noise
// made here, each at a set loudness, with and without the program's own speech playing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/audio/audio_graph.h"
#include "app/voice/listener.h"
#include "app/voice/voicing_meter.h"
#include "core/base/dispatch.h"
#include "platform/sim/capture_audio_device.h"
#include "platform/sim/sim_audio_input.h"
#include "tests/app/voice/listener_audio.h"
#include "tests/support/spoken_corpus.h"

namespace orvak {
namespace {

using listener_audio::kChunk;
using listener_audio::kMs;
using listener_audio::kRate;

std::vector<float> spoken(const std::string& text) { return test::onDeviceSpeech(text, kRate); }

// Pink (Paul Kellet's filter) or brown (leaky integration) noise from white.
std::vector<float> noise(bool pink, std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> white(0, 1);
  std::vector<float> out(n);
  float b0 = 0, b1 = 0, b2 = 0, brown = 0;
  for (auto& v : out) {
    const float w = white(random);
    if (pink) {
      b0 = 0.99765f * b0 + w * 0.0990460f;
      b1 = 0.96300f * b1 + w * 0.2965164f;
      b2 = 0.57000f * b2 + w * 1.0526913f;
      v = b0 + b1 + b2 + w * 0.1848f;
    } else {
      brown = 0.998f * brown + w * 0.05f;
      v = brown;
    }
  }
  return out;
}

// `x` brought to a mean square of `db` over its loud part (its frames within 30 dB of the
// loudest), which is how loud a voice sounds whatever the pauses around it.
std::vector<float> at(std::vector<float> x, float db) {
  std::vector<double> frames;
  for (std::size_t i = 0; i + kChunk <= x.size(); i += kChunk) {
    double sum = 0;
    for (std::size_t j = i; j < i + kChunk; ++j) sum += static_cast<double>(x[j]) * x[j];
    frames.push_back(sum / kChunk);
  }
  const double loudest = *std::max_element(frames.begin(), frames.end());
  double sum = 0;
  int count = 0;
  for (const double f : frames) {
    if (f >= loudest * 1e-3) {
      sum += f;
      ++count;
    }
  }
  const auto gain = static_cast<float>(std::sqrt(std::pow(10.0, db / 10) / (sum / count)));
  for (auto& v : x) v *= gain;
  return x;
}

std::vector<float> mix(std::vector<float> a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] += b[i];
  return a;
}

struct Heard {
  int onsets = 0;
};

// A second of a quiet room (-75 dB), then `sound`; the program's own speech playing throughout
// when `overPlayback`.
Heard listen(const std::vector<float>& sound, bool overPlayback) {
  dispatch::VirtualTime vt;
  auto listener = Listener::make({std::make_unique<platform::SimAudioInput>(kRate), nullptr, {}, [](const std::string&) {}});
  Heard heard;
  listener->onEvent = [&](const Listener::Event& e) {
    if (e.kind == Listener::Event::Kind::onset) ++heard.onsets;
  };
  EXPECT_EQ(listener->start(), std::nullopt);
  listener->setArmed(true);
  listener->setVadEnabled(true);
  vt.drain();
  std::vector<float> room = at(noise(false, static_cast<std::size_t>(kRate), 9), -75);
  room.insert(room.end(), sound.begin(), sound.end());
  const std::vector<float> playing(441, 0.1f);  // -20 dB
  for (std::size_t i = 0; i + kChunk <= room.size(); i += kChunk) {
    const std::uint64_t t = 5000 * kMs + i / kChunk * 10 * kMs;
    if (overPlayback) listener->heardPlayback(playing, t);
    listener->ingest(std::vector<float>(room.begin() + static_cast<std::ptrdiff_t>(i),
                                        room.begin() + static_cast<std::ptrdiff_t>(i + kChunk)),
                     t);
  }
  return heard;
}

TEST(ListenerSpeech, LoudNoiseStartsNothingWhereAVoiceNoLouderDoes) {
  const auto voice = spoken("Please pause the reading for a moment.");
  ASSERT_GT(voice.size(), static_cast<std::size_t>(kRate));
  const auto two = static_cast<std::size_t>(2 * kRate);
  struct Case {
    const char* name;
    std::vector<float> sound;
    bool onset;
  };
  const std::vector<Case> cases = {
      {"pink noise", at(noise(true, two, 1), -30), false},
      {"brown noise", at(noise(false, two, 2), -30), false},
      {"a voice", at(voice, -30), true},
      {"a voice in pink noise at 10 dB SNR", mix(at(voice, -30), at(noise(true, voice.size(), 3), -40)), true},
      {"a voice in brown noise at 10 dB SNR", mix(at(voice, -30), at(noise(false, voice.size(), 4), -40)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listen(c.sound, false).onsets > 0, c.onset);
  }
}

TEST(ListenerSpeech, WhileTheProgramSpeaksAVoiceNeedsMore) {
  const auto voice = spoken("Go back to the start of the paragraph.");
  ASSERT_GT(voice.size(), static_cast<std::size_t>(kRate));
  // What cancellation leaves of the program's own voice: quiet, but a voice.
  const auto residue = at(voice, -47);
  EXPECT_GT(listen(residue, false).onsets, 0) << "heard as a voice when nothing plays";
  EXPECT_EQ(listen(residue, true).onsets, 0) << "taken for the echo while the program speaks";
  // Someone speaking up over the read.
  EXPECT_GT(listen(at(voice, -30), true).onsets, 0);
}

// Takes away a fixed share of what the microphone hears, as a canceller does of an echo it knows.
struct ScalingCanceller final : platform::EchoCanceller {
  explicit ScalingCanceller(float gain) : gain(gain) {}
  void render(std::span<const float>, std::uint64_t) override {}
  void capture(std::span<float> samples, std::uint64_t) override {
    for (auto& v : samples) v *= gain;
  }
  double sampleRate() const override { return kRate; }
  int streamDelayMs() const override { return 0; }
  float gain;
};

// `sound` through a canceller that keeps `gain` of it, while the program speaks.
int onsetsThrough(float gain, const std::vector<float>& sound) {
  dispatch::VirtualTime vt;
  auto input = std::make_unique<platform::SimAudioInput>(kRate);
  platform::SimAudioInput* mic = input.get();
  auto graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                                [](const std::string&) {});
  auto listener = Listener::make({std::move(input), graph,
                                  [gain](double) -> std::unique_ptr<platform::EchoCanceller> {
                                    return std::make_unique<ScalingCanceller>(gain);
                                  },
                                  [](const std::string&) {}});
  int onsets = 0;
  listener->onEvent = [&](const Listener::Event& e) { onsets += e.kind == Listener::Event::Kind::onset; };
  EXPECT_EQ(listener->start(), std::nullopt);
  listener->setArmed(true);
  listener->setVadEnabled(true);
  std::vector<float> heard(static_cast<std::size_t>(kRate / 2), 0.0f);
  heard.insert(heard.end(), sound.begin(), sound.end());
  mic->play(heard);
  const std::vector<float> playing(441, 0.1f);
  for (std::size_t i = 0; i * kChunk < heard.size() + kChunk; ++i) {
    listener->heardPlayback(playing, dispatch::monotonicNanos());
    vt.advance(0.01);
  }
  return onsets;
}

TEST(ListenerSpeech, WhatCancellationTookMostOfIsTheProgramsEchoNotAVoice) {
  const auto voice = spoken("Go back to the start of the paragraph.");
  ASSERT_GT(voice.size(), static_cast<std::size_t>(kRate));
  // The same level after cancellation, -40 dB: the echo the canceller cut by 20 dB (as right
  // after a pause, before it has caught up) against a voice it left alone.
  EXPECT_EQ(onsetsThrough(0.1f, at(voice, -20)), 0) << "the echo, 20 dB down";
  EXPECT_GT(onsetsThrough(1.0f, at(voice, -40)), 0) << "a voice the speakers did not play";
  EXPECT_GT(onsetsThrough(0.8f, at(voice, -38)), 0) << "a voice over a little echo";
}

TEST(VoicingMeter, AVoicesVowelsRepeatAndNoiseDoesNot) {
  const auto voice = spoken("A long, open vowel.");
  ASSERT_FALSE(voice.empty());
  const auto measure = [](const std::vector<float>& x) {
    VoicingMeter meter(kRate);
    std::vector<float> v;
    for (std::size_t i = 0; i + kChunk <= x.size(); i += kChunk) v.push_back(meter.next(std::span<const float>(x).subspan(i, kChunk)));
    std::sort(v.begin(), v.end());
    return v;
  };
  // The voice's most periodic fifth against the noises' most periodic frame.
  const auto v = measure(voice);
  const float voiced = v[v.size() * 4 / 5];
  EXPECT_GT(voiced, 0.7f);
  for (const bool pink : {true, false}) {
    const auto n = measure(noise(pink, static_cast<std::size_t>(kRate), 5));
    EXPECT_LT(n.back(), 0.5f) << (pink ? "pink" : "brown");
  }
  EXPECT_THROW(VoicingMeter(4000), std::invalid_argument);
}

}  // namespace
}  // namespace orvak
