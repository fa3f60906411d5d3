// The PulseAudio record stream against a private server that the test starts, with a null sink
// whose monitor is the default source: what is played into the sink comes back as microphone
// chunks of 10 ms with rising host times.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "core/base/dispatch.h"
#include "platform/linux/pulse_audio.h"
#include "tests/platform/private_pulse.h"

extern char** environ;

namespace orvak::platform {
namespace {

struct Chunk {
  std::size_t frames;
  std::uint64_t hostNs;
  double meanSquare;
};

TEST(PulseAudioInput, DeliversTenMillisecondChunksOfWhatIsPlayedWithRisingHostTimes) {
  PrivatePulse server;
  if (!server.up()) GTEST_SKIP() << "no pulseaudio server could be started";

  // A tone played into the null sink for the whole test.
  std::atomic<bool> stop{false};
  std::thread player([&] {
    auto out = makePulseAudioDevice("orvak-test-out");
    out->open(AudioFormat::mono(48000));
    std::vector<float> tone(480);
    std::size_t n = 0;
    while (!stop.load()) {
      for (auto& v : tone) v = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n++) / 48000));
      out->write(tone);
    }
    out->close();
  });

  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Chunk> chunks;
  auto input = makePulseAudioInput("orvak-test-in", 48000);
  const auto format = input->open([&](std::span<const float> samples, std::uint64_t hostNs) {
    double sum = 0;
    for (float v : samples) sum += static_cast<double>(v) * v;
    {
      std::lock_guard lock(mutex);
      chunks.push_back({samples.size(), hostNs, sum / static_cast<double>(samples.size())});
    }
    arrived.notify_all();
  });
  EXPECT_EQ(format, AudioFormat::mono(48000));
  const auto count = [&] {
    std::lock_guard lock(mutex);
    return chunks.size();
  };
  // A sound server starved by a busy machine delivers late, not never: the bound is generous.
  const auto awaitChunks = [&](std::size_t n) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(30), [&] { return chunks.size() >= n; });
  };
  awaitChunks(100);
  // Reopening (a device change) goes on delivering to the same receiver.
  ASSERT_TRUE(input->reopen().has_value());
  const std::size_t beforeReopen = count();
  awaitChunks(beforeReopen + 50);
  input->close();
  const std::size_t closedAt = count();
  stop.store(true);
  player.join();

  std::lock_guard lock(mutex);
  ASSERT_GE(chunks.size(), beforeReopen + 50);
  EXPECT_EQ(chunks.size(), closedAt);  // nothing after close
  const std::uint64_t now = dispatch::monotonicNanos();
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    EXPECT_EQ(chunks[i].frames, 480u) << i;
    EXPECT_LE(chunks[i].hostNs, now);
    if (i > 0) {
      EXPECT_GT(chunks[i].hostNs, chunks[i - 1].hostNs) << i;
    }
  }
  // The tone came through the reopened stream (0.3 amplitude: a mean square of 0.045). A busy
  // machine starves the player now and then and the null sink fills the gap with silence, so
  // no single chunk is sure to hold it: the loudest one after the reopen is asked.
  double loudest = 0;
  for (std::size_t i = beforeReopen; i < chunks.size(); ++i) loudest = std::max(loudest, chunks[i].meanSquare);
  EXPECT_NEAR(loudest, 0.045, 0.01);
}

TEST(PulseAudioInput, WithoutAServerOpenFailsWithAnError) {
  ::setenv("PULSE_SERVER", "unix:/nonexistent/orvak/native", 1);
  auto input = makePulseAudioInput("orvak-test-in");
  EXPECT_THROW(input->open([](std::span<const float>, std::uint64_t) {}), AudioInputError);
  EXPECT_FALSE(input->reopen().has_value());
  ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace orvak::platform
