// The audio graph's ownership, idle stop, rebuilds and clips, in virtual time on the capture
// device.
#include "app/audio/audio_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "platform/sim/capture_audio_device.h"
#include "tests/support/fakes.h"

namespace orvak {
namespace {

using test::UnavailableDevice;

struct GraphFixture : ::testing::Test {
  GraphFixture() {
    graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(tape),
                             [this](const std::string& line) { log.push_back(line); });
  }
  // Reports whether the engine behind the graph is running; the checks below read it after virtual
  // time has advanced.
  bool running() { return graph->engine().isRunning(); }

  // Declared first, so the virtual clock is constructed before the queue and the graph and
  // destroyed after them.
  dispatch::VirtualTime vt;
  std::shared_ptr<dispatch::Queue> queue = dispatch::makeQueue("orvak.player");
  std::shared_ptr<platform::AudioTape> tape = std::make_shared<platform::AudioTape>();
  std::vector<std::string> log;
  std::shared_ptr<AudioGraph> graph;
  // Only the addresses matter: claim and release compare owners by pointer, and the values are
  // never read.
  int playerA = 0, playerB = 0;  // identities only
};

// Claiming the path and letting time pass does not build anything: the tape is never opened until
// an ensure arrives.
TEST_F(GraphFixture, NothingIsBuiltOrStartedBeforeTheFirstEnsure) {
  EXPECT_EQ(graph->sampleRate(), 0);
  EXPECT_FALSE(graph->format().has_value());
  EXPECT_FALSE(running());
  graph->claim(&playerA);
  EXPECT_FALSE(running());
  vt.advance(1);
  EXPECT_EQ(tape->opens(), 0);
}

TEST_F(GraphFixture, EnsureBuildsOnceAndLogsOneLinePerRebuild) {
  // The graph format is mono at the requested rate, while the log line reports the device output
  // format, here 2 channels at 44100 Hz.
  graph->ensure(24000);
  EXPECT_TRUE(running());
  EXPECT_EQ(graph->sampleRate(), 24000);
  EXPECT_EQ(graph->format(), audio::AudioFormat::mono(24000));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(
      log[0],
      "audio engine (re)started @24000 Hz running=true mic=false out=<2 ch, 44100 Hz, Float32, interleaved> in 0 ms");

  vt.advance(0.5);
  // An ensure at the rate already running returns 0.0, neither logs nor reopens the tape.
  EXPECT_EQ(graph->ensure(24000), 0.0);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(tape->opens(), 1);

  // Attaching the mic is only reported by the next rebuild; the change to 44100 Hz is what opens
  // the tape a second time.
  graph->setMicAttached(true);
  graph->ensure(44100);
  EXPECT_EQ(graph->format(), audio::AudioFormat::mono(44100));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].rfind("audio engine (re)started @44100 Hz running=true mic=true out=", 0), 0u) << log[1];
  EXPECT_EQ(tape->opens(), 2);
}

