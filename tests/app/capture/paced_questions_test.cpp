// The limit of one question of a read follows how fast the program read has been answering, in
// virtual time: an element slower than a brisk program's limit is left out of the first read, with
// the log saying what was cut, and answered in the reads after; one that never answers holds a read
// no longer than the ceiling; and a shorter limit left on the process by another question (a
// click's) does not cut the next read's questions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "core/base/json.h"
#include "tests/app/capture/capture_test_support.h"
#include "tests/support/log_tail.h"

namespace orvak {
namespace {

using json::Json;

TEST(PacedQuestions, OneQuestionsLimitFollowsTheProgramsPaceAndItsCutIsLogged) {
  struct Case {
    const char* what;
    std::optional<double> latency;       // of the first paragraph's answers
    std::optional<double> processLimit;  // left on the process before the first read
    // For each read in turn: the limit (ms) the log gives for the paragraph's unanswered
    // question, or none when the paragraph is read.
    std::vector<std::optional<int>> cutAt;
  };
  const int brisk = static_cast<int>(Capturer::kProcessTimeout * 1000);
  const int ceiling = static_cast<int>(Capturer::kMaxAskSeconds * 1000);
  const std::vector<Case> cases = {
      {"a brisk program", std::nullopt, std::nullopt, {std::nullopt, std::nullopt}},
      {"one element slower than a brisk program's limit", 1.5, std::nullopt, {brisk, std::nullopt, std::nullopt}},
      {"one element that never answers", 60, std::nullopt, {brisk, ceiling, ceiling}},
      {"a click's short limit left on the process", 0.5, 0.25, {std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json slow = test::para(test::kRiver, "slow");
    if (c.latency) slow["latency"] = *c.latency;
    test::CaptureHarness h(test::sceneWith(test::chromium(), {test::webArea({slow, test::para(test::kLake)})}));
    if (c.processLimit) h.desktop->systemWide().setMessagingTimeout(*c.processLimit);
    for (std::size_t read = 0; read < c.cutAt.size(); ++read) {
      SCOPED_TRACE("read " + std::to_string(read + 1));
      const test::LogTail log;
      const Capture page = h.page();
      EXPECT_NE(page.clean.text.find(test::kLake), std::string::npos) << "the brisk paragraph is read";
      EXPECT_EQ(page.clean.text.find(test::kRiver) != std::string::npos, !c.cutAt[read]) << page.clean.text;
      EXPECT_EQ(page.cutByTime, c.cutAt[read].has_value());
      const std::string cut = "walk: a question went unanswered within its ";
      EXPECT_EQ(log.count(cut), c.cutAt[read] ? 1 : 0) << log.text();
      if (c.cutAt[read]) {
        EXPECT_EQ(log.count(cut + std::to_string(*c.cutAt[read]) + " ms"), 1) << log.text();
      }
    }
  }
}

}  // namespace
}  // namespace orvak
