#include "core/base/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace d = orvak::dispatch;

namespace {

struct Recorder {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(e));
  }
};

}  // namespace

TEST(VirtualTimeTest, RunsDueWorkInOrderOfTimeThenSubmission) {
  d::VirtualTime vt;
  auto a = d::makeQueue("orvak.a");
  auto b = d::makeQueue("orvak.b");
  Recorder r;
  a->asyncAfter(0.5, [&] { r.add("a@0.5"); });
  b->asyncAfter(0.2, [&] { r.add("b@0.2"); });
  a->async([&] { r.add("a@0"); });
  b->asyncAfter(0.5, [&] { r.add("b@0.5"); });
  d::main().asyncAfter(1.0, [&] { r.add("main@1"); });

  EXPECT_TRUE(r.events.empty()) << "nothing runs before the test drives the clock";
  vt.drain();
  EXPECT_EQ(r.events, (std::vector<std::string>{"a@0"}));
  vt.advance(0.5);
  EXPECT_EQ(r.events, (std::vector<std::string>{"a@0", "b@0.2", "a@0.5", "b@0.5"}));
  vt.advance(0.49);
  EXPECT_EQ(r.events.size(), 4u);
  vt.advance(0.01);
  EXPECT_EQ(r.events.back(), "main@1");
}

TEST(VirtualTimeTest, ClocksFollowVirtualTimeAndWorkSeesItsDueTime) {
  d::VirtualTime vt;
  const auto t0 = d::monotonicNanos();
  const auto w0 = d::wallMillis();
  std::uint64_t seenAt = 0;
  auto q = d::makeQueue("orvak.t");
  q->asyncAfter(0.25, [&] { seenAt = d::monotonicNanos(); });
  vt.advance(2.0);
  EXPECT_EQ(seenAt - t0, 250'000'000u);
  EXPECT_EQ(d::monotonicNanos() - t0, 2'000'000'000u);
  EXPECT_EQ(d::wallMillis() - w0, 2000);
}

TEST(VirtualTimeTest, CancelledWorkNeverRuns) {
  d::VirtualTime vt;
  auto q = d::makeQueue("orvak.c");
  bool ran = false;
  auto item = q->asyncAfter(1.0, [&] { ran = true; });
  vt.advance(0.5);
  item.cancel();
  EXPECT_TRUE(item.isCancelled());
  vt.advance(5);
  EXPECT_FALSE(ran);
  EXPECT_EQ(vt.pending(), 0u);

  // Cancelling after the work ran changes nothing.
  int count = 0;
  auto done = q->asyncAfter(0.1, [&] { ++count; });
  vt.advance(0.1);
  done.cancel();
  EXPECT_FALSE(done.isCancelled());
  EXPECT_EQ(count, 1);
}

TEST(VirtualTimeTest, RepeatingTimerFiresEachIntervalUntilCancelled) {
  d::VirtualTime vt;
  auto q = d::makeQueue("orvak.timer");
  int fired = 0;
  d::RepeatingTimer timer(*q, 0.25, [&] { ++fired; });
  vt.advance(1.0);
  EXPECT_EQ(fired, 4);
  timer.cancel();
  vt.advance(1.0);
  EXPECT_EQ(fired, 4);
  {
    d::RepeatingTimer scoped(*q, 0.1, [&] { ++fired; });
    vt.advance(0.3);
  }
  vt.advance(1.0);
  EXPECT_EQ(fired, 7) << "a destroyed timer stops";
}

TEST(VirtualTimeTest, SyncRunsInlineAndRefusesItsOwnQueue) {
  d::VirtualTime vt;
  auto q = d::makeQueue("orvak.s");
  EXPECT_EQ(q->syncValue([&] { return q->isCurrent() ? 7 : 0; }), 7);
  EXPECT_FALSE(q->isCurrent());
  bool threw = false;
  q->async([&] {
    try {
      q->sync([] {});
    } catch (const d::DeadlockError&) {
      threw = true;
    }
  });
  vt.drain();
  EXPECT_TRUE(threw);
}

TEST(RealQueueTest, SerialQueueKeepsOrderAndSyncWaits) {
  auto q = d::makeQueue("orvak.real");
  std::vector<int> seen;
  for (int i = 0; i < 200; ++i) q->async([&seen, i] { seen.push_back(i); });
  q->sync([] {});
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_THROW(q->syncValue([&] {
    q->sync([] {});
    return 0;
  }),
               d::DeadlockError);
}

TEST(RealQueueTest, AsyncAfterFiresAndCancelledItemDoesNot) {
  auto q = d::makeQueue("orvak.after");
  std::atomic<int> fired{0};
  auto cancelled = q->asyncAfter(0.02, [&] { fired += 100; });
  cancelled.cancel();
  q->asyncAfter(0.01, [&] { fired += 1; });
  const bool ok = d::mainloop::runUntil([&] { return fired.load() >= 1; }, 5.0);
  ASSERT_TRUE(ok);
  // The cancelled one was due 10 ms after the other; give it a fair chance to misbehave.
  q->asyncAfter(0.05, [] {});
  d::mainloop::runUntil([&] { return false; }, 0.06);
  EXPECT_EQ(fired.load(), 1);
}

TEST(RealQueueTest, MainLoopRunsPostedWorkOnThePumpingThread) {
  std::atomic<bool> onMain{false};
  std::thread other([&] { d::main().async([&] { onMain = d::main().isCurrent(); }); });
  other.join();
  EXPECT_TRUE(d::mainloop::runUntil([&] { return onMain.load(); }, 5.0));
}

TEST(RealQueueTest, GlobalPoolRunsWorkConcurrently) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 4; ++i) {
    d::global().async([&] {
      const int now = ++inside;
      int prev = maxInside.load();
      while (now > prev && !maxInside.compare_exchange_weak(prev, now)) {
      }
      // Wait (bounded) for a sibling to arrive, proving the pool is not serial.
      const auto until = d::monotonicNanos() + 2'000'000'000ULL;
      while (maxInside.load() < 2 && d::monotonicNanos() < until) std::this_thread::yield();
      --inside;
      ++done;
    });
  }
  ASSERT_TRUE(d::mainloop::runUntil([&] { return done.load() == 4; }, 10.0));
  EXPECT_GE(maxInside.load(), 2);
}

