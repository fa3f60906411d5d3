#include "app/capture/starting_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using Kind = CaptureError::Kind;

// What a read that found nothing says, by what it found and how long ago the program started: a
// program starting is said to be starting only where it showed what a starting program shows.
TEST(StartingProgram, OnlyAProgramJustStartedThatShowsNothingYetIsSaidToBeStarting) {
  const double young = StartingProgram::kStartingSeconds / 3;
  const double old = StartingProgram::kStartingSeconds * 2;
  const struct {
    const char* name;
    CaptureError found;
    std::optional<double> running;
    Kind said;
  } cases[] = {
      {"no window yet, just started", CaptureError::noWindow("Firefox ESR"), young, Kind::stillStarting},
      {"an empty window, just started", CaptureError::showsAnEmptyWindow("Firefox ESR"), young, Kind::stillStarting},
      {"an empty window, long running", CaptureError::showsAnEmptyWindow("Firefox ESR"), old, Kind::showsNoText},
      {"no window, long running", CaptureError::noWindow("Firefox ESR"), old, Kind::noWindow},
      {"an empty window, start unknown", CaptureError::showsAnEmptyWindow("Firefox ESR"), std::nullopt, Kind::showsNoText},
      {"an empty window at the bound", CaptureError::showsAnEmptyWindow("Firefox ESR"), StartingProgram::kStartingSeconds,
       Kind::showsNoText},
      // A program off the accessibility bus never comes onto it (xterm has no bridge), and a
      // document drawn as a picture is what it is: neither is waited for.
      {"off the bus, just started", CaptureError::showsNoText("XTerm"), young, Kind::showsNoText},
      // What it showed tells of the page, not of the start.
      {"an empty page, just started", CaptureError::nothingReadable("Chromium", false), young, Kind::nothingReadable},
      {"slow to answer, just started", CaptureError::slowToAnswer("Chromium"), young, Kind::slowToAnswer},
      {"never read, just started", CaptureError::neverRead("KeePassXC"), young, Kind::neverRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CaptureError said = StartingProgram::said(c.found, c.running);
    EXPECT_EQ(said.kind, c.said);
    EXPECT_EQ(said.appName, c.found.appName);
    // Looked at again, at once after the tap, exactly where it is said to be starting.
    EXPECT_EQ(StartingProgram::waitsFor(c.found, c.running, 0), c.said == Kind::stillStarting);
  }
}

TEST(StartingProgram, AStartingProgramIsWaitedForOnlyAWhileFromTheTap) {
  const CaptureError empty = CaptureError::showsAnEmptyWindow("Firefox ESR");
  const double young = StartingProgram::kStartingSeconds / 3;
  EXPECT_TRUE(StartingProgram::waitsFor(empty, young, StartingProgram::kWaitSeconds / 2));
  // A look that would come past the wait's end is not taken: the read says it is still starting.
  EXPECT_FALSE(StartingProgram::waitsFor(empty, young, StartingProgram::kWaitSeconds - StartingProgram::kLookDelay / 2));
  EXPECT_FALSE(StartingProgram::waitsFor(empty, young, StartingProgram::kWaitSeconds));
}

// A read of a program started a moment ago whose window shows nothing yet: it looks again until the
// window shows its text, or says the program is still starting once its wait is over; a program
// long running, or one whose start is untold, is said at once to show no text.
TEST(StartingProgram, AReadWaitsForAProgramJustStartedAndThenSaysItIsStarting) {
  using test::Json;
  const auto scene = [](std::optional<double> startedAgo, std::optional<double> textAfter) {
    Json app = {{"name", "Firefox ESR"}, {"bundleId", "org.example.viewer"}};
    if (startedAgo) app["startedSecondsAgo"] = *startedAgo;
    Json s = test::sceneWith(app, Json::array());
    if (textAfter) {
      s["script"] = Json::array({{{"when", {{"seconds", *textAfter}}},
                                  {"do", Json::array({{{"appendChildren", "win"}, {"children", {test::para(test::kRiver)}}}})}}});
    }
    return s;
  };
  const struct {
    const char* name;
    Json scene;
    std::optional<std::string> read;  // else the error
    Kind said;
    double waitedMs;
  } cases[] = {
      {"started 2 s ago, its text shows 3 s after the tap", scene(2, 3), test::kRiver, {}, 3000},
      {"started 2 s ago, its window stays empty", scene(2, std::nullopt), std::nullopt, Kind::stillStarting,
       StartingProgram::kWaitSeconds * 1000},
      {"long running, its window empty", scene(StartingProgram::kStartingSeconds + 60, 3), std::nullopt,
       Kind::showsNoText, 0},
      {"its start untold, its window empty", scene(std::nullopt, 3), std::nullopt, Kind::showsNoText, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::CaptureHarness h(c.scene);
    const std::uint64_t tap = Clock::now();
    const CaptureOutcome out = h.capture();
    EXPECT_NEAR(Clock::ms(tap), c.waitedMs, StartingProgram::kLookDelay * 1000);
    if (c.read) {
      ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
      EXPECT_EQ(std::get<Capture>(out).clean.text, *c.read);
    } else {
      ASSERT_TRUE(std::holds_alternative<CaptureError>(out)) << std::get<Capture>(out).clean.text;
      EXPECT_EQ(std::get<CaptureError>(out).kind, c.said);
    }
  }
}

}  // namespace
}  // namespace orvak
