// Programs that do not behave: one whose accessible text is tens of megabytes, answered whole
// whatever range is asked, then an ordinary window read by the same capturer on the same
// accessibility connection: the huge reply may cost its own read, never the reads after it. And a
// program that stops answering: the read says it is slow, and reads it once it answers again.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/capture_budget.h"
#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/proc_apps.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/program_in_front.h"
#include "tests/support/machine_pace.h"

namespace orvak {
namespace {

using test::ChildProcess;
using test::pollUntil;

// Waits (bounded) until the program's window is on the accessibility bus.
void awaitWindow(atspi::AtspiDesktop& desktop, pid_t pid) {
  ASSERT_TRUE(pollUntil(20, [&] {
    auto windows = desktop.application(pid).attribute(ax::attr::windows);
    return windows.ok() && !windows.value.as<ax::ElementList>()->empty();
  }));
}

platform::RunningApplication named(pid_t pid, std::string name) {
  platform::RunningApplication app;
  app.pid = pid;
  app.name = std::move(name);
  return app;
}

CaptureOutcome captureOnce(Capturer& capturer) {
  std::optional<CaptureOutcome> outcome;
  capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  EXPECT_TRUE(dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) << "the capture never ended";
  if (!outcome) return CaptureError::noFrontApp();
  return std::move(*outcome);
}

std::string describe(const CaptureOutcome& o) {
  if (const auto* c = std::get_if<Capture>(&o)) return "captured: " + c->clean.text.substr(0, 200);
  return std::get<CaptureError>(o).description();
}

// A capturer on an accessibility connection of its own, reading the program `front` says is in
// front. Each case makes its own and lets it go before its programs end: a connection still
// taking a huge reply would slow the bus for the next case.
struct Reader {
  std::shared_ptr<atspi::AtspiDesktop> desktop;
  std::shared_ptr<test::ProgramInFront> front;
  std::shared_ptr<Capturer> capturer;
};

// Connects once the windows of the programs `shown` are on the bus, `pid`'s program (`name`) in
// front.
Reader connect(std::initializer_list<pid_t> shown, pid_t pid, const std::string& name) {
  Reader r;
  r.desktop = std::make_shared<atspi::AtspiDesktop>();
  for (const pid_t p : shown) awaitWindow(*r.desktop, p);
  r.front = std::make_shared<test::ProgramInFront>(named(pid, name));
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  r.capturer = Capturer::make(r.desktop, r.front, std::make_shared<sim::SimEvents>(sim));
  return r;
}

// Replies over the bound end the connection as they arrive and the next request opens another;
// replies under it that nobody waits for any more are read and dropped before the next read.
TEST(HostilePeer, AHugeTextCostsOnlyItsOwnReadAndTheNextWindowReadsAtOnce) {
  struct Case {
    const char* megabytes;
    const char* paragraphs;
  };
  for (const Case c : {Case{"50", "4"}, Case{"12", "8"}}) {
    SCOPED_TRACE(std::string(c.paragraphs) + " paragraphs of " + c.megabytes + " MB");
    ChildProcess hostile({ORVAK_HOSTILE_FIXTURE, c.megabytes, c.paragraphs});
    ASSERT_EQ(hostile.readLine(60), "ready");
    ChildProcess ordinary({ORVAK_FIXTURE_WINDOW});
    ASSERT_EQ(ordinary.readLine(20), "ready");
    const Reader reader = connect({hostile.pid(), ordinary.pid()}, hostile.pid(), "Hostile");

    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      reader.front->bringToFront(named(hostile.pid(), "Hostile"));
      const auto huge = captureOnce(*reader.capturer);
      if (const auto* capture = std::get_if<Capture>(&huge)) {
        // What is taken of it is bounded, whatever the program sends.
        EXPECT_LE(capture->rawChars, std::int64_t{4} << 20);
      }
      hostile.send("asked");
      const auto asked = hostile.readLine(60);
      ASSERT_TRUE(asked && asked->starts_with("asked: ")) << "the hostile program stopped answering";
      EXPECT_NE(*asked, "asked: 0") << "its text was never asked for: the test shows nothing";

      reader.front->bringToFront(named(ordinary.pid(), "Orvak Fixture"));
      const auto next = captureOnce(*reader.capturer);
      const auto* capture = std::get_if<Capture>(&next);
      ASSERT_TRUE(capture) << describe(next);
      EXPECT_NE(capture->clean.text.find("The first lamp was lit in 1820."), std::string::npos) << describe(next);
    }
  }
}

// A read of what the walk could not take whole says the page was cut, whichever limit cut it: a
// paragraph of 50 MB answering only the ranges asked (cut at what a read can use), and a program
// answering each question in 300 ms (cut by time). Where nothing at all was read, the program is
// slow to answer; never a page that seems whole, never "Nothing readable".
TEST(HostilePeer, APageCutByAnyLimitSaysItWasCut) {
  struct Case {
    const char* what;
    const char* megabytes;
    const char* paragraphs;
    const char* manner;
  };
  for (const Case c : {Case{"50 MB answering the ranges asked", "50", "1", "ranges"},
                       Case{"300 ms a question", "0.01", "12", "slow"}}) {
    SCOPED_TRACE(c.what);
    ChildProcess hostile({ORVAK_HOSTILE_FIXTURE, c.megabytes, c.paragraphs, c.manner});
    ASSERT_EQ(hostile.readLine(120), "ready");
    const Reader reader = connect({hostile.pid()}, hostile.pid(), "Hostile");
    const auto outcome = captureOnce(*reader.capturer);
    if (const auto* capture = std::get_if<Capture>(&outcome)) {
      EXPECT_TRUE(capture->cutNote()) << "read as whole, " << capture->nodes << " nodes, " << capture->rawChars
                                      << " characters: " << describe(outcome);
      EXPECT_NE(capture->clean.text.find("The lamp burned all night"), std::string::npos)
          << "the paragraph's own text was not read: " << describe(outcome);
    } else {
      EXPECT_EQ(std::get<CaptureError>(outcome), CaptureError::slowToAnswer("Hostile")) << describe(outcome);
    }
  }
}

// The program is stopped (SIGSTOP), as a debugger, a swapping machine or a busy main loop holds
// it: none of its answers comes within the time-out.
TEST(HostilePeer, AProgramThatStopsAnsweringIsSaidToBeSlowAndIsReadOnceItAnswers) {
  ChildProcess ordinary({ORVAK_FIXTURE_WINDOW});
  ASSERT_EQ(ordinary.readLine(20), "ready");
  const Reader reader = connect({ordinary.pid()}, ordinary.pid(), "Orvak Fixture");

  ordinary.stop();
  const auto stopped = captureOnce(*reader.capturer);
  ordinary.resume();
  const auto* error = std::get_if<CaptureError>(&stopped);
  ASSERT_TRUE(error) << describe(stopped);
  EXPECT_EQ(*error, CaptureError::slowToAnswer("Orvak Fixture"));

  const auto answering = captureOnce(*reader.capturer);
  ASSERT_TRUE(std::holds_alternative<Capture>(answering)) << describe(answering);
  EXPECT_NE(std::get<Capture>(answering).clean.text.find("The first lamp was lit in 1820."), std::string::npos);
}

// A program that answers every call, whatever it is asked, two seconds late: the read's one
// budget from the tap holds every question and every walk, and the user hears it is slow within
// eight seconds of the tap, not after each walk has spent a budget of its own (34.6 s, once 173 s).
TEST(HostilePeer, AProgramAnsweringEveryQuestionLateIsSaidToBeSlowWithinSecondsOfTheTap) {
  ChildProcess late({ORVAK_HOSTILE_FIXTURE, "0.01", "3", "late"});
  ASSERT_EQ(late.readLine(60), "ready");
  const Reader reader = connect({late.pid()}, late.pid(), "Hostile");
  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE(read);  // the second with the limits the first one's slow answers stretched
    const std::uint64_t tap = Clock::now();
    std::optional<CaptureOutcome> outcome;
    reader.capturer->capture(tap, [&](CaptureOutcome o) { outcome = std::move(o); });
    ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 120)) << "the capture never ended";
    const double took = Clock::ms(tap) / 1000;
    std::printf("read %d: %s %.1f s after the tap\n", read, describe(*outcome).c_str(), took);
    const auto* error = std::get_if<CaptureError>(&*outcome);
    ASSERT_TRUE(error) << describe(*outcome);
    EXPECT_EQ(*error, CaptureError::slowToAnswer("Hostile"));
    // The questions stop where the program had to show text by; what is left is the machine's.
    EXPECT_LT(took, CaptureBudget::kTextWithinSeconds + test::atMachinePace(1)) << took << " s after the tap";
  }
}

}  // namespace
}  // namespace orvak