TEST_F(GraphFixture, ReleaseByTheOwnerStopsTheSpeechNodeAndTheEngineAfterTheIdleDelay) {
  graph->claim(&playerA);
  graph->ensure(24000);
  // Sixty seconds of samples at 24000 Hz, so the node is certainly still playing when the owner
  // releases it 0.1 s in.
  graph->node()->scheduleBuffer({*graph->format(), std::vector<float>(24000 * 60, 0.1f)});
  graph->node()->play();
  vt.advance(0.1);
  // The release is at t=0.1 with a 30 s delay: after 29.9 more seconds the engine still runs, and
  // after 30.1 it has stopped.
  graph->release(&playerA, 30, *queue);
  EXPECT_FALSE(graph->node()->isPlaying());
  EXPECT_TRUE(running());  // the cue path and the engine stay until the idle stop
  vt.advance(29.9);
  EXPECT_TRUE(running());
  vt.advance(0.2);
  EXPECT_FALSE(running());
  // The idle stop clears the rate to 0, so the ensure at the same 24000 Hz rebuilds and adds a
  // second log line.
  EXPECT_EQ(graph->sampleRate(), 0);
  // The next ensure at the same rate rebuilds.
  graph->ensure(24000);
  EXPECT_TRUE(running());
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(GraphFixture, OnlyTheCurrentOwnerCanReleaseAndAClaimCancelsAPendingStop) {
  graph->claim(&playerA);
  graph->ensure(24000);
  graph->claim(&playerB);               // the last claimer wins
  // A release from a former owner or from nullptr schedules nothing, so the engine survives 5 s.
  graph->release(&playerA, 1, *queue);  // a former owner: nothing happens
  graph->release(nullptr, 1, *queue);
  vt.advance(5);
  EXPECT_TRUE(running());

  graph->release(&playerB, 1, *queue);
  vt.advance(0.5);
  // Claiming 0.5 s into a 1 s delay cancels the stop that release scheduled.
  graph->claim(&playerA);  // before the delay ran out
  vt.advance(5);
  EXPECT_TRUE(running());

  graph->release(&playerA, 1, *queue);
  // The first release gives up ownership, so the second is ignored and only one 1 s stop remains.
  graph->release(&playerA, 1, *queue);  // no longer the owner the second time
  vt.advance(1.1);
  EXPECT_FALSE(running());
}

TEST_F(GraphFixture, IdleStopDoesNothingWhileSomeoneOwnsThePath) {
  graph->ensure(24000);
  graph->claim(&playerA);
  // Nothing stops even after twice the delay, because an owner still holds the path.
  graph->releaseIfIdle(1, dispatch::main());
  vt.advance(2);
  EXPECT_TRUE(running());
}

TEST_F(GraphFixture, ReleaseIfIdleTwiceLeavesOneStopTimedFromTheSecondCall) {
  graph->ensure(24000);
  graph->releaseIfIdle(1, dispatch::main());
  vt.advance(0.5);
  // The second call replaces the first timer: the stop lands 1.5 s after the first call, so 1.4 s
  // still runs and 1.6 s has stopped.
  graph->releaseIfIdle(1, dispatch::main());
  vt.advance(0.9);  // 1.4 s after the first call
  EXPECT_TRUE(running());
  vt.advance(0.2);
  EXPECT_FALSE(running());
}

TEST_F(GraphFixture, EnsureCancelsAPendingIdleStop) {
  graph->ensure(24000);
  graph->releaseIfIdle(1, dispatch::main());
  vt.advance(0.5);
  EXPECT_EQ(graph->ensure(24000), 0.0);
  vt.advance(5);
  EXPECT_TRUE(running());
}

TEST_F(GraphFixture, QueueClipCompletesOnTheMainQueueOnlyAfterTheClipWasHeard) {
  graph->ensure(24000);
  // 4410 samples take 0.1 s, counted at the 44100 Hz output rather than the 24000 Hz graph rate,
  // and all of them land unchanged on the left channel.
  const std::vector<float> clip(4410, 0.5f);  // 0.1 s
  int done = 0;
  bool onMain = false;
  std::uint64_t framesAtDone = 0;
  graph->queueClip(clip, [&] {
    ++done;
    onMain = dispatch::main().isCurrent();
    framesAtDone = tape->frameCount();
  });
  vt.advance(0.09);
  EXPECT_EQ(done, 0);
  vt.advance(0.03);
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(onMain);
  const auto left = tape->channel(0);
  EXPECT_EQ(std::count(left.begin(), left.end(), 0.5f), 4410);
  // The completion runs only once the tape holds at least the clip's frames, so it follows the
  // write rather than the scheduling.
  EXPECT_GE(framesAtDone, 4410u);
  vt.advance(1);
  EXPECT_EQ(done, 1);
}

TEST_F(GraphFixture, QueueClipThatCannotPlayStillCompletesOnceLaterOnTheMainQueue) {
  int done = 0;
  bool onMain = false;
  auto note = [&] {
    ++done;
    onMain = dispatch::main().isCurrent();
  };
  // Even a clip that cannot play completes through the main queue, never inside queueClip.
  graph->queueClip({0.5f, 0.5f}, note);  // engine not running
  EXPECT_EQ(done, 0);                    // never synchronously
  vt.drain();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(onMain);

  graph->ensure(24000);
  graph->queueClip({}, note);  // empty clip
  EXPECT_EQ(done, 1);
  vt.drain();
  EXPECT_EQ(done, 2);
  vt.advance(1);
  EXPECT_EQ(done, 2);
  // The tape holds only silence, so neither of the two clips was written to the output.
  EXPECT_EQ(tape->channel(0), std::vector<float>(tape->frameCount(), 0.0f));
}

TEST_F(GraphFixture, AClipCutShortByARebuildOrAnIdleStopCompletesExactlyOnce) {
  graph->ensure(24000);
  int done = 0;
  // A 2 s clip; the rebuild 0.2 s in drops it, and three more seconds still count exactly one
  // completion.
  graph->queueClip(std::vector<float>(44100 * 2, 0.2f), [&] { ++done; });
  vt.advance(0.2);
  graph->ensure(44100);  // rebuild at a new rate drops the clip
  vt.advance(3);
  EXPECT_EQ(done, 1);

  graph->queueClip(std::vector<float>(44100 * 2, 0.2f), [&] { ++done; });
  // With a clip pending and no owner, the 0.5 s idle stop halts the engine and the clip completes
  // once.
  graph->releaseIfIdle(0.5, dispatch::main());
  vt.advance(3);
  EXPECT_FALSE(running());
  EXPECT_EQ(done, 2);

  graph->ensure(24000);
  graph->queueClip(std::vector<float>(44100 * 2, 0.2f), [&] { ++done; });
  // forceRebuild clears the rate at once, and the dropped clip still completes exactly once.
  graph->forceRebuild();
  EXPECT_EQ(graph->sampleRate(), 0);
  vt.advance(3);
  EXPECT_EQ(done, 3);
}

TEST_F(GraphFixture, ACueIsMixedOverAClipAndReplacesOnlyTheCueBeforeIt) {
  // playCue refuses when the engine is not running and when the cue is empty.
  EXPECT_FALSE(graph->playCue(std::vector<float>(10, 0.3f)));  // engine not running
  graph->ensure(24000);
  EXPECT_FALSE(graph->playCue({}));
  int clipDone = 0;
  graph->queueClip(std::vector<float>(44100, 0.1f), [&] { ++clipDone; });
  vt.advance(0.05);
  // A 0.25 cue over the 0.1 clip sums to 0.35; it starts 0.05 s in and is cut 0.05 s later, about
  // 2205 samples, inside the 2000 to 4410 bounds checked below.
  EXPECT_TRUE(graph->playCue(std::vector<float>(44100, 0.25f)));
  vt.advance(0.05);
  EXPECT_TRUE(graph->playCue(std::vector<float>(441, 0.3f)));  // the newer cue cuts the older one
  vt.advance(0.5);
  EXPECT_EQ(clipDone, 0);  // the clip plays its whole second
  vt.advance(0.6);
  // The one-second clip started at t=0, so it completes between 0.6 s and 1.2 s.
  EXPECT_EQ(clipDone, 1);
  const auto left = tape->channel(0);
  const auto near = [&](float v) {
    return std::count_if(left.begin(), left.end(), [v](float s) { return std::abs(s - v) < 1e-4f; });
  };
  EXPECT_EQ(near(0.4f), 441);    // the second cue over the clip
  EXPECT_GT(near(0.35f), 2000);  // the first cue over the clip, until the second one replaced it
  EXPECT_LT(near(0.35f), 44100 / 10);
  EXPECT_GT(near(0.1f), 40000);  // the clip alone, before and after the cues
}

// A device that cannot start yields an error line and still a rebuild line showing running=false.
TEST(GraphStartFailure, IsLoggedTheGraphReportsNotRunningAndClipsCompleteAtOnce) {
  dispatch::VirtualTime vt;
  std::vector<std::string> log;
  // An output that vanished.
  auto graph = AudioGraph::make(std::make_unique<UnavailableDevice>("gone", "gone: no such device"),
                                [&](const std::string& l) { log.push_back(l); });
  graph->ensure(24000);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "audio engine start failed: gone: no such device");
  EXPECT_TRUE(std::regex_match(
      log[1], std::regex(R"(audio engine \(re\)started @24000 Hz running=false mic=false out=<.*> in \d+ ms)")))
      << log[1];
  EXPECT_FALSE(graph->engine().isRunning());
  int done = 0;
  graph->queueClip({0.1f}, [&] { ++done; });
  vt.drain();
  EXPECT_EQ(done, 1);
  // Not running, so the same rate is tried again.
  graph->ensure(24000);
  // Because the engine is not running, the same rate is retried, which logs the failure and
  // rebuild lines again.
  EXPECT_EQ(log.size(), 4u);
}

TEST(GraphRate, ANonsenseRateIsTakenAs24000) {
  dispatch::VirtualTime vt;
  auto tape = std::make_shared<platform::AudioTape>();
  auto graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(tape), [](const std::string&) {});
  for (double rate : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    // Rebuilding first makes each ensure apply its rate afresh; 0, negative, NaN and infinity all
    // fall back to 24000 Hz.
    graph->forceRebuild();
    graph->ensure(rate);
    EXPECT_EQ(graph->sampleRate(), 24000) << rate;
  }
}

}  // namespace
}  // namespace orvak
