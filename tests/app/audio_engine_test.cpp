// The engine in virtual time on the capture device: what the device received is the truth the
// node's clock and completions are checked against.
#include <gtest/gtest.h>
#include <ostream>
#include <algorithm>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/audio/audio_engine.h"
#include "core/base/dispatch.h"
#include "platform/sim/capture_audio_device.h"
#include "tests/support/fakes.h"
#include "tests/support/within.h"

namespace orvak::audio {
namespace {

constexpr double kOut = 44100;
constexpr std::size_t kCycle = 441;  // frames per 10 ms render cycle

std::vector<float> ramp(std::size_t n, float from = 0.001f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = from + static_cast<float>(i) * 1e-5f;
  return v;
}

std::vector<float> sine(double hz, double rate, std::size_t n, float level = 0.5f) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = level * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  return v;
}

std::vector<float> withoutSilence(const std::vector<float>& v) {
  std::vector<float> out;
  for (float s : v) {
    if (s != 0.0f) out.push_back(s);
  }
  return out;
}

// Upward zero crossings per second over [from, to) of a mono signal.
double pitchOf(const std::vector<float>& v, std::size_t from, std::size_t to, double rate) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0 && v[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * rate / static_cast<double>(last - first);
}

struct EngineFixture : ::testing::Test {
  explicit EngineFixture(std::uint64_t latencyFrames = 0)
      : engine(std::make_unique<platform::CaptureAudioDevice>(tape, latencyFrames)) {}

  void connect(double rate) { engine.connect(node, pitch, AudioFormat::mono(rate)); }
  void cycles(int n) { vt.advance(static_cast<double>(n) * static_cast<double>(kCycle) / kOut); }
  std::int64_t heard() const {
    auto render = node->lastRenderTime();
    if (!render) return -1;
    auto t = node->playerTime(*render);
    return t ? t->sampleTime : -1;
  }

  dispatch::VirtualTime vt;
  std::shared_ptr<platform::AudioTape> tape = std::make_shared<platform::AudioTape>();
  AudioEngine engine;
  std::shared_ptr<PlayerNode> node = std::make_shared<PlayerNode>();
  std::shared_ptr<TimePitch> pitch = std::make_shared<TimePitch>();
};

TEST_F(EngineFixture, RendersOnlyAsTheVirtualClockAdvances) {
  connect(kOut);
  engine.start();
  EXPECT_TRUE(engine.isRunning());
  EXPECT_EQ(tape->format(), (platform::AudioFormat{44100, 2}));
  EXPECT_EQ(tape->frameCount(), 0u);
  cycles(25);
  EXPECT_EQ(tape->frameCount(), 25 * kCycle);
  engine.stop();
  EXPECT_FALSE(engine.isRunning());
  EXPECT_FALSE(tape->isOpen());
  cycles(10);
  EXPECT_EQ(tape->frameCount(), 25 * kCycle);
}

TEST_F(EngineFixture, BuffersPlayInOrderBackToBackAndEachCompletesOnceHeard) {
  connect(kOut);
  engine.start();
  const auto a = ramp(1000, 0.1f);
  const auto b = ramp(1500, 0.3f);
  std::vector<std::string> order;
  std::vector<std::uint64_t> framesAtCompletion;
  node->scheduleBuffer({AudioFormat::mono(kOut), a}, [&] {
    order.push_back("a");
    framesAtCompletion.push_back(tape->frameCount());
  });
  node->scheduleBuffer({AudioFormat::mono(kOut), b}, [&] {
    order.push_back("b");
    framesAtCompletion.push_back(tape->frameCount());
  });
  node->play();
  cycles(2);  // 882 frames: not all of a yet
  EXPECT_TRUE(order.empty());
  cycles(1);  // 1323 frames: a is out, b not
  EXPECT_EQ(order, std::vector<std::string>{"a"});
  cycles(10);
  ASSERT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_GE(framesAtCompletion[0], a.size());
  EXPECT_GE(framesAtCompletion[1], a.size() + b.size());
  // Sample for sample, on both channels.
  const auto left = tape->channel(0);
  std::vector<float> expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  ASSERT_GE(left.size(), expected.size());
  EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(tape->channel(1), left);
}

struct LatentEngineFixture : EngineFixture {
  LatentEngineFixture() : EngineFixture(2 * kCycle) {}
};

TEST_F(LatentEngineFixture, CompletionsAndClockWaitForTheDeviceToPlayNotJustToReceive) {
  connect(kOut);
  engine.start();
  int done = 0;
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(kCycle)}, [&] { ++done; });
  node->play();
  cycles(1);  // written, but held in the device's buffer
  EXPECT_EQ(done, 0);
  EXPECT_EQ(heard(), 0);
  cycles(2);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(heard(), static_cast<std::int64_t>(kCycle));
  EXPECT_DOUBLE_EQ(engine.presentationLatency(), 2 * kCycle / kOut);
}

