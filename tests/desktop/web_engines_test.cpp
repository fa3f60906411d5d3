// Pages shown through the web engines other programs embed, read through the AT-SPI backend as
// Chromium's are: GNOME Web and Yelp (WebKitGTK), Falkon (Qt WebEngine). A long article reads as
// Chromium reads it, to its end, though the engine shows the accessibility service only part of
// it as on screen, and nothing of the program around the page is read with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/desktop/browser_start.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/temp_home.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const std::string kTitle = "Storm Season on the Coast: How the Town Gets Ready";
// Words of the article's last paragraph, found nowhere else on the page.
const std::string kArticleEnd = "spring tides had reached the car park twice this year. Local traders wrote in a letter";

// The long article as Chromium reads it: what the other engines' reads are held to. Taken once
// the read holds the article's end: a loaded machine can hand over the page's first part twice
// alike while the rest still loads.
const std::string& chromiumRead() {
  static const std::string text = [] {
    const auto chromium = test::startChromium(test::fixturePage("news_long.html"));
    test::ProgramReader reader(chromium->pid(), "chromium");
    EXPECT_TRUE(reader.ready()) << "Chromium never came to the front";
    std::string last;
    const auto whole = [](const Capture& c) {
      return c.clean.text.find(kTitle) != std::string::npos && c.clean.text.find(kArticleEnd) != std::string::npos;
    };
    const auto c = reader.ready() ? reader.captureUntil(whole, 120, &last) : std::nullopt;
    EXPECT_TRUE(c) << "Chromium never read the article to its end; last read:\n" << last;
    return c ? c->clean.text : std::string();
  }();
  return text;
}

// The last sentence of a read.
std::string lastSentence(const std::string& text) {
  const auto sentences = test::spokenSentencesOf(text);
  return sentences.empty() ? std::string() : sentences.back();
}

// A read of the article in `reader`'s program once it reaches the sentence Chromium's read ends
// with (the engine hands its page over in pieces while it loads), held to Chromium's words.
void readsAsChromium(test::ProgramReader& reader, std::string_view program, std::string_view profile) {
  const std::string& truth = chromiumRead();
  ASSERT_FALSE(truth.empty()) << "Chromium read nothing";
  const std::string end = lastSentence(truth);
  std::string last;
  const auto read = reader.captureUntil(
      [&](const Capture& c) { return c.clean.text.find(end) != std::string::npos; }, 120, &last);
  ASSERT_TRUE(read) << "the read never reached the page's end: \"" << end << "\"; last read:\n" << last;
  EXPECT_EQ(read->profile->name, profile);
  SCOPED_TRACE(std::string(program) + " read:\n" + read->clean.text);
  const double f1 = test::wordF1(read->clean.text, truth);
  std::cout << program << ": word F1 against Chromium's read " << f1 << "\n";
  EXPECT_GE(f1, 0.95);
  // The window around the page is not the page.
  EXPECT_EQ(read->clean.text.find("default browser"), std::string::npos);
}

std::unique_ptr<test::ChildProcess> startEpiphany(const std::string& url) {
  return test::startGnomeWebIn(test::freshDir("epiphany"), url);
}

