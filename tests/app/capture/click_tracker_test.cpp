#include "app/capture/click_tracker.h"

#include <gtest/gtest.h>

#include "tests/app/capture/capture_test_support.h"
#include "tests/support/log_tail.h"
#include "tests/support/workspace_over.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

using test::CaptureHarness;
using test::Json;

const std::string kFirst = "No river runs straight for long. A small bend, once started,";
const std::string kSecond = "feeds itself and grows on the outside of every curve it makes.";

// One paragraph of two text runs; the second run holds an empty inline element ("inline") that
// produces no text of its own.
Json clickScene(Json top = Json::object()) {
  Json paragraph = {
      {"ref", "paragraph"},
      {"role", "AXGroup"},
      {"frame", {100, 100, 800, 60}},
      {"children",
       {{{"ref", "first"}, {"role", "AXStaticText"}, {"value", kFirst}, {"frame", {100, 100, 800, 20}}},
        {{"ref", "second"},
         {"role", "AXStaticText"},
         {"value", kSecond},
         {"frame", {100, 120, 800, 20}},
         {"children", {{{"ref", "inline"}, {"role", "AXGroup"}, {"frame", {300, 122, 40, 16}}}}}}}}};
  return test::sceneWith(Json::object(), {paragraph}, std::move(top));
}

struct ClickHarness : CaptureHarness {
  std::shared_ptr<ClickTracker> tracker;
  explicit ClickHarness(const Json& scene) : CaptureHarness(scene) {
    tracker = ClickTracker::make(desktop, events, std::make_shared<sim::SimWorkspace>(desktop));
    tracker->start();
  }
  void click(double x, double y) {
    events->click({x, y});
    vt.drain();
  }
};

TEST(ClickTracker, ClickedTextStartsReadingAtItsSentence) {
  ClickHarness h(clickScene());
  const Capture page = h.page();
  EXPECT_FALSE(h.tracker->offset(page)) << "no click yet";

  h.click(310, 130);  // on the inline element inside the second run
  ASSERT_TRUE(h.tracker->last());
  EXPECT_EQ(h.tracker->last()->element, h.desktop->element("inline"));
  EXPECT_EQ(h.tracker->last()->pid, 100);
  EXPECT_EQ(h.desktop->messagingTimeout(), Capturer::kProcessTimeout)
      << "a click's short limit lasts for its question only, not for the next read's";

  const auto sentence = static_cast<int>(page.clean.text.find("A small bend"));
  ASSERT_GT(sentence, 0);
  EXPECT_EQ(h.tracker->offset(page), sentence) << "from the parent's span, back to its sentence's start";

  // Gecko answers with the paragraph, whose text the walk took as runs of its own: its first run.
  h.click(150, 150);
  ASSERT_TRUE(h.tracker->last());
  EXPECT_EQ(h.tracker->last()->element, h.desktop->element("paragraph"));
  const auto first = static_cast<int>(page.clean.text.find("No river"));
  ASSERT_GE(first, 0);
  EXPECT_EQ(h.tracker->offset(page), first) << "a paragraph starts where its first run does";

  Capture other = page;
  other.pid = 4242;
  EXPECT_FALSE(h.tracker->offset(other)) << "a click in another application";
  Capture bare = page;
  bare.elements.clear();
  EXPECT_FALSE(h.tracker->offset(bare));
}