// The echo canceller's far end: the very samples the device took, each cycle with the time its
// first sample is heard, the device's latency after the write (which runs to the cycle's end).
TEST_F(LatentEngineFixture, TheRenderTapGetsWhatTheDeviceTookAndWhenItIsHeard) {
  connect(kOut);
  std::vector<float> tapped;
  std::vector<std::uint64_t> heardNs, tickNs;
  engine.setRenderTap([&](std::span<const float> mono, std::uint64_t heard) {
    tapped.insert(tapped.end(), mono.begin(), mono.end());
    heardNs.push_back(heard);
    tickNs.push_back(dispatch::monotonicNanos());
  });
  engine.mainMixer().setOutputVolume(0.5f);
  engine.start();
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(3 * kCycle + 100, 0.2f)});
  node->play();
  cycles(6);
  EXPECT_EQ(tapped, tape->channel(0));
  ASSERT_EQ(heardNs.size(), 6u);
  for (std::size_t i = 0; i < heardNs.size(); ++i) EXPECT_EQ(heardNs[i] - tickNs[i], 10'000'000u) << i;
}

TEST_F(EngineFixture, PlayerClockCountsFromTheNodesStartAndMatchesTheTape) {
  connect(kOut);
  engine.start();
  EXPECT_FALSE(node->playerTime(*node->lastRenderTime()).has_value());  // stopped: no player time
  cycles(5);                                                            // engine runs, node idle
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(4 * kCycle)});
  node->play();
  cycles(3);
  EXPECT_EQ(node->lastRenderTime()->sampleTime, static_cast<std::int64_t>(8 * kCycle));
  EXPECT_EQ(heard(), static_cast<std::int64_t>(3 * kCycle));
  const auto left = tape->channel(0);
  const auto firstSound = std::find_if(left.begin(), left.end(), [](float s) { return s != 0.0f; }) - left.begin();
  EXPECT_EQ(firstSound, static_cast<long>(5 * kCycle));
  EXPECT_EQ(static_cast<std::int64_t>(left.size()) - firstSound, heard());
}

TEST_F(EngineFixture, PauseHoldsThePositionAndResumeLosesAndRepeatsNothing) {
  connect(kOut);
  engine.start();
  const auto audio = ramp(10 * kCycle);
  int done = 0;
  node->scheduleBuffer({AudioFormat::mono(kOut), audio}, [&] { ++done; });
  node->play();
  cycles(3);
  node->pause();
  EXPECT_FALSE(node->isPlaying());
  const auto at = heard();
  cycles(4);
  EXPECT_EQ(heard(), at);  // paused: the clock holds (and stays readable)
  EXPECT_EQ(done, 0);
  node->play();
  cycles(8);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(withoutSilence(tape->channel(0)), audio);
}