// Qt programs go on the accessibility bus when asked to; Chromium inside hands its page's tree over
// with its renderer's accessibility on. (No sandbox: the tests run as root.)
std::unique_ptr<test::ChildProcess> startFalkon(const std::string& url) {
  const fs::path home = test::freshDir("falkon");
  return std::make_unique<test::ChildProcess>(
      std::vector<std::string>{"falkon", "--no-remote", url},
      std::vector<std::string>{"HOME=" + home.string(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                               "QTWEBENGINE_DISABLE_SANDBOX=1",
                               "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --force-renderer-accessibility"},
      true);
}

// A help page in Yelp's own format, written beside the test: its text, paragraph by paragraph.
struct HelpPage {
  fs::path file;
  std::string text;
};

HelpPage helpPage() {
  const std::vector<std::pair<std::string, std::vector<std::string>>> sections = {
      {"Reading the river gauges",
       {"Each gauge stands on a post near the bank and shows the depth of the water in metres.",
        "Read the gauge from the bridge or the path, never from the water itself."}},
      {"Writing down a reading",
       {"Write the gauge's name, the day and the depth in the logbook before you move on.",
        "A reading that looks wrong is written down as it is, with a note beside it."}},
      {"After a storm",
       {"Walk the whole river the morning after a storm and read every gauge twice.",
        "Report a gauge that has moved or broken to the survey office the same day."}},
  };
  HelpPage page;
  page.file = test::freshDir("help") / "index.page";
  std::ofstream out(page.file);
  out << R"(<page xmlns="http://projectmallard.org/1.0/" type="guide" id="index">)"
      << "<title>The River Survey Handbook</title>";
  page.text = "The River Survey Handbook\n\n";
  for (const auto& [title, paragraphs] : sections) {
    out << "<section><title>" << title << "</title>";
    page.text += title + "\n\n";
    for (const auto& p : paragraphs) {
      out << "<p>" << p << "</p>";
      page.text += p + "\n\n";
    }
    out << "</section>";
  }
  out << "</page>\n";
  return page;
}

TEST(WebKitPages, GnomeWebReadsALongArticleAsChromiumDoesToItsEnd) {
  // Chromium reads first, alone on the desktop.
  ASSERT_FALSE(chromiumRead().empty());
  const auto web = startEpiphany(test::fixturePage("news_long.html"));
  test::ProgramReader reader(web->pid(), "epiphany");
  ASSERT_TRUE(reader.ready()) << "GNOME Web never came to the front";
  // Its info bar asking to be the default browser stays out of the read.
  readsAsChromium(reader, "GNOME Web", "web-webkit");
}

// WebKitGTK places the holders of its page as though the page had not scrolled and, a screen or
// more down, says its document does not show: a page whose view moved down, by the band following
// a sentence, by the wheel or by a read on to its end, reads whole as it did at its top, from where
// the view is. The band brings its sentence into the view and stays on screen with it.
TEST(WebKitPages, GnomeWebReadsAPageWholeAgainOnceItsViewMovedDown) {
  const auto web = startEpiphany(test::fixturePage("news_long.html"));
  test::ProgramReader reader(web->pid(), "epiphany");
  ASSERT_TRUE(reader.ready()) << "GNOME Web never came to the front";
  const auto top = reader.settled(kArticleEnd, 120);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->clean.start.offset, 0);
  ASSERT_TRUE(top->windowFrame);
  const Frame& window = *top->windowFrame;
  // Past the text on screen at the page's top: the view has moved a screen or more.
  int shownAtTop = 0;
  for (const auto& span : top->clean.visibleSpans) shownAtTop = std::max(shownAtTop, span[1]);
  ASSERT_GT(shownAtTop, 0);
  // A sentence halfway between the view's end and the page's end, screens below the view.
  std::optional<text::GraphemeRange> below;
  for (const auto& sentence : test::spokenSentencesOf(top->clean.text)) {
    below = test::rangeOf(*top, sentence);
    if (below && below->start > (shownAtTop + top->clean.chars) / 2) break;
  }
  ASSERT_TRUE(below && below->start > shownAtTop);
  std::vector<ax::Rect> band;
  const struct {
    const char* name;
    std::function<void()> move;
    int startsPast;  // the read starts past this character: where the view has moved to
    std::optional<text::GraphemeRange> shown;  // a range the view shows once moved
  } moves[] = {
      {"the band following a sentence far down the page", [&] { band = reader.bandShown(*top, *below); }, shownAtTop,
       below},
      {"the wheel turned down over the page",
       [&] { reader.wheelDown({window[0] + window[2] / 2, window[1] + window[3] / 2}, 40); }, shownAtTop,
       std::nullopt},
      {"a read on to the page's end", [&] { reader.more(*top); }, top->clean.chars / 2, std::nullopt},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.name);
    m.move();
    if (m.shown) {
      ASSERT_FALSE(band.empty()) << "the band never settled";
      for (const auto& r : band) {
        EXPECT_TRUE(r.y >= window[1] && r.y + r.height <= window[1] + window[3])
            << "the band left the window " << window[1] << "+" << window[3] << ": " << test::describe(band);
      }
    }
    const auto inView = [&](const Capture& c) {
      return !m.shown || std::any_of(c.clean.visibleSpans.begin(), c.clean.visibleSpans.end(), [&](const auto& span) {
        return span[0] <= m.shown->start && m.shown->end <= span[1];
      });
    };
    std::string last;
    const auto again = reader.captureUntil(
        [&](const Capture& c) {
          return c.clean.text == top->clean.text && c.clean.start.offset > m.startsPast && inView(c);
        },
        60, &last);
    EXPECT_TRUE(again) << "never read the page whole from where the view moved to; last read:\n" << last;
  }
}

TEST(WebKitPages, YelpReadsAHelpPageWhole) {
  const HelpPage page = helpPage();
  const auto yelp = std::make_unique<test::ChildProcess>(std::vector<std::string>{"yelp", page.file.string()},
                                                         std::vector<std::string>{}, true);
  test::ProgramReader reader(yelp->pid(), "yelp");
  ASSERT_TRUE(reader.ready()) << "Yelp never came to the front";
  const auto read = reader.settled("After a storm", 120);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->profile->name, "web-webkit") << "known by the engine it loaded, not by its name";
  SCOPED_TRACE("Yelp read:\n" + read->clean.text);
  const double f1 = test::wordF1(read->clean.text, page.text);
  std::cout << "Yelp: word F1 " << f1 << "\n";
  EXPECT_GE(f1, 0.95);
  EXPECT_EQ(test::sentencesOutOfOrder(read->clean.text, page.text), std::vector<std::string>{});
}

TEST(QtWebEnginePages, FalkonReadsALongArticleAsChromiumDoesToItsEnd) {
  ASSERT_FALSE(chromiumRead().empty());
  const auto falkon = startFalkon(test::fixturePage("news_long.html"));
  test::ProgramReader reader(falkon->pid(), "org.kde.falkon");
  ASSERT_TRUE(reader.ready()) << "Falkon never came to the front";
  readsAsChromium(reader, "Falkon", "web-qtwebengine");
}

}  // namespace
}  // namespace orvak
