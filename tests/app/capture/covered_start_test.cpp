#include "app/capture/covered_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/capture/ax_walker.h"
#include "app/capture/point_answer.h"
#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using test::CaptureHarness;
using test::Json;
using test::sceneWith;
using test::webArea;

// `count` sentences, each opening with `lead`.
std::string sentences(const std::string& lead, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    if (!s.empty()) s += ' ';
    s += lead + " runs on past bend number " + std::to_string(i) + " of the long valley floor.";
  }
  return s;
}

// A paragraph of its own, 800 wide and 60 high at `y`; its text named `ref` when given.
Json placed(const std::string& text, double y, const std::string& ref = "") {
  Json line = {{"role", "AXStaticText"}, {"value", text}, {"frame", {100, y, 800, 60}}};
  if (!ref.empty()) line["ref"] = ref;
  return {{"role", "AXGroup"}, {"frame", {100, y, 800, 60}}, {"children", Json::array({line})}};
}

TEST(CoveredStartTest, TheFirstParagraphOnScreenIsOneNothingCovers) {
  // Scrolled down: the first paragraph is above the window, the next three stand on screen.
  const std::string above = sentences("The stream", 6), first = sentences("The creek", 2),
                    second = sentences("The brook", 2), third = sentences("The river", 2);
  struct Case {
    const char* what;
    std::optional<double> headerHeight;  // a fixed site header over the window's top
    const std::string& start;
  };
  const Case cases[] = {
      {"nothing over the page", std::nullopt, first},
      {"a header above the first line", 50, first},
      {"a header over the first paragraph", 140, second},
      {"a header over two paragraphs", 260, third},
  };
  for (const Case& c : cases) {
    Json children = Json::array({placed(above, -400), placed(first, 60), placed(second, 200), placed(third, 300)});
    if (c.headerHeight) {
      // First in the tree, as a site header is, and as deep as the paragraphs' text: the
      // simulated desktop answers with it where it lies.
      const Json name = {
          {"role", "AXStaticText"}, {"value", "The Valley Gazette"}, {"frame", {0, 0, 1000, *c.headerHeight}}};
      const Json header = {{"role", "AXGroup"},
                           {"subrole", "AXLandmarkBanner"},
                           {"frame", {0, 0, 1000, *c.headerHeight}},
                           {"children", Json::array({name})}};
      children.insert(children.begin(), header);
    }
    CaptureHarness h(sceneWith(Json::object(), {webArea(children)}));
    const Capture cap = h.page();
    const auto at = cap.clean.text.find(c.start);
    ASSERT_NE(at, std::string::npos) << c.what;
    EXPECT_EQ(cap.clean.start.offset, static_cast<int>(at)) << c.what;
    EXPECT_EQ(cap.clean.start.reason, ReadStart::Reason::viewport) << c.what;
  }
}