TEST_F(EngineFixture, StopDropsScheduledAudioCompletesEachBufferOnceAndRestartsTheClock) {
  connect(kOut);
  engine.start();
  int firstDone = 0, secondDone = 0;
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(3 * kCycle)}, [&] { ++firstDone; });
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(3 * kCycle)}, [&] { ++secondDone; });
  node->play();
  cycles(4);
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(secondDone, 0);
  node->stop();
  EXPECT_EQ(secondDone, 1);
  EXPECT_FALSE(node->playerTime(*node->lastRenderTime()).has_value());
  const auto framesAtStop = tape->frameCount();
  cycles(5);
  EXPECT_EQ(firstDone, 1);
  EXPECT_EQ(secondDone, 1);
  const auto left = tape->channel(0);
  EXPECT_TRUE(std::all_of(left.begin() + static_cast<long>(framesAtStop), left.end(), [](float s) { return s == 0.0f; }));
  // A new start counts from 0 again.
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(kCycle)});
  node->play();
  cycles(1);
  EXPECT_EQ(heard(), static_cast<std::int64_t>(kCycle));
}

TEST_F(EngineFixture, EngineStopCompletesPendingBuffersOfEveryNode) {
  connect(kOut);
  auto other = std::make_shared<PlayerNode>();
  engine.connect(other, nullptr, AudioFormat::mono(kOut));
  engine.start();
  int done = 0;
  node->scheduleBuffer({AudioFormat::mono(kOut), ramp(kOut)}, [&] { ++done; });
  other->scheduleBuffer({AudioFormat::mono(kOut), ramp(kOut)}, [&] { ++done; });
  node->play();
  other->play();
  cycles(2);
  engine.stop();
  EXPECT_EQ(done, 2);
  cycles(200);
  EXPECT_EQ(done, 2);
}

TEST_F(EngineFixture, ABufferInAnotherFormatPlaysNothingAndCompletesAtOnce) {
  connect(24000);
  engine.start();
  int done = 0;
  node->scheduleBuffer({AudioFormat::mono(44100), ramp(100)}, [&] { ++done; });
  EXPECT_EQ(done, 1);
  node->play();
  cycles(3);
  EXPECT_TRUE(withoutSilence(tape->channel(0)).empty());
}

// Speed and rate conversion: duration shrinks by the rate, pitch stays, and the clock and the
// completion agree with what the device received.
struct RateCase {
  double nodeRate;
  float speed;
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.nodeRate << " Hz at speed " << c.speed; }

// "Hz24000_speed1_5"
std::string rateCaseName(const ::testing::TestParamInfo<RateCase>& info) {
  std::string speed = std::to_string(info.param.speed);
  speed.erase(speed.find_last_not_of('0') + 1);
  if (speed.back() == '.') speed.pop_back();
  std::replace(speed.begin(), speed.end(), '.', '_');
  return "Hz" + std::to_string(static_cast<int>(info.param.nodeRate)) + "_speed" + speed;
}

class RateTest : public EngineFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateTest, DurationFollowsTheRateWithinOnePercentAndPitchStays) {
  const auto [rate, speed] = GetParam();
  connect(rate);
  pitch->setRate(speed);
  engine.start();
  const std::size_t n = static_cast<std::size_t>(rate * 6);  // 6 s of a 440 Hz tone
  std::optional<double> doneAt;
  std::uint64_t framesAtDone = 0;
  node->scheduleBuffer({AudioFormat::mono(rate), sine(440, rate, n)}, [&] {
    doneAt = static_cast<double>(vt.nowNanos()) / 1e9;
    framesAtDone = tape->frameCount();
  });
  const double t0 = static_cast<double>(vt.nowNanos()) / 1e9;
  node->play();
  const double expected = 6.0 / speed;
  // Halfway, the clock says how much of the input has been heard.
  vt.advance(expected / 2);
  EXPECT_NEAR(static_cast<double>(heard()) / rate, 3.0, 0.03);
  while (!doneAt && static_cast<double>(vt.nowNanos()) / 1e9 - t0 < 3 * expected) cycles(1);
  ASSERT_TRUE(doneAt.has_value());
  EXPECT_NEAR(*doneAt - t0, expected, expected * 0.01);
  // The device had received the whole (stretched) tone when the completion ran.
  const auto left = tape->channel(0);
  std::size_t lastSound = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (std::fabs(left[i]) > 0.01f) lastSound = i;
  }
  EXPECT_LE(lastSound, framesAtDone);
  EXPECT_NEAR(static_cast<double>(lastSound) / kOut, expected, expected * 0.01);
  EXPECT_NEAR(pitchOf(left, static_cast<std::size_t>(kOut * 0.5), static_cast<std::size_t>(kOut * (expected - 0.5)), kOut),
              440.0, 440.0 * 0.02);
}