TEST(VirtualTimeTest, SyncPassesTheTaskExceptionToTheCaller) {
  // Real-mode sync hands the task's exception back; inline sync must not swallow it instead.
  d::VirtualTime vt;
  auto q = d::makeQueue("orvak.throws");
  EXPECT_THROW(q->sync([] { throw std::runtime_error("refused"); }), std::runtime_error);
}

TEST(VirtualTimeTest, FarDelaysAfterALongRunDoNotWrapAround) {
  d::VirtualTime vt;
  auto q = d::makeQueue("orvak.far");
  vt.advance(1e10);
  bool ran = false;
  q->asyncAfter(1e10, [&] { ran = true; });
  vt.advance(1.0);
  EXPECT_FALSE(ran) << "a delay past the end of the clock must stay in the future";
  EXPECT_EQ(vt.pending(), 1u);
}

TEST(RealQueueTest, QueueLastHeldByATimerDoesNotStallOtherTimers) {
  // The caller drops the queue before its delayed task fires, so the timer holds the last
  // reference; the task itself schedules more delayed work.
  auto q = d::makeQueue("orvak.dropped");
  auto other = d::makeQueue("orvak.other");
  std::atomic<bool> done{false};
  q->asyncAfter(0.001, [&] {
    d::blockFor(0.05);  // slow work, so the queue's release overlaps it
    other->asyncAfter(0.001, [&] { done = true; });
  });
  q.reset();
  EXPECT_TRUE(d::mainloop::runUntil([&] { return done.load(); }, 5.0));
}

TEST(RealQueueTest, WorkQueuedBehindTheTaskThatDropsTheQueueStillRunsSafely) {
  auto q = d::makeQueue("orvak.selfdrop");
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  std::atomic<bool> done{false};
  q->async([opened] { opened.wait(); });
  q->async([keep = q]() mutable { keep.reset(); });  // the last holder lets go inside a task
  q->async([] { throw std::runtime_error("late failure"); });
  q->async([&] { done = true; });
  q.reset();
  testing::internal::CaptureStderr();
  gate.set_value();
  const bool ok = d::mainloop::runUntil([&] { return done.load(); }, 5.0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ok);
  EXPECT_NE(err.find("orvak.selfdrop: late failure"), std::string::npos) << err;
}

