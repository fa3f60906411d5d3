// The page's answer at a point: taken as soon as it differs from the program's first guess, waited
// for as long as the program's pace says it may take; points asked together share that wait.
#include "app/capture/point_answer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/base/timing.h"
#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

TEST(PointAnswerTest, ThePagesAnswerIsTakenAsSoonAsItComes) {
  test::CaptureHarness h(test::sceneWith(
      test::Json::object(), {test::webArea(test::Json::array({test::para(test::kRiver, "guess"), test::para(test::kLake, "answer")}))}));
  const ax::Element guess = h.desktop->element("guess"), page = h.desktop->element("answer");
  // How one point answers: the program's guess until the page's answer comes, if it does.
  struct Point {
    std::optional<double> pageAfter;  // when the page's answer replaces the guess; none: never
    bool firstAnswered = true;        // false: the first question goes unanswered
  };
  struct Case {
    const char* what;
    double slowestAnswer;  // the program's slowest recent answer, in seconds
    std::vector<Point> points;
    std::vector<const ax::Element*> expected;
    double waitedMs;
    std::vector<int> asked;  // questions at each point
    std::optional<double> anewWithinMs;  // when the first answer heard to change was asked
  };
  const Case cases[] = {
      {"the page answers within the first pause", 0.002, {{0.005}}, {&page}, 20, {2}, 20},
      {"the page answers late in the hold", 0.002, {{0.07}}, {&page}, 100, {3}, 100},
      {"the page answers as the guess did: it holds", 0.002, {{std::nullopt}}, {&guess}, 100, {3}, std::nullopt},
      {"a slow program's page is waited for longer", 0.06, {{0.25}}, {&page}, 300, {3}, 300},
      {"... though not past the ceiling", 1.0, {{0.9}}, {&guess}, 500, {3}, std::nullopt},
      {"nothing answered, then the page", 0.002, {{0.0, false}}, {&page}, 20, {2}, 20},
      {"two points share one hold", 0.002, {{std::nullopt}, {std::nullopt}}, {&guess, &guess}, 100, {3, 3},
       std::nullopt},
      {"a point answered anew is asked no more while the other holds",
       0.002,
       {{0.005}, {std::nullopt}},
       {&page, &guess},
       100,
       {2, 3},
       20},
      {"the hold ends once every point has answered anew", 0.002, {{0.005}, {0.01}}, {&page, &page}, 20, {2, 2}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerPace pace;
    pace.heard(c.slowestAnswer);
    const std::uint64_t began = Clock::now();
    std::vector<int> asked(c.points.size(), 0);
    std::vector<PointAnswer::Ask> asks;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      asks.emplace_back([&, i]() -> std::optional<ax::Element> {
        const Point& p = c.points[i];
        const bool first = asked[i]++ == 0;
        if (first && !p.firstAnswered) return std::nullopt;
        const bool pageCame = p.pageAfter && Clock::ms(began) >= *p.pageAfter * 1000 && !first;
        return pageCame ? page : guess;
      });
    }
    const PointAnswer::Settled settled = PointAnswer::settled(asks, pace);
    const auto& answers = settled.answers;
    ASSERT_EQ(answers.size(), c.expected.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      ASSERT_TRUE(answers[i]) << "point " << i;
      EXPECT_EQ(*answers[i], *c.expected[i]) << "point " << i;
    }
    EXPECT_NEAR(Clock::ms(began), c.waitedMs, 1);
    EXPECT_EQ(asked, c.asked);
    ASSERT_EQ(settled.anewWithin.has_value(), c.anewWithinMs.has_value());
    if (c.anewWithinMs) {
      EXPECT_NEAR(*settled.anewWithin * 1000, *c.anewWithinMs, 1);
    }
  }
}