INSTANTIATE_TEST_SUITE_P(Speeds, RateTest,
                         ::testing::Values(RateCase{44100, 1.0f}, RateCase{44100, 1.5f}, RateCase{24000, 1.0f},
                                           RateCase{24000, 1.5f}, RateCase{22050, 0.75f}, RateCase{24000, 2.0f}),
                         rateCaseName);

TEST_F(EngineFixture, ChangingTheRateMidwayKeepsThePositionAndTheTotalTime) {
  connect(24000);
  engine.start();
  std::optional<double> doneAt;
  const double t0 = static_cast<double>(vt.nowNanos()) / 1e9;
  node->scheduleBuffer({AudioFormat::mono(24000), sine(300, 24000, 24000 * 8)},
                       [&] { doneAt = static_cast<double>(vt.nowNanos()) / 1e9 - t0; });
  node->play();
  vt.advance(2.0);  // 2 s heard at 1.0
  const double before = static_cast<double>(heard()) / 24000;
  EXPECT_NEAR(before, 2.0, 0.02);
  pitch->setRate(2.0f);
  cycles(1);
  // No jump: the position carries on from where it was.
  EXPECT_NEAR(static_cast<double>(heard()) / 24000, before + 0.02, 0.02);
  vt.advance(2.0);  // 4 s more of input at 2.0
  EXPECT_NEAR(static_cast<double>(heard()) / 24000, 6.0, 0.06);
  vt.advance(1.2);
  ASSERT_TRUE(doneAt.has_value());
  EXPECT_NEAR(*doneAt, 2.0 + 6.0 / 2.0, 5.0 * 0.01);
}

TEST_F(EngineFixture, TheMixerSumsThePathsAndScalesByVolume) {
  connect(kOut);
  auto cue = std::make_shared<PlayerNode>();
  engine.connect(cue, nullptr, AudioFormat::mono(kOut));
  engine.start();
  node->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(3 * kCycle, 0.25f)});
  cue->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(kCycle, 0.5f)});
  node->play();
  cue->play();
  cycles(1);
  engine.mainMixer().setOutputVolume(0.5f);
  cycles(1);
  engine.mainMixer().setOutputVolume(0.0f);
  cycles(1);
  const auto left = tape->channel(0);
  ASSERT_EQ(left.size(), 3 * kCycle);
  EXPECT_FLOAT_EQ(left[0], 0.75f);
  EXPECT_FLOAT_EQ(left[kCycle - 1], 0.75f);
  EXPECT_FLOAT_EQ(left[kCycle], 0.125f);
  EXPECT_FLOAT_EQ(left[3 * kCycle - 1], 0.0f);
  engine.mainMixer().setOutputVolume(7.0f);
  EXPECT_EQ(engine.mainMixer().outputVolume(), 1.0f);
}

}  // namespace
}  // namespace orvak::audio

namespace orvak::audio {
namespace {

using test::FailingDevice;

TEST(AudioEngineFailure, ADeviceFailureStopsTheEngineReportsItAndCompletesPendingBuffers) {
  dispatch::VirtualTime vt;
  AudioEngine engine(std::make_unique<FailingDevice>(3));
  std::vector<std::string> failures;
  engine.onFailure = [&](const std::string& e) { failures.push_back(e); };
  auto node = std::make_shared<PlayerNode>();
  engine.connect(node, nullptr, AudioFormat::mono(kOut));
  EXPECT_THROW(engine.connect(node, nullptr, AudioFormat{kOut, 2}), std::invalid_argument);
  EXPECT_THROW(engine.connect(node, nullptr, AudioFormat::mono(0)), std::invalid_argument);
  engine.connect(node, nullptr, AudioFormat::mono(kOut));
  engine.start();
  int done = 0;
  node->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(44100, 0.1f)}, [&] { ++done; });
  node->play();
  vt.advance(0.1);
  EXPECT_FALSE(engine.isRunning());
  EXPECT_EQ(failures, std::vector<std::string>{"device vanished"});
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(node->isPlaying());
}