// Waits far beyond what a signed nanosecond count holds saturate: they never become a deadline in
// the past (which ended a wait, or a read, at once).
TEST(RealQueueTest, FarTimeOutsSaturateInsteadOfEndingAtOnce) {
  for (double far : {1e10, 1e12, 1e300, std::numeric_limits<double>::infinity()}) {
    auto q = d::makeQueue("orvak.far");
    std::atomic<bool> fired{false};
    q->asyncAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(d::mainloop::runUntil([&] { return fired.load(); }, far)) << far;
    // A timer due that far away never fires now, and the timer thread still serves the next one.
    std::atomic<bool> farFired{false};
    auto never = q->asyncAfter(far, [&] { farFired = true; });
    std::atomic<bool> next{false};
    q->asyncAfter(0.01, [&] { next = true; });
    EXPECT_TRUE(d::mainloop::runUntil([&] { return next.load(); }, 5.0)) << far;
    EXPECT_FALSE(farFired.load()) << far;
    never.cancel();
  }
}

// A read's queue is held by nothing but the time-out it cancelled: the queue goes, and its worker
// thread with it, now rather than when the time-out would have fired (an hour later here), and so
// do the cancelled work's captures. Work still due keeps its queue, as before.
TEST(RealQueueTest, CancelledDelayedWorkLetsItsQueueAndCapturesGo) {
  auto q = d::makeQueue("orvak.cancelled");
  std::weak_ptr<d::Queue> weakQueue = q;
  auto captured = std::make_shared<int>(7);
  std::weak_ptr<int> weakCaptured = captured;
  std::atomic<bool> ran{false};
  auto item = q->asyncAfter(3600, [captured, &ran] { ran = true; });
  // A task on the worker first, so that the queue has a thread to end.
  q->sync([] {});
  captured.reset();
  q.reset();
  EXPECT_FALSE(weakQueue.expired()) << "pending delayed work holds its queue";
  item.cancel();
  EXPECT_TRUE(d::mainloop::runUntil([&] { return weakQueue.expired() && weakCaptured.expired(); }, 5.0));
  EXPECT_FALSE(ran.load());
  item.cancel();  // a second cancel finds nothing to take out
  EXPECT_TRUE(item.isCancelled());

  auto kept = d::makeQueue("orvak.kept");
  std::weak_ptr<d::Queue> weakKept = kept;
  std::atomic<bool> fired{false};
  kept->asyncAfter(0.01, [&] { fired = true; });
  kept.reset();
  EXPECT_TRUE(d::mainloop::runUntil([&] { return fired.load(); }, 5.0)) << "the queue lived until its work ran";
  EXPECT_TRUE(d::mainloop::runUntil([&] { return weakKept.expired(); }, 5.0));
}

TEST(VirtualTimeTest, CancelledWorkLetsItsQueueAndCapturesGoAtOnce) {
  d::VirtualTime vt;
  auto q = d::makeQueue("orvak.cancelled");
  std::weak_ptr<d::Queue> weakQueue = q;
  auto captured = std::make_shared<int>(7);
  std::weak_ptr<int> weakCaptured = captured;
  auto item = q->asyncAfter(60, [captured] {});
  auto other = q->asyncAfter(30, [] {});
  captured.reset();
  q.reset();
  EXPECT_EQ(vt.pending(), 2u);
  item.cancel();
  EXPECT_EQ(vt.pending(), 1u);
  EXPECT_TRUE(weakCaptured.expired());
  EXPECT_FALSE(weakQueue.expired()) << "the other work still holds the queue";
  other.cancel();
  EXPECT_TRUE(weakQueue.expired());
  EXPECT_EQ(vt.pending(), 0u);
}

TEST(VirtualTimeTest, AnItemCancelledAfterItsClockWasReplacedTouchesNothingOfTheNewOne) {
  d::WorkItem stale;
  {
    d::VirtualTime first;
    stale = d::makeQueue("orvak.first")->asyncAfter(1, [] {});
  }
  d::VirtualTime second;
  bool ran = false;
  d::makeQueue("orvak.second")->asyncAfter(1, [&] { ran = true; });
  stale.cancel();
  second.advance(1);
  EXPECT_TRUE(ran) << "the same place in the new clock's list is another item's";
}

