// The scroll watch through the controller: scroll-wheel events on the simulated desktop while the
// article scene is read, the settled check's fresh capture and the pill's "Read from here" offer,
// in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/app/controller/app_fixture.h"
#include "tests/core/library/library_fixtures.h"

using namespace orvak;
using namespace orvak::test;

namespace {

// Owns the scene text ahead of App because App gets only scene.c_str(): members are built in
// declaration order, so scene must be declared before a.
struct Scrolling {
  std::string scene;
  App a;
  LogTail log;
  explicit Scrolling(const char* extra = "") : scene(articleScene(extra)), a(scene.c_str(), true, Mic::granted) {
    // Four seconds a sentence: the short article lasts the whole test.
    a.onDevice->autoSpeak = orvak::testing::ScriptedEngine::Auto{4.0, 0.1};
    a.app->launch();
    a.vt.drain();
  }
  // Drains virtual time before counting, so pending work writes its log lines first; a count taken
  // without draining can miss lines from checks already due.
  int count(const std::string& s) {
    a.vt.drain();
    return log.count(s);
  }
  // Only signals a wheel event at one point on the screen and moves no content, so tests that need
  // the sentence out of view call moveContent before it.
  void wheel() { a.events->scroll({{600, 400}, 1, false}); }
  // The page's content moved by the user: positive moves it up. 500 points take the heading and
  // the first paragraph out of sight and leave the rest of the article on screen.
  void moveContent(double dy) { a.desktop->scroll("win", dy); }
  // True only when the pill's offer is exactly "Read from here"; no offer (nullopt) or any other
  // text gives false.
  bool offered() const { return a.app->pill().offer() == std::optional<std::string>("Read from here"); }
  // Counts the app's own page scrolls, as the performed actions ending with either scroll action
  // name; the band's pulls back to the sentence show up here.
  int scrollsToVisible() const {
    const auto actions = a.desktop->performedActions();
    return static_cast<int>(std::count_if(actions.begin(), actions.end(), [](const std::string& s) {
      return s.ends_with("AXScrollToVisible") || s.ends_with("AXScrollToPoint");
    }));
  }
};

}  // namespace

// Each event restarts the settle wait, so ten events 0.1 s apart give one capture: at 0.65 s after
// the last there is none, and at 0.75 s there is exactly one.
TEST(AppScrollTest, ABurstOfScrollingGivesOneCheckAfterItSettlesAndOnlyWhileReading) {
  Scrolling s;
  s.wheel();  // nothing reads
  s.a.vt.advance(2);
  EXPECT_EQ(s.a.desktop->walkCount("win"), 0);

  s.a.doubleTap();
  s.a.vt.advance(1);
  ASSERT_NE(s.a.app->read().player(), nullptr);
  const int walks = s.a.desktop->walkCount("win");
  for (int i = 0; i < 10; ++i) {
    s.wheel();
    s.a.vt.advance(0.1);
  }
  s.a.vt.advance(0.55);  // 0.65 s after the last event
  EXPECT_EQ(s.a.desktop->walkCount("win"), walks);
  s.a.vt.advance(0.1);
  EXPECT_EQ(s.a.desktop->walkCount("win"), walks + 1) << "one capture, 0.7 s after the last event";
  s.a.vt.advance(1);
  EXPECT_EQ(s.count("scroll check: playing sentence on screen · "), 1);
  EXPECT_FALSE(s.offered());
}

// Each wheel step a monitor hears wakes the main queue: with no read playing, nothing hears it.
TEST(AppScrollTest, TheWheelIsWatchedOnlyWhileAReadPlays) {
  // The monitor count shows when the wheel is watched: 0 before any read, 1 while a read plays, 0
  // again after it stops, and 1 for the next read.
  Scrolling s;
  EXPECT_EQ(s.a.events->scrollMonitorCount(), 0U) << "watched before any read";
  s.a.doubleTap();
  s.a.vt.advance(1);
  ASSERT_NE(s.a.app->read().player(), nullptr);
  EXPECT_EQ(s.a.events->scrollMonitorCount(), 1U);

  // The wheel that follows, with no read playing, must lead to no check line at all.
  s.a.app->read().player()->stop("user");
  s.a.vt.advance(0.5);
  s.wheel();
  s.a.vt.advance(2);
  EXPECT_EQ(s.a.events->scrollMonitorCount(), 0U) << "still watched after the read ended";
  EXPECT_EQ(s.count("scroll check"), 0);

  s.a.doubleTap();
  s.a.vt.advance(1);
  ASSERT_NE(s.a.app->read().player(), nullptr);
  EXPECT_EQ(s.a.events->scrollMonitorCount(), 1U) << "a second read does not watch the wheel";
  // Takes the already spoken heading and first paragraph out of view, so the check finds the
  // playing sentence off screen.
  s.moveContent(500);
  s.wheel();
  s.a.vt.advance(1);
  EXPECT_EQ(s.count("scroll check: playing sentence off screen · "), 1);
}

// A check asked for while the read's own capture is still running is dropped: the walk count
// matches that capture's attempts and no check line is written.
TEST(AppScrollTest, NoCheckWhileTheReadsOwnCaptureRuns) {
  Scrolling s(R"("latency": 0.05,)");  // every answer takes 50 ms: the capture takes a while
  s.a.doubleTap();
  ASSERT_TRUE(s.a.app->read().capturing());
  ASSERT_NE(s.a.app->read().player(), nullptr);
  // Calls the check directly rather than through the wheel, so it runs at once with no settle
  // delay, during the capture.
  s.a.app->read().checkScrolledAway();
  s.a.vt.advance(30);
  ASSERT_TRUE(s.a.app->read().lastCapture());
  EXPECT_EQ(s.a.desktop->walkCount("win"), s.a.app->read().lastCapture()->attempts) << "only the read's own capture walked";
  EXPECT_EQ(s.count("scroll check"), 0);
}