// A paced device whose writes after the first `good` block until released: a frozen sound server.
class FrozenDevice final : public platform::AudioDevice {
 public:
  explicit FrozenDevice(int good) : good_(good) {}
  std::string name() const override { return "frozen"; }
  void open(const platform::AudioFormat&) override {}
  void close() override {}
  void write(std::span<const float>) override {
    std::unique_lock lock(mutex_);
    if (good_-- > 0) return;
    blocked_ = true;
    cv_.wait(lock, [&] { return released_; });
    blocked_ = false;
  }
  std::uint64_t framesPlayed() const override { return 0; }
  double latencySeconds() const override { return 0; }
  bool paced() const override { return true; }

  bool blocked() {
    std::lock_guard lock(mutex_);
    return blocked_;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int good_;
  bool blocked_ = false;
  bool released_ = false;
};

TEST(AudioEngineFailure, AWriteThatNeverReturnsEndsTheRunAndStopDoesNotWaitForIt) {
  auto owned = std::make_unique<FrozenDevice>(3);
  FrozenDevice& device = *owned;
  AudioEngine engine(std::move(owned), 0.05);
  std::mutex mutex;
  std::condition_variable failed;
  std::vector<std::string> failures;
  engine.onFailure = [&](const std::string& e) {
    std::lock_guard lock(mutex);
    failures.push_back(e);
    failed.notify_all();
  };
  auto node = std::make_shared<PlayerNode>();
  engine.connect(node, nullptr, AudioFormat::mono(kOut));
  std::atomic<int> done{0};
  engine.start();
  node->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(44100, 0.1f)}, [&] { ++done; });
  node->play();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(failed.wait_for(lock, std::chrono::seconds(30), [&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<std::string>{"frozen: the device took no sound for 0.05 s (is the sound server frozen?)"});
  }
  EXPECT_EQ(engine.failure(), failures.at(0));
  EXPECT_FALSE(engine.isRunning());
  EXPECT_EQ(done.load(), 1) << "the pending buffer is handed back, so the read ends";

  engine.stop();  // returns while the write still hangs
  EXPECT_TRUE(device.blocked());
  EXPECT_THROW(engine.start(), AudioEngineError) << "not while the device still holds the last write";
  device.release();  // the engine's end waits for that write, now that it returns
}

// A paced device that can freeze (its write blocks until thawed, as a stopped sound server's does)
// or be lost (its write fails) and come back. Every write that returns is counted, so a test can
// wait for the engine to be rendering again.
class UnsteadyDevice final : public platform::AudioDevice {
 public:
  std::string name() const override { return "unsteady"; }
  void open(const platform::AudioFormat&) override {}
  void close() override {}
  void write(std::span<const float> interleaved) override {
    std::unique_lock lock(mutex_);
    if (after_ && (*after_)-- == 0) {
      frozen_ = afterFrozen_;
      lost_ = afterLost_;
      after_.reset();
    }
    if (lost_) {
      cv_.notify_all();
      throw platform::AudioDeviceError("unsteady: the device is gone");
    }
    cv_.wait(lock, [&] { return !frozen_; });
    frames_ += interleaved.size() / 2;
  }
  // The engine asks this once after each write that returned: that is when a write counts.
  std::uint64_t framesPlayed() const override {
    std::lock_guard lock(mutex_);
    ++writes_;
    cv_.notify_all();
    return frames_;
  }
  double latencySeconds() const override { return 0; }
  bool paced() const override { return true; }

  void set(bool frozen, bool lost) {
    {
      std::lock_guard lock(mutex_);
      frozen_ = frozen;
      lost_ = lost;
    }
    cv_.notify_all();
  }
  // The same after `writes` more writes: the render thread may be through a sound before the test
  // thread gets round to `set`.
  void setAfter(int writes, bool frozen, bool lost) {
    std::lock_guard lock(mutex_);
    after_ = writes;
    afterFrozen_ = frozen;
    afterLost_ = lost;
  }
  int writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  // Waits (bounded) until `more` writes beyond the ones counted now have returned.
  bool awaitWrites(int more) { return awaitWritesReach(writes() + more); }
  // Waits (bounded) until `target` writes in all have returned: for a write that may return
  // before the test gets round to waiting for it.
  bool awaitWritesReach(int target) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return writes_ >= target; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool frozen_ = false;
  bool lost_ = false;
  std::optional<int> after_;
  bool afterFrozen_ = false;
  bool afterLost_ = false;
  mutable int writes_ = 0;
  std::uint64_t frames_ = 0;
};

