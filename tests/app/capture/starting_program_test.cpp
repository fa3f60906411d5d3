#include "app/capture/starting_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
      {"an empty window, just started", CaptureError::showsNoText("Firefox ESR"), young, Kind::stillStarting},
      {"an empty window, long running", CaptureError::showsNoText("Firefox ESR"), old, Kind::showsNoText},
      {"no window, long running", CaptureError::noWindow("Firefox ESR"), old, Kind::noWindow},
      {"an empty window, start unknown", CaptureError::showsNoText("Firefox ESR"), std::nullopt, Kind::showsNoText},
      {"an empty window at the bound", CaptureError::showsNoText("Firefox ESR"), StartingProgram::kStartingSeconds,
       Kind::showsNoText},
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
  const CaptureError empty = CaptureError::showsNoText("Firefox ESR");
  const double young = StartingProgram::kStartingSeconds / 3;
  EXPECT_TRUE(StartingProgram::waitsFor(empty, young, StartingProgram::kWaitSeconds / 2));
  // A look that would come past the wait's end is not taken: the read says it is still starting.
  EXPECT_FALSE(StartingProgram::waitsFor(empty, young, StartingProgram::kWaitSeconds - StartingProgram::kLookDelay / 2));
  EXPECT_FALSE(StartingProgram::waitsFor(empty, young, StartingProgram::kWaitSeconds));
}

}  // namespace
}  // namespace orvak
