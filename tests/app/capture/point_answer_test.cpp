// The page's answer at a point: taken as soon as it differs from the program's first guess, waited
// for as long as the program's pace says it may take.
#include "app/capture/point_answer.h"

#include <gtest/gtest.h>

#include "core/base/timing.h"
#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

TEST(PointAnswerTest, ThePagesAnswerIsTakenAsSoonAsItComes) {
  test::CaptureHarness h(test::sceneWith(
      test::Json::object(), {test::webArea(test::Json::array({test::para(test::kRiver, "guess"), test::para(test::kLake, "answer")}))}));
  const ax::Element guess = h.desktop->element("guess"), page = h.desktop->element("answer");
  struct Case {
    const char* what;
    double slowestAnswer;              // the program's slowest recent answer, in seconds
    std::optional<double> pageAfter;   // when the page's answer replaces the guess; none: never
    bool firstAnswered = true;         // false: the first question goes unanswered
    const ax::Element* expected;
    double waitedMs;
    int asked;
  };
  const Case cases[] = {
      {"the page answers within the first pause", 0.002, 0.005, true, &page, 20, 2},
      {"the page answers late in the hold", 0.002, 0.07, true, &page, 100, 3},
      {"the page answers as the guess did: it holds", 0.002, std::nullopt, true, &guess, 100, 3},
      {"a slow program's page is waited for longer", 0.06, 0.25, true, &page, 300, 3},
      {"... though not past the ceiling", 1.0, 0.9, true, &guess, 500, 3},
      {"nothing answered, then the page", 0.002, 0.0, false, &page, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerPace pace;
    pace.heard(c.slowestAnswer);
    const std::uint64_t began = Clock::now();
    int asked = 0;
    const auto answer = PointAnswer::settled(
        [&]() -> std::optional<ax::Element> {
          const bool first = asked++ == 0;
          if (first && !c.firstAnswered) return std::nullopt;
          const bool pageCame = c.pageAfter && Clock::ms(began) >= *c.pageAfter * 1000 && !first;
          return pageCame ? page : guess;
        },
        pace);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, *c.expected);
    EXPECT_NEAR(Clock::ms(began), c.waitedMs, 1);
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
}  // namespace orvak