// After a run ended by the device (a stall outlasting the deadline, or the device failing), the
// next read starts the engine again without a stop in between, as the graph does: the engine must
// take that start and render, however the run ended.
TEST(AudioEngineFailure, ARunEndedByAStallOrALostDeviceLeavesTheEngineReadyToStartAgain) {
  struct Case {
    const char* name;
    bool frozen, lost;
    const char* failure;
  };
  const Case cases[] = {
      {"stall", true, false, "unsteady: the device took no sound for 0.2 s (is the sound server frozen?)"},
      {"lost", false, true, "unsteady: the device is gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<UnsteadyDevice>();
    UnsteadyDevice& device = *owned;
    AudioEngine engine(std::move(owned), 0.2);
    std::mutex mutex;
    std::condition_variable failed;
    std::vector<std::string> failures;
    engine.onFailure = [&](const std::string& e) {
      std::lock_guard lock(mutex);
      failures.push_back(e);
      failed.notify_all();
    };
    auto node = std::make_shared<PlayerNode>();
    engine.connect(node, nullptr, AudioFormat::mono(kOut));
    for (int run = 1; run <= 3; ++run) {
      SCOPED_TRACE(run);
      ASSERT_NO_THROW(engine.start());
      ASSERT_TRUE(engine.isRunning());
      // Something to play, or the engine would write nothing to stall on. The count is taken
      // before the sound is given: the render thread may be through its three writes before this
      // thread looks again, and no fourth comes.
      const int writesBefore = device.writes();
      device.setAfter(3, c.frozen, c.lost);
      node->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(44100, 0.1f)});
      node->play();
      ASSERT_TRUE(device.awaitWritesReach(writesBefore + 3)) << "renders";
      {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(failed.wait_for(lock, std::chrono::seconds(30), [&] { return failures.size() == std::size_t(run); }));
        EXPECT_EQ(failures.back(), c.failure);
      }
      EXPECT_FALSE(engine.isRunning());
      // The sound server resumes (or the device comes back); the write given up on returns, maybe
      // before this thread waits for it, so the count to reach is taken first.
      const int resumedAt = device.writes() + 1;
      device.set(false, false);
      if (c.frozen) {
        ASSERT_TRUE(device.awaitWritesReach(resumedAt));
      }
    }
    engine.stop();
  }
}

// A paced device that takes every write at once and keeps it, playing it `latency` frames behind;
// it can hold writes back after a number of them, and be lost, so that its next write fails (and
// every one after, until it is opened again).
class KeptDevice final : public platform::AudioDevice {
 public:
  explicit KeptDevice(std::uint64_t latency) : latency_(latency) {}
  std::string name() const override { return "kept"; }
  void open(const platform::AudioFormat&) override {
    std::lock_guard lock(mutex_);
    ++opens_;
    lost_ = false;
    written_ = 0;
  }
  void close() override {}
  void write(std::span<const float> interleaved) override {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return credit_ != 0; });
    if (credit_ > 0) --credit_;
    if (goodWrites_ >= 0 && goodWrites_-- == 0) lost_ = true;
    if (lost_) throw platform::AudioDeviceError("kept: the sound server went away");
    for (std::size_t i = 0; i < interleaved.size(); i += 2) left_.push_back(interleaved[i]);
    written_ += interleaved.size() / 2;
  }
  std::uint64_t framesPlayed() const override {
    std::lock_guard lock(mutex_);
    return written_ > latency_ ? written_ - latency_ : 0;
  }
  double latencySeconds() const override { return static_cast<double>(latency_) / kOut; }
  bool paced() const override { return true; }

  std::vector<float> left() const {
    std::lock_guard lock(mutex_);
    return left_;
  }
  int opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
  }
  void lose() {
    std::lock_guard lock(mutex_);
    lost_ = true;
  }
  // Takes `writes` more writes, then holds the next until `flow`.
  void holdAfter(int writes) {
    std::lock_guard lock(mutex_);
    credit_ = writes;
  }
  void flow() {
    {
      std::lock_guard lock(mutex_);
      credit_ = -1;
    }
    taken_.notify_all();
  }
  bool holding() const {
    std::lock_guard lock(mutex_);
    return credit_ == 0;
  }
  // Lost after `writes` more writes.
  void loseAfter(int writes) {
    std::lock_guard lock(mutex_);
    goodWrites_ = writes;
  }

 private:
  const std::uint64_t latency_;
  mutable std::mutex mutex_;
  std::condition_variable taken_;
  int credit_ = -1;  // writes taken before holding; -1: all
  std::vector<float> left_;
  std::uint64_t written_ = 0;
  int opens_ = 0;
  bool lost_ = false;
  int goodWrites_ = -1;
};