TEST(AppScrollTest, TheOfferFollowsTheSentenceOffAndBackOnScreenAndExpiresSilently) {
  Scrolling s;
  s.a.doubleTap();
  s.a.vt.advance(1);
  ASSERT_NE(s.a.app->read().player(), nullptr);

  s.moveContent(500);
  s.wheel();
  s.a.vt.advance(1);
  EXPECT_EQ(s.count("scroll check: playing sentence off screen · "), 1);
  EXPECT_EQ(s.count("offer: Read from here"), 1);
  EXPECT_TRUE(s.offered());

  s.moveContent(-500);
  s.wheel();
  s.a.vt.advance(1);
  EXPECT_EQ(s.count("scroll check: playing sentence on screen · "), 1);
  EXPECT_EQ(s.count("offer cleared"), 1);
  EXPECT_FALSE(s.offered());

  s.moveContent(500);
  s.wheel();
  s.a.vt.advance(1);
  EXPECT_EQ(s.count("offer: Read from here"), 2);
  s.a.vt.advance(5);
  s.wheel();  // still off screen, 6 s into the offer
  s.a.vt.advance(1);
  EXPECT_EQ(s.count("scroll check: playing sentence off screen · "), 3);
  EXPECT_EQ(s.count("offer: Read from here"), 2) << "an offer already shown is not announced again";
  s.a.vt.advance(6);  // 12 s after the offer was made, 6 s after it was renewed
  EXPECT_TRUE(s.offered()) << "the second verdict restarted the 8 s";
  s.a.vt.advance(2);
  EXPECT_FALSE(s.offered());
  EXPECT_EQ(s.count("offer cleared"), 1) << "the expiry writes no line";
  ASSERT_NE(s.a.app->read().player(), nullptr);
}

// Each pass starts with a fresh offer showing, then breaks the page in one of two ways before the
// next check.
TEST(AppScrollTest, AnotherPageOrASentenceNotFoundNeverOffers) {
  for (const bool otherPage : {true, false}) {
    SCOPED_TRACE(otherPage ? "another page" : "sentence not found");
    Scrolling s;
    s.a.doubleTap();
    s.a.vt.advance(1);
    ASSERT_NE(s.a.app->read().player(), nullptr);
    s.moveContent(500);
    s.wheel();
    s.a.vt.advance(1);
    ASSERT_TRUE(s.offered());
    if (otherPage) {
      // Pointing the page at a different URL makes the check treat it as a page other than the one
      // being read.
      s.a.desktop->setAttribute("page", ax::attr::url, ax::Value(ax::Url{"https://fieldnotes.example.org/other"}));
    } else {
      const std::string gone = "Nothing of the first part is here any more.";
      // Overwrites the text and empties the children of the three elements, so the playing
      // sentence's text can no longer be found.
      for (const char* ref : {"heading", "p1", "p2"}) {
        s.a.desktop->setAttribute(ref, ax::attr::value, ax::Value(gone));
        s.a.desktop->setAttribute(ref, ax::attr::title, ax::Value(gone));
        s.a.desktop->setAttribute(ref, ax::attr::children, ax::Value(ax::ElementList{}));
      }
    }
    s.wheel();
    s.a.vt.advance(1);
    if (otherPage) {
      EXPECT_EQ(s.count("scroll check"), 1) << "no line for a page that is not the one read";
      EXPECT_TRUE(s.offered()) << "the offer is left as it was";
    } else {
      EXPECT_EQ(s.count("scroll check: playing sentence unknown · "), 1);
      EXPECT_EQ(s.count("offer cleared"), 1);
      EXPECT_FALSE(s.offered());
    }
  }
}

// After the user scrolls, the band stops pulling the page back for a while; the first pull comes
// between 5.5 and 8.5 s after the wheel.
TEST(AppScrollTest, ScrollingPausesTheBandsPullBackToTheSentence) {
  Scrolling s;
  s.a.doubleTap();
  s.a.vt.advance(1);
  ASSERT_NE(s.a.app->read().highlighter(), nullptr);
  s.moveContent(500);
  s.wheel();
  s.a.vt.advance(5.5);
  EXPECT_EQ(s.scrollsToVisible(), 0) << "the band leaves the page where the user put it";
  s.a.vt.advance(3);
  EXPECT_GE(s.scrollsToVisible(), 1) << "after 6 s it follows the sentence again";
}

// Each pass builds a new Scrolling with its own LogTail, so each expects exactly one "offer
// cleared" line.
TEST(AppScrollTest, ReadingFromHereOrTheEndOfTheReadWithdrawsTheOffer) {
  for (const bool fromHere : {true, false}) {
    Scrolling s;
    s.a.doubleTap();
    s.a.vt.advance(1);
    s.moveContent(500);
    s.wheel();
    s.a.vt.advance(1);
    ASSERT_TRUE(s.offered());
    if (fromHere) {
      s.a.app->read().readFromHere("pill");
    } else {
      s.a.app->read().player()->stop("user");
    }
    s.a.vt.advance(0.5);
    EXPECT_FALSE(s.offered()) << (fromHere ? "read from here" : "read end");
    EXPECT_EQ(s.count("offer cleared"), 1);
  }
}
