// A page read last that changes while the user scrolls it (pictures and advertisements filled in
// as they come near the view) costs nothing while the wheel turns: neither a look at its places
// nor a walk. Once the wheel stops it is walked once, and the double tap reads that walk.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using test::Json;

TEST(ScrolledPage, NothingIsAskedWhileTheWheelTurnsAndThePageIsWalkedOnceItStops) {
  Json page = test::webArea(Json::array({test::paraAt(test::kRiver, "first", 100),
                                         test::paraAt(test::kLake, "second", 160),
                                         test::paraAt("The ferry crosses at dawn.", "slot", 220)}));
  page["frame"] = {0, 80, 1000, 700};
  test::CaptureHarness h(test::sceneWith(test::chromium(), Json::array({page}), {{"activeWindow", "win"}}));
  h.desktop->tellChanges(true);
  h.capturer->keepWalk = true;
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

}  // namespace
}  // namespace orvak
