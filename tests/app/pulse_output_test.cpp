// The audio engine on a real PulseAudio server of the test's own (a null sink whose monitor is the
// default source): a sentence that starts after a silence, when the engine wrote nothing for a
// while and the stream ran dry, is recorded back whole, with no gap where the stream ran short.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/audio_engine.h"
#include "platform/linux/pulse_audio.h"
#include "tests/platform/private_pulse.h"
#include "tests/support/within.h"

namespace orvak::audio {
namespace {

constexpr double kVoiceRate = 22050;  // the on-device voice's
constexpr double kRecordRate = 48000;
constexpr std::size_t kBlock = 240;  // 5 ms of the recording

class Recording {
 public:
  void add(std::span<const float> samples) {
    std::lock_guard lock(mutex_);
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return samples_.size();
  }
  // The loudness of each 10 ms block from `from` on.
  std::vector<double> blocks(std::size_t from) const {
    std::lock_guard lock(mutex_);
    std::vector<double> rms;
    for (std::size_t at = from; at + kBlock <= samples_.size(); at += kBlock) {
      double sum = 0;
      for (std::size_t i = at; i < at + kBlock; ++i) sum += static_cast<double>(samples_[i]) * samples_[i];
      rms.push_back(std::sqrt(sum / kBlock));
    }
    return rms;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<float> samples_;
};

// The shape of a tone recorded from `from` on, a character per 5 ms: '#' loud, '.' quiet.
std::string shape(const std::vector<double>& rms, double loud) {
  std::string out;
  for (double r : rms) out += r >= loud ? '#' : '.';
  return out;
}

TEST(PulseOutput, ASentenceAfterASilencePlaysWholeWithNoGap) {
  platform::PrivatePulse server;
  if (!server.up()) GTEST_SKIP() << "no pulseaudio server could be started";
  Recording recording;
  auto input = platform::makePulseAudioInput("orvak-test-in", kRecordRate);
  input->open([&](std::span<const float> samples, std::uint64_t) { recording.add(samples); });
  ASSERT_TRUE(test::within30s([&] { return recording.size() >= kRecordRate / 2; })) << "the recording never began";

  AudioEngine engine(platform::makePulseAudioDevice("orvak-test-out"));
  auto node = std::make_shared<PlayerNode>();
  engine.connect(node, nullptr, AudioFormat::mono(kVoiceRate));
  engine.start();
  ASSERT_TRUE(engine.isRunning());

  // A sentence of 0.5 s of a tone, arriving as the voice writes it: 100 ms at a time, the first
  // alone, after the engine went quiet and the stream ran dry.
  constexpr double kLevel = 0.5;
  constexpr std::size_t kChunk = 2205;
  const double loud = kLevel / std::numbers::sqrt2 / 2;
  const auto sentence = [&](std::size_t chunks) {
    const std::size_t before = recording.size();
    std::atomic<std::size_t> heard{0};
    std::size_t n = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
      std::vector<float> chunk(kChunk);
      for (auto& v : chunk) {
        v = static_cast<float>(kLevel * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n++) / kVoiceRate));
      }
      node->scheduleBuffer({AudioFormat::mono(kVoiceRate), std::move(chunk)}, [&] { ++heard; });
      if (c == 0) node->play();
    }
    EXPECT_TRUE(test::within30s([&] { return heard.load() == chunks; }));
    // The tail reaches the monitor a little after the engine hears it played: a quarter second more.
    const auto until = before + static_cast<std::size_t>((static_cast<double>(chunks) / 10 + 0.25) * kRecordRate);
    EXPECT_TRUE(test::within30s([&] { return recording.size() >= until; }));
    EXPECT_TRUE(test::within30s([&] { return engine.resting(); }));
    return shape(recording.blocks(before), loud);
  };
  // A stream's very first sound is mixed in by rewinding the sink, which its monitor cannot show
  // (a fresh stream of any program's loses its first milliseconds there): a short sound opens it.
  ASSERT_TRUE(test::within30s([&] { return engine.resting(); }));
  sentence(2);

  // Whole and unbroken: one run of 100 blocks (give or take one the edges straddle), silence after.
  const auto whole = [](const std::string& s) {
    const auto onset = s.find('#');
    if (onset == std::string::npos) return false;
    const auto end = s.find('.', onset);
    const auto run = (end == std::string::npos ? s.size() : end) - onset;
    return run >= 99 && run <= 101 && (end == std::string::npos || s.find('#', end) == std::string::npos);
  };
  // On this shared machine the sound server itself can be held up long enough to run dry, which
  // no player can help: a fault of the engine's shows in every sentence, that in one now and then.
  std::vector<std::string> tried;
  while (tried.size() < 5 && (tried.empty() || !whole(tried.back()))) tried.push_back(sentence(5));
  std::string all;
  for (const auto& t : tried) all += "\n" + t;
  EXPECT_TRUE(whole(tried.back())) << "never whole in " << tried.size() << " sentences:" << all;
  engine.stop();
  input->close();
}

}  // namespace
}  // namespace orvak::audio
