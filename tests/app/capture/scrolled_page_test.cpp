// A page read last that changes while the user scrolls it (pictures and advertisements filled in
// as they come near the view) costs nothing while the wheel turns: neither a look at its places
// nor a walk. Once the wheel stops it is walked once, and the double tap reads that walk.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using test::Json;

// Chromium in front with a page of these paragraphs; the one named "slot" is filled in as it
// scrolls.
Json pageInFront(const Json::array_t& paragraphs) {
  Json page = test::webArea(Json(paragraphs));
  page["frame"] = {0, 80, 1000, 700};
  return test::sceneWith(test::chromium(), Json::array({page}), {{"activeWindow", "win"}});
}

// The program tells of its changes, and the capture keeps its walks while they are current.
void watchAndKeepWalks(test::CaptureHarness& h) {
  h.desktop->tellChanges(true);
  h.capturer->keepWalk = true;
}

TEST(ScrolledPage, NothingIsAskedWhileTheWheelTurnsAndThePageIsWalkedOnceItStops) {
  test::CaptureHarness h(pageInFront({test::paraAt(test::kRiver, "first", 100), test::paraAt(test::kLake, "second", 160),
                                      test::paraAt("The ferry crosses at dawn.", "slot", 220)}));
  watchAndKeepWalks(h);
  h.capturer->firstTap(0.45);
  h.vt.advance(0.1);
  ASSERT_EQ(h.page().attempts, 0);
  h.vt.advance(5);
  const int walked = h.desktop->walkCount("win");

  // Ten seconds of the wheel, a step every 0.2 s, and the page fills a slot in every second.
  const std::size_t asked = h.desktop->requestCount();
  for (int step = 1; step <= 50; ++step) {
    h.events->scroll({{500, 400}, 1, false});
    h.desktop->scroll("win", -8);
    if (step % 5 == 0) {
      h.desktop->setAttribute("slot", ax::attr::value, ax::Value("Advertisement " + std::to_string(step / 5) + "."));
    }
    h.vt.advance(0.2);
  }
  EXPECT_EQ(h.desktop->requestCount(), asked) << "the page was asked something while it scrolled";

  h.vt.advance(5);
  EXPECT_EQ(h.desktop->walkCount("win"), walked + 1) << "walked once after the wheel stopped";
  h.capturer->firstTap(0.45);
  h.vt.advance(0.1);
  const Capture read = h.page();
  EXPECT_EQ(read.attempts, 0) << "the double tap walked again";
  EXPECT_NE(read.clean.text.find("Advertisement 10."), std::string::npos) << read.clean.text;
}

// Every picture a page fills in as it scrolls is told: once the kept walk is stale, the watch on
// its program is let go while the wheel turns, and held again before the walk made once it stops,
// so what changes from then on is heard.
TEST(ScrolledPage, TheWatchIsLetGoWhileTheWheelTurnsOverAStaleWalkAndHeardAgainBeforeTheNextWalk) {
  test::CaptureHarness h(pageInFront({test::paraAt(test::kRiver, "first", 100), test::paraAt(test::kLake, "second", 160),
                                      test::paraAt("The ferry crosses at dawn.", "slot", 220)}));
  watchAndKeepWalks(h);
  h.capturer->firstTap(0.45);
  h.vt.advance(0.1);
  ASSERT_EQ(h.page().attempts, 0);
  h.vt.advance(5);
  ASSERT_EQ(h.desktop->changeWatchCount(), 1U);

  // The wheel alone, the page unchanged: the kept walk is current and the watch stays.
  h.events->scroll({{500, 400}, 1, false});
  h.desktop->scroll("win", -8);
  h.desktop->moveCaret("first", 3);
  h.vt.advance(0.2);
  EXPECT_EQ(h.desktop->changeWatchCount(), 1U) << "let go of a walk still current";

  const int walked = h.desktop->walkCount("win");
  for (int step = 1; step <= 10; ++step) {
    h.events->scroll({{500, 400}, 1, false});
    h.desktop->scroll("win", -8);
    h.desktop->setAttribute("slot", ax::attr::value, ax::Value("Advertisement " + std::to_string(step) + "."));
    h.vt.advance(0.2);
    EXPECT_EQ(h.desktop->changeWatchCount(), 0U) << "still heard at step " << step;
  }
  // Half a second after the last step the program is heard again, and not yet walked: a picture
  // filled in then is heard, and the walk waits for it.
  h.vt.advance(0.45);
  EXPECT_EQ(h.desktop->changeWatchCount(), 1U) << "not heard again once the wheel stopped";
  EXPECT_EQ(h.desktop->walkCount("win"), walked);
  h.desktop->setAttribute("slot", ax::attr::value, ax::Value("Advertisement 11."));
  h.vt.advance(0.3);
  EXPECT_EQ(h.desktop->walkCount("win"), walked) << "walked while the page still changed";
  h.vt.advance(5);
  EXPECT_EQ(h.desktop->walkCount("win"), walked + 1) << "walked once after the wheel stopped";
  h.capturer->firstTap(0.45);
  h.vt.advance(0.1);
  const Capture read = h.page();
  EXPECT_EQ(read.attempts, 0) << "the double tap walked again";
  EXPECT_NE(read.clean.text.find("Advertisement 11."), std::string::npos) << read.clean.text;

  // Held again, the watch tells of the next change: the double tap reads it, not the walk kept.
  h.desktop->setAttribute("second", ax::attr::value, ax::Value("Meanders migrate downstream."));
  h.capturer->firstTap(0.45);
  h.vt.advance(0.1);
  const Capture after = h.page();
  EXPECT_NE(after.clean.text.find("Meanders migrate"), std::string::npos) << after.clean.text;
}

// A read's own capture of the program followed (the check of what shows after a scroll) holds the
// watch again before it walks, so its walk is kept and not walked again behind it.
TEST(ScrolledPage, AReadsCaptureAfterTheWatchWasLetGoHearsTheProgramBeforeItWalks) {
  test::CaptureHarness h(
      pageInFront({test::paraAt(test::kRiver, "first", 100), test::paraAt("The ferry crosses at dawn.", "slot", 220)}));
  watchAndKeepWalks(h);
  ASSERT_GE(h.page().attempts, 1);
  h.vt.advance(5);
  ASSERT_EQ(h.desktop->changeWatchCount(), 1U);
  h.events->scroll({{500, 400}, 1, false});
  h.desktop->setAttribute("slot", ax::attr::value, ax::Value("Advertisement 1."));
  h.vt.advance(0.1);
  ASSERT_EQ(h.desktop->changeWatchCount(), 0U);

  const Capture check = h.page();
  EXPECT_GE(check.attempts, 1);
  EXPECT_EQ(h.desktop->changeWatchCount(), 1U);
  const int walked = h.desktop->walkCount("win");
  h.vt.advance(5);
  EXPECT_EQ(h.desktop->walkCount("win"), walked) << "the read's walk was not kept";
  h.capturer->firstTap(0.45);
  h.vt.advance(0.1);
  EXPECT_EQ(h.page().attempts, 0) << "the double tap walked again";
}

}  // namespace
}  // namespace orvak