struct QuietFixture : ::testing::Test {
  QuietFixture() {
    auto owned = std::make_unique<KeptDevice>(kLatency);
    device = owned.get();
    engine = std::make_unique<AudioEngine>(std::move(owned));
    engine->connect(node, nullptr, AudioFormat::mono(kOut));
    engine->start();
  }
  ~QuietFixture() override {
    device->flow();
    engine->stop();
  }

  // Schedules `audio` and waits until it has been heard.
  void playWhole(const std::vector<float>& audio) {
    std::atomic<bool> done{false};
    node->scheduleBuffer({AudioFormat::mono(kOut), audio}, [&] { done.store(true); });
    node->play();
    ASSERT_TRUE(test::within30s([&] { return done.load(); }));
  }
  std::int64_t heard() const { return node->playerTime(*node->lastRenderTime())->sampleTime; }

  static constexpr std::uint64_t kLatency = 5 * kCycle;  // 50 ms
  KeptDevice* device = nullptr;
  std::unique_ptr<AudioEngine> engine;
  std::shared_ptr<PlayerNode> node = std::make_shared<PlayerNode>();
};

// With nothing to hear the engine writes nothing, so the device holds no silence ahead of the next
// sound: the first sample of a read is the next thing the device gets, not 50 ms behind it.
TEST_F(QuietFixture, AfterASilenceTheFirstSoundIsTheNextThingTheDeviceIsGiven) {
  ASSERT_TRUE(test::within30s([&] { return engine->resting(); }));
  EXPECT_TRUE(device->left().empty()) << "silence written before anything played";

  const auto first = sine(440, kOut, 10 * kCycle + 17);
  playWhole(first);
  ASSERT_TRUE(test::within30s([&] { return engine->resting(); }));
  auto left = device->left();
  ASSERT_GE(left.size(), first.size());
  EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + static_cast<long>(first.size())), first);
  // It went to sleep only once the device had played the sound out, and after no more silence
  // than that took.
  EXPECT_GE(heard(), static_cast<std::int64_t>(first.size()));
  EXPECT_LE(left.size(), first.size() + 2 * kLatency + 2 * kCycle);

  const auto restedAt = left.size();
  const auto second = sine(660, kOut, 3 * kCycle);
  playWhole(second);
  left = device->left();
  ASSERT_GE(left.size(), restedAt + second.size());
  EXPECT_EQ(std::vector<float>(left.begin() + static_cast<long>(restedAt),
                               left.begin() + static_cast<long>(restedAt + second.size())),
            second);
}

// A pause lets the engine sleep once what was written has played: the clock then stands where the
// listener stopped hearing, and the resumed read loses and repeats nothing.
TEST_F(QuietFixture, APausedReadSleepsWhereItWasHeardAndResumesWhole) {
  const auto audio = ramp(40 * kCycle);
  std::atomic<bool> done{false};
  device->holdAfter(8);
  node->scheduleBuffer({AudioFormat::mono(kOut), audio}, [&] { done.store(true); });
  node->play();
  ASSERT_TRUE(test::within30s([&] { return device->holding(); }));
  node->pause();
  device->flow();
  ASSERT_TRUE(test::within30s([&] { return engine->resting(); }));
  const auto soundWritten = withoutSilence(device->left()).size();
  EXPECT_EQ(heard(), static_cast<std::int64_t>(soundWritten));
  EXPECT_FALSE(done.load());
  node->play();
  ASSERT_TRUE(test::within30s([&] { return done.load(); }));
  EXPECT_EQ(withoutSilence(device->left()), audio);
}

