// The search for a page's selection on a simulated browser, in virtual time: each way it ends,
// the limits it keeps to, and, through the capture, limits that follow how fast the program has
// been answering, with every search that finds nothing saying why in the log.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/page_selection.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "tests/app/capture/capture_test_support.h"
#include "tests/support/log_tail.h"

namespace orvak {
namespace {

using json::Json;
using PageSelection::Ending;
using test::para;
using test::sceneWith;
using test::webArea;

// A web page of three paragraphs; `area` and `paragraphs` add keys (a selection, a latency, an
// error) to the page and to each paragraph.
Json threeParagraphs(const Json& area, const std::vector<Json>& paragraphs) {
  const std::vector<std::string> texts = {test::kRiver, test::kLake, "The ferry crosses at dawn and again at dusk."};
  Json children = Json::array();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    Json p = para(texts[i], "p" + std::to_string(i));
    if (i < paragraphs.size()) p.update(paragraphs[i]);
    children.push_back(std::move(p));
  }
  Json page = webArea(std::move(children));
  page.update(area);
  return page;
}

const Json kNone = Json::object();
const Json kSelected = {{"selection", {0, 2}}};

TEST(PageSelectionSearch, EachEndingSaysWhetherTheSearchCouldHaveMissedASelection) {
  struct Case {
    const char* what;
    Json area;
    std::vector<Json> paragraphs;
    PageSelection::Limits limits;
    Ending ending;
  };
  const Json slow = {{"selection", {4, 10}}, {"latency", 0.3}};
  const std::vector<Case> cases = {
      {"from the first paragraph into the second", kSelected, {{{"selection", {4, 20}}}, {{"selection", {0, 5}}}}, {},
       Ending::found},
      {"nothing selected", kNone, {}, {}, Ending::noneSelected},
      {"a caret alone", {{"selection", {3, 0}}}, {}, {}, Ending::noneSelected},
      {"the page tells a selection none of its paragraphs holds", kSelected, {}, {}, Ending::endNotFollowed},
      {"the page is gone when asked", {{"errors", {{"AXSelectedTextRange", "invalidElement"}}}}, {}, {},
       Ending::unanswered},
      {"the page fails to answer", {{"errors", {{"AXSelectedTextRange", "failure"}}}}, {}, {}, Ending::unanswered},
      {"a paragraph answers after the time one question may take", kSelected, {slow}, {}, Ending::cut},
      {"the same paragraph, each question given longer", kSelected, {slow}, {1, 0.5}, Ending::found},
      {"the time of all the questions runs out before the third paragraph", kSelected,
       {{{"latency", 0.2}}, {{"latency", 0.2}}, {{"selection", {0, 9}}, {"latency", 0.2}}}, {}, Ending::cut},
      {"the same page, all the questions given longer", kSelected,
       {{{"latency", 0.2}}, {{"latency", 0.2}}, {{"selection", {0, 9}}, {"latency", 0.2}}}, {1, 0.25}, Ending::found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dispatch::VirtualTime vt;
    const auto desktop = sim::SimDesktop::fromJson(sceneWith(test::chromium(), {threeParagraphs(c.area, c.paragraphs)}));
    const WalkResult walk = AXWalker::walk(desktop->element("win"));
    const std::uint64_t began = Clock::now();
    const PageSelection::Searched searched = PageSelection::search(walk, c.limits);
    EXPECT_EQ(searched.ending, c.ending) << PageSelection::describe(searched.ending);
    EXPECT_EQ(searched.found.has_value(), c.ending == Ending::found);
    EXPECT_EQ(searched.cut, c.ending == Ending::cut);
    EXPECT_EQ(searched.answerSeconds.size(), static_cast<std::size_t>(searched.asked));
    // A question asked with less than its own limit left gets what is left, and no more.
    EXPECT_LE(Clock::ms(began) / 1000, c.limits.budgetSeconds + c.limits.askSeconds + 1e-9);
  }
}

// A search cut by its time, made again with the answers the first one heard, goes on from where
// the first stopped: what was answered is not asked again, so it fits in the same limits.
TEST(PageSelectionSearch, ASearchMadeAgainAsksOnlyWhatTheFirstLeftUnanswered) {
  dispatch::VirtualTime vt;
  const auto desktop = sim::SimDesktop::fromJson(sceneWith(
      test::chromium(),
      {threeParagraphs(kSelected, {{{"latency", 0.2}}, {{"latency", 0.2}}, {{"selection", {0, 9}}, {"latency", 0.2}}})}));
  const WalkResult walk = AXWalker::walk(desktop->element("win"));
  PageSelection::Answers answers;
  const PageSelection::Searched first = PageSelection::search(walk, {}, answers);
  EXPECT_EQ(first.ending, Ending::cut);
  const PageSelection::Searched again = PageSelection::search(walk, {}, answers);
  EXPECT_EQ(again.ending, Ending::found) << PageSelection::describe(again.ending);
  // The third paragraph's part of the selection, and which child stands at its last character.
  EXPECT_EQ(again.asked, 2);
  // Without them, the same limits cut it again.
  EXPECT_EQ(PageSelection::search(walk, {}).ending, Ending::cut);
}

TEST(PageSelectionSearch, TheEndsFoundAreTheFirstAndLastSelectedCharactersInTheWalksTexts) {
  dispatch::VirtualTime vt;
  const auto desktop = sim::SimDesktop::fromJson(
      sceneWith(test::chromium(), {threeParagraphs(kSelected, {{{"selection", {4, 20}}}, {{"selection", {0, 5}}}})}));
  const WalkResult walk = AXWalker::walk(desktop->element("win"));
  const auto found = PageSelection::find(walk);
  ASSERT_TRUE(found);
  EXPECT_EQ(walk.nodes.at(static_cast<std::size_t>(found->start.node)).text, test::kRiver);
  EXPECT_EQ(found->start.utf16, 4);
  EXPECT_EQ(walk.nodes.at(static_cast<std::size_t>(found->end.node)).text, test::kLake);
  EXPECT_EQ(found->end.utf16, 5);
}

// Through the capture: the search's limits follow the program's pace, a cut search is made once
// more within the limits its own slow answers give, and a search that finds nothing logs why.
TEST(PageSelectionSearch, TheCapturesSearchFollowsTheProgramsPaceAndLogsWhyItFoundNothing) {
  struct Case {
    const char* what;
    std::optional<double> programLatency;  // every answer of the browser
    Json area;
    std::vector<Json> paragraphs;
    bool read;  // the selection is read
    // Searches that found nothing, each logged with why; whether the last said a selection
    // shown may have been missed.
    int emptySearches;
    std::string why;
    bool mayMiss;
  };
  const Json selected = {{"selection", {4, 20}}};
  const std::vector<Case> cases = {
      {"a brisk browser", std::nullopt, kSelected, {selected}, true, 0, "", false},
      // Each answer takes longer than a brisk browser's question may: the limits start out stretched.
      {"a browser slow in every answer", 0.3, kSelected, {selected}, true, 0, "", false},
      // A brisk browser slow in one paragraph: the walk heard its slow answer, so the search's
      // limits start out stretched and the first search finds the selection.
      {"one paragraph answering slowly", std::nullopt, kSelected, {{{"selection", {4, 20}}, {"latency", 0.4}}}, true,
       0, "", false},
      {"one paragraph never answering in time", std::nullopt, kSelected,
       {{{"selection", {4, 20}}, {"errors", {{"AXSelectedTextRange", "cannotComplete"}}}}}, false, 2,
       "cut by its limits", true},
      {"nothing selected", std::nullopt, kNone, {}, false, 1, "no web area holds a selection", false},
      {"a selection the paragraphs deny", std::nullopt, kSelected, {}, false, 1,
       "the element said to hold an end told no part of the selection", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json app = test::chromium();
    if (c.programLatency) app["latency"] = *c.programLatency;
    test::CaptureHarness h(sceneWith(app, {threeParagraphs(c.area, c.paragraphs)}));
    const test::LogTail log;
    const auto out = h.capture();
    ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
    const Capture& capture = std::get<Capture>(out);
    EXPECT_EQ(capture.selectedRange.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(capture.selectedText, test::kRiver.substr(4, 20));
    }
    const std::string none = "selection: none found in the page: ";
    EXPECT_EQ(log.count(none), c.emptySearches) << log.text();
    EXPECT_EQ(log.count(none + c.why), c.emptySearches) << log.text();
    // Only a cut search is made again, and only once.
    EXPECT_EQ(log.count("; searched again"), c.why == "cut by its limits" ? 1 : 0) << log.text();
    EXPECT_EQ(log.count("a selection the page shows may be missed"), c.mayMiss ? 1 : 0) << log.text();
  }
}

}  // namespace
}  // namespace orvak
