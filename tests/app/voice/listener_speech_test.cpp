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

// Keeps a fixed share of what the microphone hears, as a canceller does of an echo it knows: the
// gently suppressed `gentle` of it, the hard suppressed `hard`; it has adapted to the echo or not.
struct ScalingCanceller final : platform::EchoCanceller {
  ScalingCanceller(float gentle, float hard, bool adapted) : gentle(gentle), hard(hard), known(adapted) {}
  void render(std::span<const float>, std::uint64_t) override {}
  void capture(std::span<float> samples, std::uint64_t) override {
    for (auto& v : samples) v *= gentle;
  }
  void captureAndSuppress(std::span<float> samples, std::span<float> suppressed, std::uint64_t) override {
    for (std::size_t i = 0; i < samples.size(); ++i) {
      suppressed[i] = samples[i] * hard;
      samples[i] *= gentle;
    }
  }
  bool adapted() const override { return known; }
  double sampleRate() const override { return kRate; }
  int streamDelayMs() const override { return 0; }
  float gentle, hard;
  bool known;
};

struct Through {
  int onsets = 0;
  float loudestHandedOn = 0;  // the peak of the audio handed on for recognition
};

// `sound` through `canceller`, half a second after the microphone opens; the program speaking
// throughout when `playing`.
Through through(ScalingCanceller canceller, const std::vector<float>& sound, bool playing = true) {
  dispatch::VirtualTime vt;
  auto input = std::make_unique<platform::SimAudioInput>(kRate);
  platform::SimAudioInput* mic = input.get();
  auto graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                                [](const std::string&) {});
  auto listener = Listener::make({std::move(input), graph,
                                  [canceller](double) -> std::unique_ptr<platform::EchoCanceller> {
                                    return std::make_unique<ScalingCanceller>(canceller);
                                  },
                                  [](const std::string&) {}});
  Through heard;
  listener->onEvent = [&](const Listener::Event& e) { heard.onsets += e.kind == Listener::Event::Kind::onset; };
  listener->onAudio = [&](const audio::PcmBuffer& buffer) {
    for (const float v : buffer.samples) heard.loudestHandedOn = std::max(heard.loudestHandedOn, std::abs(v));
  };
  EXPECT_EQ(listener->start(), std::nullopt);
  listener->setArmed(true);
  listener->setVadEnabled(true);
  std::vector<float> heardSound(static_cast<std::size_t>(kRate / 2), 0.0f);
  heardSound.insert(heardSound.end(), sound.begin(), sound.end());
  mic->play(heardSound);
  const std::vector<float> speaking(441, 0.1f);
  for (std::size_t i = 0; i * kChunk < heardSound.size() + kChunk; ++i) {
    if (playing) listener->heardPlayback(speaking, dispatch::monotonicNanos());
    vt.advance(0.01);
  }
  return heard;
}

TEST(ListenerSpeech, VoiceActivityIsDecidedOnTheEchoSuppressedHardAndTheGentleOneIsRecognised) {
  const auto voice = at(spoken("Go back to the start of the paragraph."), -20);
  ASSERT_GT(voice.size(), static_cast<std::size_t>(kRate));
  float peak = 0;
  for (const float v : voice) peak = std::max(peak, std::abs(v));
  struct Case {
    const char* name;
    ScalingCanceller canceller;
    bool playing;
    bool onset;
  };
  const std::vector<Case> cases = {
      // What gentle suppression leaves of a loud read's echo, -40 dB and a voice, that hard
      // suppression takes to -60 dB.
      {"the echo, suppressed hard", {0.1f, 0.001f, true}, true, false},
      // Someone speaking up over the read: hard suppression costs the voice 20 dB, and -40 dB
      // still stands out from the program's speech.
      {"a voice over the read", {0.8f, 0.1f, true}, true, true},
      // The gentle stream alone would have taken this one for a voice as well.
      {"the echo the gentle suppression left loud", {0.5f, 0.001f, true}, true, false},
      // Before the canceller knows the echo, nothing over the program's speech starts speech...
      {"a voice before the canceller has adapted", {0.8f, 0.8f, false}, true, false},
      // ... and nothing else waits for it.
      {"a voice before the canceller has adapted, nothing playing", {0.8f, 0.8f, false}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto heard = through(c.canceller, voice, c.playing);
    EXPECT_EQ(heard.onsets > 0, c.onset);
    // What is handed on to be recognised is the gently suppressed voice.
    if (c.onset) {
      EXPECT_NEAR(heard.loudestHandedOn, peak * c.canceller.gentle, peak * 0.02f);
    }
  }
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