// The sound server can go while the engine sleeps, and nothing tells it: the read that wakes it
// must still be heard, on the device opened again. A failure while sounding still ends the run.
TEST_F(QuietFixture, ADeviceLostWhileAsleepIsOpenedAgainForTheNextSound) {
  std::atomic<int> failures{0};
  engine->onFailure = [&](const std::string&) { ++failures; };
  playWhole(sine(440, kOut, 4 * kCycle));
  ASSERT_TRUE(test::within30s([&] { return engine->resting(); }));
  const auto restedAt = device->left().size();
  device->lose();
  // Heard means played on the device opened again: its frames count on from the engine's.
  const auto audio = sine(660, kOut, 4 * kCycle);
  playWhole(audio);
  EXPECT_TRUE(engine->isRunning());
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(device->opens(), 2);
  const auto left = device->left();
  ASSERT_GE(left.size(), restedAt + audio.size());
  EXPECT_EQ(std::vector<float>(left.begin() + static_cast<long>(restedAt),
                               left.begin() + static_cast<long>(restedAt + audio.size())),
            audio);

  ASSERT_TRUE(test::within30s([&] { return engine->resting(); }));
  device->loseAfter(5);
  node->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(44100, 0.1f)});
  node->play();
  ASSERT_TRUE(test::within30s([&] { return failures.load() == 1; }));
  EXPECT_FALSE(engine->isRunning());
  EXPECT_EQ(engine->failure(), "kept: the sound server went away");
  EXPECT_EQ(device->opens(), 2) << "only a write after a sleep opens the device again";
}

// The watchdog guards a write that hangs, so while the engine sleeps between sounds it sleeps too,
// with no deadline, rather than wake a few times a second for nothing. It must still wake with the
// render loop: a sound server that freezes on the first write after a rest ends the run.
TEST(AudioEngineRest, TheWatchdogSleepsWhileNothingIsWrittenAndCatchesAWriteThatHangsAfterARest) {
  auto owned = std::make_unique<KeptDevice>(2 * kCycle);
  KeptDevice& device = *owned;
  AudioEngine engine(std::move(owned), 0.1);
  std::atomic<int> failures{0};
  engine.onFailure = [&](const std::string&) { ++failures; };
  auto node = std::make_shared<PlayerNode>();
  engine.connect(node, nullptr, AudioFormat::mono(kOut));
  engine.start();
  // Nothing to play from the start: both sleep.
  ASSERT_TRUE(test::within30s([&] { return engine.resting() && engine.watchdogAsleep(); }));

  // After a sound it goes back to sleep with the loop. (That it woke for the sound shows only when a
  // write hangs, below: a loop back at rest before the watchdog ran leaves it nothing to watch.)
  std::atomic<bool> done{false};
  node->scheduleBuffer({AudioFormat::mono(kOut), sine(440, kOut, 6 * kCycle)}, [&] { done.store(true); });
  node->play();
  ASSERT_TRUE(test::within30s([&] { return done.load(); }));
  ASSERT_TRUE(test::within30s([&] { return engine.resting() && engine.watchdogAsleep(); }));

  device.holdAfter(2);
  node->scheduleBuffer({AudioFormat::mono(kOut), std::vector<float>(44100, 0.1f)});
  node->play();
  ASSERT_TRUE(test::within30s([&] { return failures.load() == 1; }));
  EXPECT_EQ(engine.failure(), "kept: the device took no sound for 0.1 s (is the sound server frozen?)");
  EXPECT_FALSE(engine.isRunning());
  device.flow();
  engine.stop();
}

}  // namespace
}  // namespace orvak::audio
