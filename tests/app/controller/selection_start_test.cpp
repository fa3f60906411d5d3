#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/read_session.h"
#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

// The same words stand twice in a page, once above the screen: a selection of them was made where
// the user sees them, and the read starts there.
TEST(SelectionStart, TheSelectionIsFoundWhereTheScreenShowsIt) {
  const std::string text = "The keeper kept the light. Years later the keeper kept the light again.";
  const int second = static_cast<int>(text.find("keeper kept", 10));
  const struct {
    const char* what;
    std::string selected;
    std::vector<std::array<int, 2>> shown;
    std::optional<text::GraphemeRange> range;
  } cases[] = {
      {"the second on screen", "keeper kept", {{27, 72}}, text::GraphemeRange{second, second + 11}},
      {"both on screen: the first", "keeper kept", {{0, 72}}, text::GraphemeRange{4, 15}},
      {"neither on screen: the first", "keeper kept", {{70, 72}}, text::GraphemeRange{4, 15}},
      {"nothing known of the screen: the first", "keeper kept", {}, text::GraphemeRange{4, 15}},
      {"cut by the mouse at both ends, on screen", "eeper kep", {{27, 72}}, text::GraphemeRange{second, second + 11}},
      {"words the page does not hold", "lamp room", {{0, 72}}, std::nullopt},
  };
  for (const auto& c : cases) {
    Capture cap;
    cap.clean.text = text;
    cap.clean.visibleSpans = c.shown;
    cap.selectedText = c.selected;
    EXPECT_EQ(ReadSession::selectionShown(cap), c.range) << c.what;
  }
}

// A browser keeps the last selection as the desktop's primary selection after a click took it away
// from the page: a press in it since it took the selection tells the selection is gone.
TEST(SelectionStart, APressInTheProgramSinceItTookThePrimarySelectionTellsItIsGone) {
  test::Json paragraph = test::para(test::kRiver);
  paragraph["frame"] = {100, 100, 800, 20};
  test::CaptureHarness h(test::sceneWith(test::Json::object(), {paragraph}));
  const auto tracker = ClickTracker::make(h.desktop, h.events, std::make_shared<sim::SimWorkspace>(h.desktop));
  tracker->start();
  Capture cap = h.page();
  ASSERT_EQ(cap.pid, 100);
  cap.selectedText = "river runs";
  EXPECT_TRUE(ReadSession::selectionHeld(cap, tracker.get())) << "no press at all";
  const std::uint64_t beforePress = Clock::now();
  h.vt.advance(1);
  h.events->click({150, 110});
  h.vt.drain();
  ASSERT_TRUE(tracker->last()) << "the click was not recorded";
  EXPECT_TRUE(ReadSession::selectionHeld(cap, tracker.get()))
      << "a selection the focused element tells is the program's own word, whatever the presses";
  cap.selectionTakenAt = beforePress;
  EXPECT_FALSE(ReadSession::selectionHeld(cap, tracker.get())) << "taken before the press";
  cap.selectionTakenAt = Clock::now();
  EXPECT_TRUE(ReadSession::selectionHeld(cap, tracker.get())) << "taken after the press";
  EXPECT_TRUE(ReadSession::selectionHeld(cap, nullptr)) << "no tracker to tell";
  cap.selectedText.reset();
  EXPECT_FALSE(ReadSession::selectionHeld(cap, tracker.get())) << "no selection";
}

}  // namespace
}  // namespace orvak