// A network reply or a timer may post from its own thread just as a test ends its virtual time;
// the sanitizer builds catch the executor freed under such a post.
TEST(VirtualTimeTest, AnotherThreadPostingWhileVirtualTimeEndsIsSafe) {
  auto q = d::makeQueue("orvak.poster");
  std::atomic<bool> stop{false};
  std::atomic<int> posted{0};
  std::thread poster([&] {
    while (!stop.load()) {
      q->async([] {});
      q->asyncAfter(0.5, [] {}).cancel();
      (void)d::monotonicNanos();
      posted.fetch_add(1);
    }
  });
  for (int round = 0; round < 200; ++round) {
    d::VirtualTime vt;
    const int before = posted.load();
    while (posted.load() == before) std::this_thread::yield();
    vt.drain();
  }
  stop = true;
  poster.join();

  std::atomic<bool> ran{false};
  std::thread([&] { q->async([&] { ran = true; }); }).join();
  EXPECT_TRUE(d::mainloop::runUntil([&] { return ran.load(); }, 5.0)) << "with virtual time over, posts run for real";
}

namespace {

// Says where it ended: whether a task of the main queue ran then, and whether a worker did.
struct EndWitness {
  struct Where {
    std::atomic<bool> onMain{false};
    std::atomic<bool> onWorker{false};
    std::atomic<bool> ended{false};  // set last
  };
  explicit EndWitness(std::shared_ptr<Where> where) : where_(std::move(where)) {}
  EndWitness(const EndWitness&) = delete;
  EndWitness& operator=(const EndWitness&) = delete;
  ~EndWitness() {
    where_->onMain = d::main().isCurrent();
    where_->onWorker = d::onWorkerThread();
    where_->ended = true;
  }

 private:
  std::shared_ptr<Where> where_;
};

}  // namespace

TEST(VirtualTimeTest, AnObjectEndingOnMainEndsThereWhoeverLetsGoLast) {
  struct Case {
    const char* lastHolder;
    std::function<void(std::shared_ptr<EndWitness>& held, d::Queue& serial)> letGo;
    bool endsInAMainTask;
  };
  const std::vector<Case> cases{
      {"the owner's own thread", [](auto& held, d::Queue&) { held.reset(); }, false},
      {"a task of the main queue", [](auto& held, d::Queue&) { d::main().async([&held] { held.reset(); }); }, true},
      {"a task of the global queue", [](auto& held, d::Queue&) { d::global().async([&held] { held.reset(); }); },
       true},
      {"a timer of a serial queue", [](auto& held, d::Queue& serial) { serial.asyncAfter(1, [&held] { held.reset(); }); },
       true},
      {"a serial queue's task taken from a weak hold",
       [](auto& held, d::Queue& serial) {
         serial.async([weak = std::weak_ptr<EndWitness>(held), &held] {
           const auto locked = weak.lock();
           held.reset();  // the owner lets go meanwhile
         });
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastHolder);
    d::VirtualTime vt;
    auto serial = d::makeQueue("orvak.holder");
    auto where = std::make_shared<EndWitness::Where>();
    auto held = d::endingOnMain(std::make_unique<EndWitness>(where));
    c.letGo(held, *serial);
    vt.advance(1);
    ASSERT_FALSE(held);
    ASSERT_TRUE(where->ended);
    EXPECT_EQ(where->onMain, c.endsInAMainTask);
    EXPECT_FALSE(where->onWorker);
  }
}

// A worker lets go of a task's captures after the task ran, outside it: the capture that held the
// object last still takes it to the main thread.
TEST(RealQueueTest, AnObjectEndingOnMainLeavesTheWorkerThatLetGoLast) {
  auto where = std::make_shared<EndWitness::Where>();
  std::atomic<bool> ran{false};
  // Moved in: the task is its only holder, whenever the worker gets to it.
  d::global().async([held = d::endingOnMain(std::make_unique<EndWitness>(where)), &ran] { ran = true; });
  ASSERT_TRUE(d::mainloop::runUntil([&] { return ran.load() && where->ended; }, 30.0));
  EXPECT_TRUE(where->onMain);
  EXPECT_FALSE(where->onWorker);
}
