// The same fixture pages read in Firefox ESR and in Chromium through the AT-SPI backend: each
// capture reads the page's visible text and nothing the page hides, and Firefox reads what
// Chromium reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/capture.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/page_server.h"

namespace orvak {
namespace {

struct Page {
  const char* file;
  const char* title;
  // The page's visible text that must be read, in this order.
  std::vector<const char*> visible;
  // Text the page holds but does not show as part of its story.
  std::vector<const char*> absent;
};

const std::vector<Page>& pages() {
  static const std::vector<Page> all = {
      {"inline.html",
       "The Ferry at Low Water",
       {"By Jane Doe on Tuesday, the fourth of June.",
        "each bend has a name the ferrymen still use when they call the crossing to one another.",
        "At low water the old boat runs aground twice, always on the same bank of gravel,",
        "Nobody remembers who first charted the channel,",
        "dated the second of May, 1871 in a drawer.", "The pilot writes every crossing in a logbook",
        "with the hour, the depth and the weather,", "and the pages go back forty years."},
       {}},
      {"lists.html",
       "Keeping a Beehive Through Winter",
       {"A colony survives the cold months", "Before the first frost",
        "Leave enough honey in the hive for the bees to eat until spring.",
        "Fit a mouse guard across the entrance", "Tilt the hive forward a little", "On a mild day in February",
        "Lift the back of the hive gently", "Watch the entrance for bees carrying the first pollen",
        "A hive that feels light in late winter"},
       {}},
      {"frame.html",
       "The Clockmaker of Rye",
       {"In a narrow shop behind the church", "He climbs the tower every Sunday morning",
        "When the clock stopped during the storm"},
       {"Coastal Towns Weekly", "Subscribe", "All rights reserved", "Contact us"}},
      {"hidden.html",
       "Salt From the Marsh",
       {"Every summer the salt workers open the sluices", "The sun and the wind do the rest",
        "The workers rake the crust into low heaps",
        "Far below the window, the last paragraph tells how the finest flakes are sold"},
       // Text in a one-pixel clipped box or a box of no height. (Neither browser tells a text drawn
       // fully transparent from any other, so that one is read in both alike.)
       {"only for screen readers", "This folded sentence"}},
      // Its image never finishes loading: the browser keeps saying the page is loading.
      {"loading.html",
       "A Lighthouse Keeper's Log",
       {"The keeper lit the lamp at dusk", "A fog came in from the west an hour before dawn",
        "Two fishing boats passed close to the rocks"},
       {}},
  };
  return all;
}

struct Browser {
  const char* name;
  const char* bundleId;
  std::function<std::unique_ptr<test::ChildProcess>(const std::string& url)> start;
};

// Spaces and line breaks as one space: the browsers break lines at different places.
std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out.push_back(space ? ' ' : c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The page's text once the browser has settled: two captures in a row of the page, under its
// title, read the same.
std::optional<std::string> settledText(const Browser& browser, const std::string& url, const Page& page) {
  const auto process = browser.start(url);
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  EXPECT_TRUE(test::waitForWindows(*desktop, process->pid())) << "no window";
  std::optional<std::string> previous;
  std::string last = "(no capture)";
  const auto capture = test::captureUntil(desktop, process->pid(), browser.bundleId, [&](const Capture& c) {
    last = c.windowTitle.value_or("(none)") + ", " + std::to_string(c.clean.chars) + " characters";
    if (c.url != url || !c.windowTitle || !c.windowTitle->starts_with(page.title) || c.clean.chars == 0) return false;
    const bool same = previous == c.clean.text;
    previous = c.clean.text;
    return same;
  });
  EXPECT_TRUE(capture) << "the page never read the same twice; last capture: " << last;
  if (!capture) return std::nullopt;
  return squeezed(capture->clean.text);
}

TEST(BrowsersRead, FirefoxReadsWhatChromiumReadsOnEachPage) {
  const test::PageServer server(std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages/reading");
  ASSERT_TRUE(server.listening());
  const std::vector<Browser> browsers = {
      {"Chromium", "chromium", [](const std::string& url) { return test::startChromium(url); }},
      {"Firefox", "firefox-esr", [](const std::string& url) { return test::startFirefox(url); }},
  };
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.file);
    const std::string url = server.url(page.file);
    std::vector<std::optional<std::string>> texts;
    for (const Browser& browser : browsers) {
      SCOPED_TRACE(browser.name);
      const std::optional<std::string> text = settledText(browser, url, page);
      texts.push_back(text);
      if (!text) continue;
      std::size_t from = 0;
      for (const char* sentence : page.visible) {
        const std::size_t at = text->find(sentence, from);
        EXPECT_NE(at, std::string::npos) << "not read (or out of order): \"" << sentence << "\" in\n" << *text;
        if (at != std::string::npos) from = at + std::string(sentence).size();
      }
      for (const char* hidden : page.absent) {
        EXPECT_EQ(text->find(hidden), std::string::npos) << "read: \"" << hidden << "\" in\n" << *text;
      }
    }
    if (texts[0] && texts[1]) {
      EXPECT_EQ(*texts[1], *texts[0]) << "Firefox's reading differs from Chromium's";
    }
  }
}

}  // namespace
}  // namespace orvak