TEST(CoveredStartTest, ParagraphsAHeaderMayCoverAreAskedTogether) {
  // Scrolled down as above, under a header first in the tree; the program answers as the case says.
  const struct {
    double top;
    const char* ref;
  } rows[] = {{60, "creek"}, {200, "brook"}, {300, "river"}};
  struct Case {
    const char* what;
    double headerHeight;
    std::vector<std::string> covered;  // the paragraphs the program answers the header over
    std::vector<std::size_t> rounds;   // the points asked together, round by round
    std::string start;
    bool together = true;  // whether the program answers points together
    // Round by round, how soon the page answered a moment ago, as the round was told: only where
    // no frame lies over a point of it, after a round whose answer changed to the header.
    std::vector<std::optional<double>> told = {};
  };
  const std::optional<double> none;
  const Case cases[] = {
      {"no frame over the first paragraph: it alone is asked", 50, {}, {1}, "The creek", true, {none}},
      {"the header's frame over the first: the next is asked with it", 140, {"creek"}, {2}, "The brook", true, {none}},
      {"... which is read from when the page answers the paragraph there", 140, {}, {2}, "The creek", true, {none}},
      {"over two: three asked at once", 260, {"creek", "brook"}, {3}, "The river", true, {none}},
      {"the page answers the header where its frame is not: asked on", 140, {"creek", "brook"}, {2, 1}, "The river",
       true, {none, 0.03}},
      {"a program that answers one point at a time is asked so", 260, {"creek", "brook"}, {1, 1, 1}, "The river",
       false, {none, none, 0.03}},
      {"... the paragraph after the covered one held as long as the page just took", 140, {"creek"}, {1, 1},
       "The brook", false, {none, 0.03}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Json header = {{"ref", "header"},
                         {"role", "AXGroup"},
                         {"subrole", "AXLandmarkBanner"},
                         {"frame", {0, 0, 1000, c.headerHeight}},
                         {"children", Json::array({{{"role", "AXStaticText"},
                                                    {"value", "The Valley Gazette"},
                                                    {"frame", {0, 0, 1000, c.headerHeight}}}})}};
    const Json children =
        Json::array({header, placed(sentences("The stream", 6), -400), placed(sentences("The creek", 2), 60, "creek"),
                     placed(sentences("The brook", 2), 200, "brook"), placed(sentences("The river", 2), 300, "river")});
    CaptureHarness h(sceneWith(Json::object(), {webArea(children)}));
    const WalkResult walk = AXWalker::walk(h.desktop->element("win"));
    const ax::Element drawnOver = h.desktop->element("header");
    std::vector<std::size_t> rounds;
    std::vector<std::optional<double>> told;
    const CoveredStart::HitTest hit = [&](const std::vector<ax::Point>& points, const PointAnswer::Known& known) {
      rounds.push_back(points.size());
      told.push_back(known.answeredWithin);
      const PointAnswer::DrawnOver& tellsCover = known.drawnOver;
      // Where the program answers every point from one copy of what the page drew, it is told
      // which answers are drawn over their points: the header, not the paragraph's own text.
      EXPECT_EQ(static_cast<bool>(tellsCover), c.together);
      PointAnswer::Settled settled;
      auto& answers = settled.answers;
      for (std::size_t i = 0; i < points.size(); ++i) {
        const ax::Point p = points[i];
        std::optional<ax::Element> answer;
        for (const auto& row : rows) {
          if (p.y < row.top || p.y >= row.top + 60) continue;
          const ax::Element own = h.desktop->element(row.ref);
          if (tellsCover) {
            EXPECT_TRUE(tellsCover(i, drawnOver)) << row.ref;
            EXPECT_FALSE(tellsCover(i, own)) << row.ref;
          }
          const bool over = std::find(c.covered.begin(), c.covered.end(), row.ref) != c.covered.end();
          answer = over ? drawnOver : own;
          // The program's first guess is the paragraph: the header, the page's answer, comes 30 ms later.
          if (over) settled.anewWithin = 0.03;
        }
        answers.push_back(answer);
      }
      return settled;
    };
    ReadingProfile profile;
    profile.answersPointsTogether = c.together;
    const CleanResult r = CoveredStart::clean(walk.nodes, walk.elements, walk.windowFrame, profile, walk.url, hit);
    EXPECT_EQ(rounds, c.rounds);
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(r.text.substr(static_cast<std::size_t>(r.start.offset), c.start.size()), c.start);
  }
}

TEST(CoveredStartTest, OnlyAnotherElementCovers) {
  // window > area > group > text, and an aside beside the group.
  std::vector<AXNode> nodes(5);
  const std::optional<std::int64_t> parents[] = {std::nullopt, 0, 1, 2, 1};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].id = static_cast<std::int64_t>(i);
    nodes[i].parent = parents[i];
  }
  CaptureHarness h(
      sceneWith(Json::object(), {webArea(Json::array({test::para(test::kRiver, "p"), test::para(test::kLake, "q")}))}));
  const ax::Element win = h.desktop->element("win"), page = h.desktop->element("page"), p = h.desktop->element("p"),
                    q = h.desktop->element("q");
  const std::vector<ax::Element> elements{win, page, p, q, h.desktop->element("app")};
  EXPECT_FALSE(CoveredStart::coveredAt(nodes, elements, 2, p)) << "the node itself";
  EXPECT_FALSE(CoveredStart::coveredAt(nodes, elements, 2, q)) << "inside it";
  EXPECT_FALSE(CoveredStart::coveredAt(nodes, elements, 3, page)) << "around it";
  EXPECT_TRUE(CoveredStart::coveredAt(nodes, elements, 3, h.desktop->element("app"))) << "beside it";
  EXPECT_FALSE(CoveredStart::coveredAt(nodes, {win, page, p, q}, 3, h.desktop->element("app")))
      << "an element the walk never met";
}

}  // namespace
}  // namespace orvak