// A plain-text mail's body is one text of paragraphs parted by blank lines, each a paragraph of the
// page of its own: a click on a later paragraph starts there, not at the text's first paragraph.
TEST(ClickTracker, AClickInALaterParagraphOfOneTextStartsAtThatParagraph) {
  const std::string body =
      "Hello Tom,\n\nThe new timetable for the June crossings is posted today.\n\nPlease tell the other pilots.";
  ClickHarness h(test::sceneWith({{"name", "Firefox"}, {"pid", 4100}},
                                 {test::webArea(Json::array({{{"ref", "body"},
                                                              {"role", "AXStaticText"},
                                                              {"value", body},
                                                              {"frame", {100, 100, 800, 90}}}}))}));
  const Capture page = h.page();
  const struct {
    const char* word;
    int line;  // of the text, 18 points high from y = 100
    std::size_t column;
    const char* start;
  } cases[] = {
      {"Tom", 0, 6, "Hello Tom"},
      {"timetable", 2, 10, "The new timetable"},
      {"pilots", 4, 24, "Please tell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    h.click(100 + 8.0 * static_cast<double>(c.column) + 4, 100 + 18.0 * c.line + 9);
    ASSERT_TRUE(h.tracker->last());
    ASSERT_EQ(h.tracker->last()->element, h.desktop->element("body"));
    const auto start = page.clean.text.find(c.start);
    ASSERT_NE(start, std::string::npos) << page.clean.text;
    EXPECT_EQ(h.tracker->offset(page), static_cast<int>(start)) << page.clean.text;
  }
}

// A text view's one text of three sentences on one line, 8 points a character from x = 100.
const std::string kView = "The keeper climbs the tower. He lights the lamp at dusk. The ships keep away.";

Json viewScene(Json area = Json::object()) {
  area["role"] = "AXTextArea";
  area["value"] = kView;
  area["frame"] = {100, 100, 800, 18};
  return test::sceneWith(Json::object(), {area});
}

TEST(ClickTracker, InATextViewOrATerminalTheClickedCharacterChoosesTheSentence) {
  const double onShips = 100 + 8 * (kView.find("ships") + 2) + 4;
  const int third = static_cast<int>(kView.find("The ships"));
  const int second = static_cast<int>(kView.find("He lights"));
  struct Case {
    const char* what;
    std::string program;  // its desktop id, for its profile
    Json area;
    int start;
  };
  const std::vector<Case> cases = {
      {"a terminal: its answer for the point", "xfce4-terminal", Json::object(), third},
      // KDE's editor answers every point with its first character; the click put its caret on
      // "lights".
      {"KDE's editor: where the click put the caret", "org.kde.kwrite",
       {{"caret", static_cast<int>(kView.find("lights"))}}, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickHarness h(viewScene(c.area));
    Capture page = h.page();
    page.profile = orvak::profileFor(c.program);
    h.click(onShips, 109);
    EXPECT_EQ(h.tracker->offset(page), c.start);
  }
}

// A PDF viewer's text is read as the cleaner repaired it: a footnote moved after the sentence it
// cut, a word hyphenated across lines joined, page numbers dropped. A click is found again through
// those repairs, also where the viewer answers the point with a word's box inside the text walked.
TEST(ClickTracker, InAPdfTheClickedCharacterIsFoundThroughTheCleanersRepairs) {
  // 8 points a character, 18 a line, from 100,100.
  const std::string page =
      "The keeper kept a diary.1 Work began again after a pause of\n1\nHer diary is now in the library.\n-2-\n"
      "nine days. The lantern came later. The old light was re-\nbuilt in the spring.";
  const auto at = [](int column, int line) { return std::pair{100.0 + 8 * column + 4, 100.0 + 18 * line + 9}; };
  const struct {
    const char* what;
    std::pair<double, double> point;
    const char* sentence;  // the read starts here
  } cases[] = {
      {"after the footnote the viewer put inside the sentence", at(16, 4), "The lantern came later."},
      {"on the footnote", at(4, 2), "Her diary is now in the library."},
      {"on the sentence the footnote cut", at(0, 4), "Work began again"},
      {"past a hyphenated word", at(6, 5), "The old light was rebuilt"},
      {"on a word's box inside the text", at(36, 0), "Work began again"},
  };
  Json text = {{"ref", "page"}, {"role", "AXStaticText"}, {"value", page}, {"frame", {100, 100, 800, 108}},
               {"children", {{{"ref", "word"}, {"role", "AXGroup"}, {"frame", {100 + 8 * 33, 100, 48, 18}}}}}};
  ClickHarness h(test::sceneWith({{"bundleId", "org.gnome.Evince"}}, {text}));
  const Capture read = h.page();
  ASSERT_TRUE(read.profile->pdfText);
  ASSERT_EQ(read.clean.text,
            "The keeper kept a diary. Work began again after a pause of nine days. Her diary is now in the library. "
            "The lantern came later. The old light was rebuilt in the spring.");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.click(c.point.first, c.point.second);
    EXPECT_EQ(h.tracker->offset(read), static_cast<int>(read.clean.text.find(c.sentence)));
  }
}

// On a Wayland session X hears no click in a Wayland window; the caret the click put in the text
// tells the place instead: in a page, the character the caret stands before, placed by its text;
// in a text view, the caret itself. Where the workspace sees every window, X's click does.
TEST(ClickTracker, WhereTheWorkspaceMissesWindowsTheCaretAClickMovedChoosesTheSentence) {
  const Json wayland = {{"seesEveryWindow", false}};
  const Json line = {{"ref", "line"}, {"role", "AXStaticText"}, {"value", kView}, {"frame", {100, 100, 800, 18}}};
  const Json view = {{"ref", "line"}, {"role", "AXTextArea"}, {"value", kView}, {"frame", {100, 100, 800, 18}}};
  const int lights = static_cast<int>(kView.find("lights"));
  const int second = static_cast<int>(kView.find("He lights"));
  struct Case {
    const char* what;
    Json scene;
    bool textView;
    std::optional<int> start;
  };
  const std::vector<Case> cases = {
      {"a page's text", test::sceneWith(Json::object(), {line}, wayland), false, second},
      {"a text view", test::sceneWith(Json::object(), {view}, wayland), true, second},
      {"a desktop whose clicks X hears", test::sceneWith(Json::object(), {line}), false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickHarness h(c.scene);
    Capture page = h.page();
    if (c.textView) page.profile.edit().clickFindsCharacter = true;
    h.desktop->moveCaret("line", lights);
    h.vt.drain();
    EXPECT_EQ(h.tracker->offset(page), c.start);
    if (c.start) {
      ASSERT_TRUE(h.tracker->last());
      EXPECT_TRUE(h.tracker->last()->byCaret);
    }
  }
}

// Gecko tells the caret's move on the paragraph, whose text the walk took as runs of its own: the
// run that holds the caret tells the character.
TEST(ClickTracker, ACaretInAParagraphOfRunsChoosesTheSentenceOfTheRunHoldingIt) {
  ClickHarness h(clickScene({{"seesEveryWindow", false}}));
  const Capture page = h.page();
  h.desktop->setAttribute("first", ax::attr::selectedTextRange,
                          ax::Value(ax::Range{static_cast<std::int64_t>(kFirst.find("small")), 0}));
  h.desktop->moveCaret("paragraph", 0);
  h.vt.drain();
  ASSERT_TRUE(h.tracker->last());
  EXPECT_EQ(h.tracker->last()->element, h.desktop->element("paragraph"));
  EXPECT_EQ(h.tracker->offset(page), static_cast<int>(page.clean.text.find("A small bend")));
}

TEST(ClickTracker, ACaretMovedInOurOwnWindowsIsNotRecorded) {
  ClickHarness h(test::sceneWith(Json::object(),
                                 {{{"ref", "line"}, {"role", "AXStaticText"}, {"value", kView}, {"frame", {100, 100, 800, 18}}}},
                                 {{"self", "app"}, {"seesEveryWindow", false}}));
  h.desktop->moveCaret("line", 4);
  h.vt.drain();
  EXPECT_FALSE(h.tracker->last());
}

// The simulated desktop with the window of pid 100 at `place` on screen, its content counted from
// there as GTK 4 counts it, and the window server telling the window's place.
class PlacedWindow final : public test::WorkspaceOver {
 public:
  PlacedWindow(std::shared_ptr<platform::Workspace> inner, ax::Point place)
      : WorkspaceOver(std::move(inner)), place_(place) {}
  std::vector<platform::WindowInfo> onScreenWindows() override {
    platform::WindowInfo w;
    w.ownerPid = 100;
    w.bounds = ax::Rect{place_.x, place_.y, 1000, 800};
    return {w};
  }
  std::optional<ax::Point> contentOrigin(pid_t, const std::optional<std::string>&, ax::Size) override { return place_; }

 private:
  ax::Point place_;
};

// GTK 4 places its text from its window's corner: what it answers for a point of the screen is
// no help, and the text under a click is found by where the capture placed it, put where the
// window is. The click put the caret on "lights".
TEST(ClickTracker, AProgramPlacingFromItsWindowsCornerHasTheClickedTextFoundWhereTheWindowIs) {
  const double onShips = 100 + 8 * (kView.find("ships") + 2) + 4;
  const int second = static_cast<int>(kView.find("He lights"));
  ProgramFacts gtk4;
  gtk4.toolkit = "GTK";
  gtk4.toolkitVersion = "4.8.3";
  struct Case {
    const char* what;
    ax::Point window;
    std::optional<int> start;
  };
  for (const Case& c : std::vector<Case>{{"the window away from the screen's corner", {427, 120}, second},
                                         {"the same point with the window elsewhere: off the text", {200, 0}, {}}}) {
    SCOPED_TRACE(c.what);
    CaptureHarness h(viewScene({{"caret", static_cast<int>(kView.find("lights"))}}));
    auto tracker = ClickTracker::make(h.desktop, h.events,
                                      std::make_shared<PlacedWindow>(std::make_shared<sim::SimWorkspace>(h.desktop),
                                                                     c.window));
    tracker->start();
    Capture page = h.page();
    page.profile = chooseProfile(gtk4);
    ASSERT_TRUE(page.profile->tree.placesInWindow);
    h.events->click({427 + onShips, 120 + 109});
    h.vt.drain();
    ASSERT_TRUE(tracker->last()) << "the click was in the program's window";
    EXPECT_EQ(tracker->last()->pid, 100);
    EXPECT_EQ(tracker->offset(page), c.start);
  }
}

TEST(ClickTracker, AClickCountsForLessThanThreeMinutesOnTheMonotonicClock) {
  ClickHarness h(clickScene());
  const Capture page = h.page();
  h.click(310, 130);
  h.vt.setWallMillis(0);  // the wall clock jumping back does not revive or expire anything
  h.vt.advance(179.9);
  EXPECT_TRUE(h.tracker->offset(page));
  EXPECT_TRUE(h.tracker->offset(page)) << "the same click can steer several reads";
  h.vt.advance(0.1);
  EXPECT_FALSE(h.tracker->offset(page));
}

// A program that keeps its last selection as the primary selection after a click took it away is
// told apart by a press in it since it took the selection: by when the button went down, which
// the tracker hears of a moment later, and for every later read, not only the next.
TEST(ClickTracker, APressInAProgramSinceATimeIsToldByWhenTheButtonWentDown) {
  ClickHarness h(clickScene());
  EXPECT_FALSE(h.tracker->pressedSince(100, 0)) << "no press yet";
  const std::uint64_t before = Clock::now();
  h.vt.advance(1);
  h.events->click({310, 130});
  // The program took its selection just after the press, before the tracker recorded the press.
  const std::uint64_t selected = Clock::now() + 1;
  h.vt.advance(0.5);
  h.vt.drain();
  ASSERT_TRUE(h.tracker->last());
  EXPECT_TRUE(h.tracker->pressedSince(100, before));
  EXPECT_FALSE(h.tracker->pressedSince(100, selected)) << "the press came before the selection";
  EXPECT_FALSE(h.tracker->pressedSince(4242, before)) << "a press in another program";
  h.tracker->forget();
  EXPECT_TRUE(h.tracker->pressedSince(100, before)) << "the press outlives the click a read used";
}

TEST(ClickTracker, ClicksOnOurOwnWindowsAreNotRecorded) {
  ClickHarness h(clickScene({{"self", "app"}}));
  h.click(310, 130);
  EXPECT_FALSE(h.tracker->last());
}

TEST(ClickTracker, NewerClickReplacesTheOlder) {
  ClickHarness h(clickScene());
  const Capture page = h.page();
  h.click(310, 130);
  h.click(150, 105);  // on the first run
  EXPECT_EQ(h.tracker->offset(page), 0);
}

// The clicked element lies `depth` groups deep inside the second paragraph's text, each group
// answering its questions after `latency` seconds; the walk takes the paragraph's text alone.
Json slowChainScene(int depth, double latency, Json app = Json::object()) {
  Json chain = {{"ref", "leaf"}, {"role", "AXGroup"}, {"latency", latency}, {"frame", {10, 210, 5, 5}}};
  for (int i = 0; i < depth; ++i) {
    chain = {{"role", "AXGroup"}, {"latency", latency}, {"frame", {0, 200, 500, 100}}, {"children", {chain}}};
  }
  Json river = test::para(test::kRiver);
  river["frame"] = {0, 200, 500, 100};
  river["children"] = {chain};
  return test::sceneWith(std::move(app), {test::para(test::kLake), river});
}

// The budget for finding what was clicked follows how fast the program answers: the capture's
// pace and the search's own answers stretch it, up to a ceiling a program too slow still meets.
TEST(ClickTracker, ResolvingStretchesItsBudgetByHowFastTheProgramAnswers) {
  const struct {
    const char* what;
    int depth;
    double latency;
    Json app;
    std::optional<double> paceSeconds;  // an answer the capture heard, beside the program's own
    bool found;
  } cases[] = {
      {"answers of 0.15 s, more of them than a brisk program's second holds", 8, 0.15, Json::object(),
       std::nullopt, true},
      {"answers past a brisk question's limit, from a program the capture heard answer slowly", 2, 0.3,
       {{"latency", 0.1}}, std::nullopt, true},
      {"the same answers, the capture having heard the program answer briskly", 2, 0.3, Json::object(),
       std::nullopt, false},
      {"answers so slow the search meets the ceiling", 8, 0.9, Json::object(), 0.5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClickHarness h(slowChainScene(c.depth, c.latency, c.app));
    Capture page = h.page();
    if (c.paceSeconds) page.answerPace.heard(*c.paceSeconds);
    h.click(12, 212);
    ASSERT_TRUE(h.tracker->last());
    ASSERT_EQ(h.tracker->last()->element, h.desktop->element("leaf"));
    const test::LogTail log;
    const std::uint64_t began = Clock::now();
    const auto offset = h.tracker->offset(page);
    const double spent = Clock::ms(began);
    h.vt.drain();  // the log's own queue
    if (c.found) {
      EXPECT_EQ(offset, static_cast<int>(page.clean.text.find(test::kRiver))) << page.clean.text;
    } else {
      EXPECT_FALSE(offset);
    }
    EXPECT_LE(spent, ClickTracker::kMaxResolveSeconds * 1000 + 1e-6);
    // A search cut by its budget says so; one that ended at an unanswered question was not cut.
    const bool cutAtCeiling = c.paceSeconds.has_value();
    EXPECT_EQ(log.count("click: the search for the clicked text was cut at its budget of 4000 ms"), cutAtCeiling ? 1 : 0)
        << log.text();
    if (cutAtCeiling) {
      EXPECT_GE(spent, ClickTracker::kMaxResolveSeconds * 1000 - 1e-6);
    }
  }
}

TEST(ClickTracker, ResolvingLeavesNoShortTimeOutOnThePagesElements) {
  // Slow groups around the clicked element: resolving runs out of time while asking the outer
  // one for its parent. The next capture must still read the text that group holds.
  Json leaf = {{"ref", "leaf"}, {"role", "AXGroup"}, {"latency", 0.11}, {"frame", {10, 10, 5, 5}}};
  Json inner = {{"role", "AXGroup"}, {"latency", 0.11}, {"frame", {0, 0, 400, 400}}, {"children", {leaf}}};
  Json outer = {{"role", "AXGroup"},
                {"latency", 0.11},
                {"frame", {0, 0, 500, 500}},
                {"children", {test::para(test::kRiver), inner}}};
  ClickHarness h(test::sceneWith(Json::object(), {outer}));
  const Capture first = h.page();
  h.click(12, 12);
  ASSERT_TRUE(h.tracker->last());
  EXPECT_FALSE(h.tracker->offset(first)) << "no text on the way up within the time allowed";
  EXPECT_EQ(h.page().clean.text, test::kRiver);
}

TEST(ClickTracker, SentenceStartFindsTheLastLineOrSentenceBreak) {
  const struct {
    const char* text;
    int offset;
    int start;
  } cases[] = {
      {"One. Two", 7, 5}, {"One. Two", 2, 0}, {"One. Two", 5, 5}, {"A\nB", 3, 2}, {"A\nB", -4, 0},
      {"One. Two", 99, 5}, {"e.g. x", 5, 5},  {"Why? Yes! No", 12, 10}, {"Hi.There", 6, 0},
      {"", 3, 0},          {"é. ü", 4, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(ClickTracker::sentenceStart(c.text, c.offset), c.start) << c.text << " @" << c.offset;
}

}  // namespace
}  // namespace orvak
