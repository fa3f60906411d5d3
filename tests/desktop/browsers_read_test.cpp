// The same fixture pages read in Firefox ESR and in Chromium through the AT-SPI backend: each
// capture reads the page's visible text and nothing the page hides, and Firefox reads what
// Chromium reads.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capture.h"
#include "app/capture/capturer.h"
#include "app/capture/click_tracker.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/page/reading_profile.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_events.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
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
      // A blog template: the post floats in a holder Gecko calls not showing, its body is an element
      // with the document role reaching far below the window, and styling cuts three words.
      {"post.html",
       "Notes From the Orchard",
       {"Anna pruned the old pear trees in the first cold week of the year,",
        "The harvest was unbelievable: every branch of the quince", "synced over the barn's Wi-Fi whenever",
        "At the bottom of the post, far below the window, she thanks the neighbours who lent their ladders."},
       {}},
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
  const char* profile;  // the reading profile it reads with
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
  EXPECT_EQ(capture->profile->name, browser.profile);
  return squeezed(capture->clean.text);
}

const std::vector<Browser>& browsers() {
  static const std::vector<Browser> all = {
      {"Chromium", "chromium", [](const std::string& url) { return test::startChromium(url); }, "web-chromium"},
      {"Firefox", "firefox-esr", [](const std::string& url) { return test::startFirefox(url); }, "web-gecko"},
  };
  return all;
}