TEST(PointAnswerTest, APointIsHeldTwiceAsLongAsThePageJustTookToAnswer) {
  test::CaptureHarness h(test::sceneWith(
      test::Json::object(), {test::webArea(test::Json::array({test::para(test::kRiver, "guess"), test::para(test::kLake, "answer")}))}));
  const ax::Element guess = h.desktop->element("guess"), page = h.desktop->element("answer");
  struct Case {
    const char* what;
    double slowestAnswer;            // the program's slowest recent answer, in seconds
    double answeredWithin;           // how soon the page answered at another point
    std::optional<double> pageAfter;  // when the page's answer here replaces the guess
    const ax::Element* expected;
    double waitedMs;
    int asked;
  };
  const Case cases[] = {
      {"a page that answered within 30 ms: held 60", 0.002, 0.03, std::nullopt, &guess, 60, 3},
      {"... and heard if it answers within that", 0.002, 0.03, 0.05, &page, 60, 3},
      {"never shorter than the pause", 0.002, 0.004, std::nullopt, &guess, 20, 2},
      {"never longer than the program's pace allows", 0.002, 0.2, std::nullopt, &guess, 100, 3},
      {"a slow program's page, quick a moment ago", 0.06, 0.1, std::nullopt, &guess, 200, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerPace pace;
    pace.heard(c.slowestAnswer);
    const std::uint64_t began = Clock::now();
    int asked = 0;
    const PointAnswer::Ask ask = [&]() -> std::optional<ax::Element> {
      const bool pageCame = asked++ > 0 && c.pageAfter && Clock::ms(began) >= *c.pageAfter * 1000;
      return pageCame ? page : guess;
    };
    const PointAnswer::Settled settled =
        PointAnswer::settled(std::span(&ask, 1), pace, {.drawnOver = {}, .answeredWithin = c.answeredWithin});
    ASSERT_EQ(settled.answers.size(), 1u);
    ASSERT_TRUE(settled.answers[0]);
    EXPECT_EQ(*settled.answers[0], *c.expected);
    EXPECT_NEAR(Clock::ms(began), c.waitedMs, 1);
    EXPECT_EQ(asked, c.asked);
  }
}

TEST(PointAnswerTest, AnswersFromWhatThePageDrewAreTakenOnceOneIsDrawnOverItsPoint) {
  test::CaptureHarness h(test::sceneWith(
      test::Json::object(),
      {test::webArea(test::Json::array({test::para(test::kRiver, "header"), test::para(test::kLake, "paragraph")}))}));
  const ax::Element header = h.desktop->element("header"), paragraph = h.desktop->element("paragraph");
  // Each point answers `first` to its first question and the page's answer, the header, to every
  // later one; the header is what is drawn over a point.
  struct Case {
    const char* what;
    std::vector<const ax::Element*> first;  // null: the first question goes unanswered
    bool toldOfCovers;                      // whether the program answers from one copy of what was drawn
    double waitedMs;
    std::vector<int> asked;
  };
  const Case cases[] = {
      {"the header among the first answers: every one taken at once", {&header, &paragraph}, true, 0, {1, 1}},
      {"... wherever it stands among them", {&paragraph, &header}, true, 0, {1, 1}},
      {"no header among them: the page's answers are waited for", {&paragraph, &paragraph}, true, 20, {2, 2}},
      {"a point unanswered: the others' answers are not taken for the page's", {&header, nullptr}, true, 100, {3, 2}},
      {"a program that keeps one answer at a time is asked again", {&header, &paragraph}, false, 100, {3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerPace pace;
    pace.heard(0.002);
    const std::uint64_t began = Clock::now();
    std::vector<int> asked(c.first.size(), 0);
    std::vector<PointAnswer::Ask> asks;
    for (std::size_t i = 0; i < c.first.size(); ++i) {
      asks.emplace_back([&, i]() -> std::optional<ax::Element> {
        if (asked[i]++ > 0) return header;
        if (c.first[i] == nullptr) return std::nullopt;
        return *c.first[i];
      });
    }
    const PointAnswer::DrawnOver drawnOver = [&](std::size_t, const ax::Element& e) { return e == header; };
    const auto answers =
        PointAnswer::settled(asks, pace, {.drawnOver = c.toldOfCovers ? drawnOver : PointAnswer::DrawnOver{},
                                          .answeredWithin = std::nullopt})
            .answers;
    ASSERT_EQ(answers.size(), c.first.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      const ax::Element& expected = c.waitedMs == 0 ? *c.first[i] : header;
      ASSERT_TRUE(answers[i]) << "point " << i;
      EXPECT_EQ(*answers[i], expected) << "point " << i;
    }
    EXPECT_NEAR(Clock::ms(began), c.waitedMs, 1);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace orvak