namespace orvak {
namespace {

// A page scrolled so that a fixed header covers its first paragraph on screen, in a program of
// `app`, captured with `hint`: how long the capture spent between the tap and its cleaned text,
// in virtual time, and where reading starts.
struct Started {
  double waitedMs = 0;
  std::string startsWith;
};

Started coveredPage(const test::Json& app, const std::function<StartHint(test::CaptureHarness&)>& hint) {
  using test::Json;
  const auto block = [](const std::string& ref, const std::string& text, double y) {
    return Json{{"role", "AXGroup"},
                {"frame", {100, y, 800, 60}},
                {"children", Json::array({{{"ref", ref},
                                           {"role", "AXStaticText"},
                                           {"value", text},
                                           {"frame", {100, y, 800, 60}},
                                           {"selection", {0, 40}}}})}};
  };
  const Json header = {{"role", "AXGroup"},
                       {"subrole", "AXLandmarkBanner"},
                       {"frame", {0, 0, 1000, 140}},
                       {"children", Json::array({{{"role", "AXStaticText"},
                                                  {"value", "The Valley Gazette"},
                                                  {"frame", {0, 0, 1000, 140}}}})}};
  const Json children = Json::array({header, block("above", sentences("The stream", 6), -400),
                                     block("first", sentences("The creek", 2), 60),
                                     block("second", sentences("The brook", 2), 200),
                                     block("third", sentences("The river", 2), 300)});
  Json withFocus = app;
  withFocus["focusedElement"] = "third";
  test::CaptureHarness h(test::sceneWith(withFocus, {test::webArea(children)}));
  std::optional<CaptureOutcome> out;
  h.capturer->capture(Clock::now(), [&](CaptureOutcome o) { out = std::move(o); }, {}, hint(h));
  h.vt.drain();
  const auto* cap = out ? std::get_if<Capture>(&*out) : nullptr;
  if (cap == nullptr) {
    ADD_FAILURE() << "the capture failed";
    return {};
  }
  return {cap->hotkeyToTextMs, cap->clean.text.substr(static_cast<std::size_t>(cap->clean.start.offset), 9)};
}

TEST(CoveredStartTest, AsksNothingWhereAClickOrASelectionDecidesTheStart) {
  const test::Json gecko = {{"name", "Firefox"}, {"bundleId", "firefox-esr"}};
  const auto none = [](test::CaptureHarness&) {
    StartHint h;
    h.selectionCounts = false;
    return h;
  };
  const auto clickOn = [](const char* ref, pid_t pid) {
    return [ref, pid](test::CaptureHarness& harness) {
      StartHint h;
      h.selectionCounts = false;
      h.clicked = harness.desktop->element(ref);
      h.clickedPid = pid;
      return h;
    };
  };
  const auto selection = [](test::CaptureHarness&) { return StartHint{}; };
  const struct {
    const char* what;
    test::Json app;
    std::function<StartHint(test::CaptureHarness&)> hint;
    int holds;          // the waits for the page's answers, one a point asked in turn
    const char* start;  // where the capture says reading starts
  } cases[] = {
      {"Chromium's first answer may be its copy's: asked again, a point at a time", test::chromium(), none, 2,
       "The brook"},
      {"Gecko is asked the covered paragraph and the next together: the header among its first answers "
       "shows them to be the page's",
       gecko, none, 0, "The brook"},
      {"a click on the page's text decides", test::chromium(), clickOn("third", 100), 0, "The creek"},
      {"a click in another program decides nothing", test::chromium(), clickOn("third", 200), 2, "The brook"},
      {"the selection decides", test::chromium(), selection, 0, "The creek"},
  };
  for (const auto& c : cases) {
    const Started s = coveredPage(c.app, c.hint);
    const double hold = PointAnswer::kHold * 1000;
    EXPECT_GE(s.waitedMs, c.holds * hold) << c.what;
    EXPECT_LT(s.waitedMs, (c.holds + 1) * hold) << c.what;
    EXPECT_EQ(s.startsWith, c.start) << c.what;
  }
}

}  // namespace
}  // namespace orvak