std::filesystem::path readingPages() { return std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages/reading"; }

std::shared_ptr<Capturer> capturerFor(const std::shared_ptr<atspi::AtspiDesktop>& desktop,
                                      const std::shared_ptr<x11::X11Workspace>& workspace) {
  auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
  return Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
}

TEST(BrowsersRead, FirefoxReadsWhatChromiumReadsOnEachPage) {
  const test::PageServer server(readingPages());
  ASSERT_TRUE(server.listening());
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.file);
    const std::string url = server.url(page.file);
    std::vector<std::optional<std::string>> texts;
    for (const Browser& browser : browsers()) {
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

ax::Element frontWindow(const ax::Element& application) {
  const auto windows = application.attribute(ax::attr::windows);
  const auto* list = windows ? windows.value.as<ax::ElementList>() : nullptr;
  return list && !list->empty() ? list->front() : ax::Element();
}

std::string windowTitle(const ax::Element& application) {
  const ax::Element window = frontWindow(application);
  return window ? AXWalker::string(window, ax::attr::title).value_or("") : "";
}

// Gecko gives a paragraph its links a moment before its own text. The page loads itself again and
// again, numbered; each load is captured as soon as its title shows.
TEST(BrowsersRead, FirefoxReadsEveryParagraphWholeAsSoonAsThePageShows) {
  const test::PageServer server(readingPages());
  ASSERT_TRUE(server.listening());
  const auto process = test::startFirefox(server.url("links.html?1"));
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  const auto application = test::waitForWindows(*desktop, process->pid());
  ASSERT_TRUE(application);
  const auto workspace = x11::X11Workspace::open();
  ASSERT_TRUE(workspace);
  ASSERT_TRUE(test::bringToFront(*workspace, process->pid()));
  const auto capturer = capturerFor(desktop, workspace);
  const std::vector<std::string> paragraphs = {
      "The pilot boat left the harbour at dawn with Mara Quill at the wheel and two apprentices on deck.",
      "By noon the wind had turned, and the pilot boat ran for shelter behind the long breakwater.",
      "The harbour master wrote the crossing in the evening log, with the hour, the depth and the weather.",
      "Every spring the fishing families paint their hulls in the colours of the old guild before the first sailing.",
      "Visitors may read the logs of the last forty years in the harbour library on weekday mornings."};
  constexpr int kWanted = 20;
  int captured = 0;
  for (int load = 1; load < 40 && captured < kWanted; ++load) {
    const std::string title = "Harbour Notes " + std::to_string(load) + " ";
    if (!test::pollUntil(10, [&] { return windowTitle(*application).starts_with(title); })) continue;
    // The load's document is in the window's tree (its title shows a moment before).
    const std::string address = "?" + std::to_string(load);
    if (!test::pollUntil(5, [&] {
          const auto walk = AXWalker::walk(frontWindow(*application));
          return walk.url && walk.url->ends_with(address);
        })) {
      continue;
    }
    const auto outcome = test::captureOnce(*capturer);
    ASSERT_TRUE(outcome) << "load " << load << ": the capture never ended";
    const auto* capture = std::get_if<Capture>(&*outcome);
    ASSERT_TRUE(capture) << "load " << load << ": " << std::get<CaptureError>(*outcome).description();
    // The next load came before the capture ended: this one is not counted.
    if (!capture->url || !capture->url->ends_with(address)) continue;
    ++captured;
    const std::string text = squeezed(capture->clean.text);
    for (const std::string& paragraph : paragraphs) {
      EXPECT_NE(text.find(paragraph), std::string::npos)
          << "load " << load << ", " << capture->attempts << " walks: not whole: \"" << paragraph << "\" in\n"
          << text;
    }
  }
  EXPECT_EQ(captured, kWanted);
}

// A page of a hundred thousand letters, each in an element of its own: Chromium's tree of it
// takes longer to walk than a walk may last, Gecko's holds the paragraph as one text. Each read
// holds the whole story, or says that the page was cut, or that nothing came in time (the walk ran
// out of time, or the browser did not answer at all): never a part of the page as if it were all
// of it, nor an empty page.
TEST(BrowsersRead, AHugePageIsReadWholeOrSaysItWasCut) {
  const test::PageServer server(readingPages());
  ASSERT_TRUE(server.listening());
  const std::string url = server.url("letters.html");
  const std::string sentence = "The quick brown fox jumps over the lazy dog.";
  constexpr int kStoryChars = 100'000;
  for (const Browser& browser : browsers()) {
    SCOPED_TRACE(browser.name);
    const auto process = browser.start(url);
    auto desktop = std::make_shared<atspi::AtspiDesktop>();
    const auto application = test::waitForWindows(*desktop, process->pid());
    ASSERT_TRUE(application);
    const auto workspace = x11::X11Workspace::open();
    ASSERT_TRUE(workspace);
    ASSERT_TRUE(test::bringToFront(*workspace, process->pid()));
    ASSERT_TRUE(test::pollUntil(60, [&] { return windowTitle(*application).starts_with("A Page Set Letter by Letter"); }));
    const auto capturer = capturerFor(desktop, workspace);
    // A browser busy with the page may not even tell its window for a while: asked again until
    // a capture reads the page, or tells why it read nothing.
    std::optional<CaptureOutcome> read;
    std::string last = "(none)";
    test::pollUntil(120, [&] {
      auto outcome = test::captureOnce(*capturer);
      if (!outcome) return false;
      if (const auto* error = std::get_if<CaptureError>(&*outcome)) {
        last = error->description();
        const bool saysWhy = error->kind == CaptureError::Kind::outOfTime || error->kind == CaptureError::Kind::slowToAnswer;
        if (saysWhy) read = std::move(outcome);
      } else if (const auto& capture = std::get<Capture>(*outcome); capture.url == url) {
        read = std::move(outcome);
      }
      return read.has_value();
    });
    ASSERT_TRUE(read) << "last outcome: " << last;
    const auto* capture = std::get_if<Capture>(&*read);
    if (capture == nullptr) continue;  // nothing came in time, and the read says so
    const std::string text = squeezed(capture->clean.text);
    EXPECT_TRUE(text.starts_with(sentence)) << "words whole, spaces kept: " << text.substr(0, 200);
    if (capture->clean.chars < kStoryChars - 1) {
      EXPECT_TRUE(capture->cutNote()) << capture->clean.chars << " characters read of " << kStoryChars
                                      << ", and nothing says the page was cut";
    }
  }
}

// The page opens at a paragraph whose first lines lie under its sticky header: the read starts
// at the first paragraph in sight, and a click on the covered paragraph's last line starts it at
// the sentence clicked.
TEST(BrowsersRead, AClickUnderAStickyHeaderStartsTheReadInBothBrowsers) {
  const test::PageServer server(readingPages());
  ASSERT_TRUE(server.listening());
  const std::string url = server.url("sticky.html");
  for (const Browser& browser : browsers()) {
    SCOPED_TRACE(browser.name);
    const auto process = browser.start(url + "#here");
    auto desktop = std::make_shared<atspi::AtspiDesktop>();
    ASSERT_TRUE(test::waitForWindows(*desktop, process->pid()));
    const auto settled = [&](const Capture& c) {
      return c.url && c.url->starts_with(url) && c.clean.text.find("The second paragraph in sight") != std::string::npos &&
             c.clean.start.reason == ReadStart::Reason::viewport;
    };
    const auto before = test::captureUntil(desktop, process->pid(), browser.bundleId, settled);
    ASSERT_TRUE(before);
    const int covered = static_cast<int>(before->clean.text.find("The covered paragraph"));
    const int inSight = static_cast<int>(before->clean.text.find("The first paragraph in sight"));
    ASSERT_GE(covered, 0) << before->clean.text;
    EXPECT_EQ(before->clean.start.offset, inSight) << before->clean.text.substr(before->clean.start.offset, 60);

    // The covered paragraph's last words, on its last line, below the header.
    const std::string last = "Nobody has worked the quarry";
    const std::string lastWords = "a hundred years.";
    const int lastAt = static_cast<int>(before->clean.text.find(lastWords));
    const auto span = std::find_if(before->clean.spans.begin(), before->clean.spans.end(),
                                   [&](const TextSpan& s) { return s.start <= lastAt && lastAt < s.end; });
    ASSERT_NE(span, before->clean.spans.end());
    const auto node = static_cast<std::size_t>(span->node);
    const auto inOwn = before->nodeTexts.at(node).value_or("").find(lastWords);
    ASSERT_NE(inOwn, std::string::npos);
    // Right after a read, a browser on a loaded machine has been seen to place no words at all
    // (Firefox, once in a full run): asked until it does.
    std::optional<ax::Rect> word;
    test::pollUntil(10, [&] {
      const auto bounds = before->elements.at(node).parameterizedAttribute(
          ax::query::boundsForRange, ax::Value(ax::Range{static_cast<std::int64_t>(inOwn), 9}));
      if (const auto* r = bounds ? bounds.value.as<ax::Rect>() : nullptr) word = *r;
      return word.has_value();
    });
    ASSERT_TRUE(word) << "the words tell no place";
    const auto clicks = test::clickSeenByATracker(desktop, *word);
    ASSERT_TRUE(clicks) << "no click seen";
    const auto after = test::captureUntil(desktop, process->pid(), browser.bundleId, settled);
    ASSERT_TRUE(after);
    EXPECT_EQ(clicks->offset(*after), static_cast<int>(after->clean.text.find(last)));
  }
}

// A selection made with the keys alone, in caret browsing: the caret put before a paragraph's
// first letter, then Shift and Down twice, and later Control and A. The capture finds where the
// page's selection begins and ends, its links' words kept, though no element says it has the
// focus; the read starts where the selection does.
TEST(BrowsersRead, AKeyboardSelectionStartsTheReadInBothBrowsers) {
  const test::PageServer server(readingPages());
  ASSERT_TRUE(server.listening());
  const std::string url = server.url("inline.html");
  const std::vector<Browser> caretBrowsing = {
      {"Chromium", "chromium", [](const std::string& u) { return test::startChromium(u, {"--enable-caret-browsing"}); },
       "web-chromium"},
      {"Firefox", "firefox-esr",
       [](const std::string& u) { return test::startFirefox(u, "user_pref(\"accessibility.browsewithcaret\", true);\n"); },
       "web-gecko"},
  };
  const std::string paragraph = "The river narrows below the mill, and each bend has a name the ferrymen";
  for (const Browser& browser : caretBrowsing) {
    SCOPED_TRACE(browser.name);
    const auto process = browser.start(url);
    auto desktop = std::make_shared<atspi::AtspiDesktop>();
    ASSERT_TRUE(test::waitForWindows(*desktop, process->pid()));
    const auto shown = [&](const Capture& c) {
      return c.url == url && c.clean.text.find(paragraph) != std::string::npos;
    };
    const auto before = test::captureUntil(desktop, process->pid(), browser.bundleId, shown);
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->selectedText) << *before->selectedText;
    const auto first = test::placeOfWords(*before, "The river");
    ASSERT_TRUE(first) << "the paragraph tells no place";
    // On the left edge of its first letter: the caret goes before it.
    test::clickAt(static_cast<int>(first->x) + 1, static_cast<int>(first->y + first->height / 2));
    test::pressKey(XK_Down, {XK_Shift_L});
    test::pressKey(XK_Down, {XK_Shift_L});
    const auto selected = test::captureUntil(desktop, process->pid(), browser.bundleId, [&](const Capture& c) {
      return shown(c) && c.selectedRange && c.selectedText && c.selectedText->find("ferrymen") != std::string::npos;
    });
    ASSERT_TRUE(selected) << "no selection read";
    const int at = static_cast<int>(selected->clean.text.find(paragraph));
    EXPECT_EQ(selected->selectedRange->start, at);
    EXPECT_GE(selected->selectedRange->end, at + static_cast<int>(paragraph.size()));
    EXPECT_TRUE(selected->selectedText->starts_with(paragraph)) << *selected->selectedText;

    // The whole page, its title's heading first.
    test::pressKey(XK_a, {XK_Control_L});
    const auto all = test::captureUntil(desktop, process->pid(), browser.bundleId, [&](const Capture& c) {
      return shown(c) && c.selectedRange && c.selectedRange->start == 0;
    });
    ASSERT_TRUE(all) << "select all not read";
    EXPECT_EQ(all->selectedRange->end, all->clean.chars) << all->clean.text;
  }
}

}  // namespace
}  // namespace orvak
