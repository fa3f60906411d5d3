// A twelve-page report (tests/fixtures/documents/trust.pdf) read in the three PDF viewers, Evince,
// Firefox's and Chromium's: its running head and its foot with the page's number are printed on
// every page, swapping sides between left-hand and right-hand pages, and are read on none; a
// section in two columns is read column after column; the table's figures are read; the
// footnote's mark is not glued to its sentence. The read goes on to the document's last sentence
// as a read fetches the pages a viewer adds. A click on a page far down the report starts there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capturer.h"
#include "app/capture/document_more.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kDocuments = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";
const std::string kFirst = "In the summer of year 1 the mill by the alder was repainted by Bram.";
const std::string kLast = "and the trustees read it aloud in meeting 64.";
const std::string kFootnote = "The ledger of that year is kept in the estate office, bound in green leather.";

const std::string kTable = "Year Farms Rent First 12 340 Second 14 385 Third 15 410 Fourth 17 455";

// The read from the first page on, continued as a read continues it until nothing follows.
// `inOrder`: the viewer gives each page's text in its order, columns and all (Evince gives the
// last page of the two-column section, where the second column stops short, with the columns'
// lines interleaved, and a table column by column: the order of those is its own).
// `loadedWith`: a sentence the viewer holds once it has loaded past the first pages, for a viewer
// that adds its pages one by one as it loads: the read is taken from the report as it shows once
// loaded (a read taken while it is still loading is another case).
void readsTheReportWhole(pid_t pid, const std::string& bundleId, bool inOrder,
                         const std::optional<std::string>& loadedWith = std::nullopt) {
  test::ProgramReader reader(pid, bundleId);
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  std::string last;
  // A viewer that gives every page at once (Evince) fills their text in after the window shows.
  auto read = reader.captureUntil(
      [&](const Capture& c) {
        if (loadedWith && c.clean.text.find(*loadedWith) == std::string::npos) return false;
        return c.clean.text.find(kFirst) != std::string::npos &&
               (c.clean.text.find(kLast) != std::string::npos || DocumentMore::goesOn(c));
      },
      90, &last);
  ASSERT_TRUE(read) << "the first pages were never read; last read:\n" << last;
  // What each fetch added, for a read that stops short or reads a page's furniture.
  std::string fetched = "first read: " + std::to_string(read->clean.chars) + " characters\n";
  int fetches = 0;
  while (read->clean.text.find(kLast) == std::string::npos) {
    auto next = reader.more(*read);
    if (!next) break;
    ASSERT_GT(next->clean.chars, read->clean.chars);
    const int added = next->clean.chars - read->clean.chars;
    fetched += "fetch " + std::to_string(fetches + 1) + ": \"" +
               std::string(text::graphemeSubstring(next->clean.text, read->clean.chars, added)) + "\"\n";
    read = std::move(next);
    ASSERT_LT(++fetches, 40) << "fetched without end";
  }
  SCOPED_TRACE(fetched);
  const std::string& text = read->clean.text;
  EXPECT_NE(text.find(kLast), std::string::npos) << "not read to its end:\n" << text;

  const std::string document = test::readFile(kDocuments / "trust.txt");
  ASSERT_FALSE(document.empty());
  EXPECT_GE(test::wordF1(text, document), 0.95) << text;
  // Every sentence whole and in order, the two columns' included; the footnote goes after the
  // end of the sentence that calls it, its mark left out.
  std::string body = document;
  body.erase(body.find(kFootnote), kFootnote.size());
  if (!inOrder) body.erase(body.find(kTable), kTable.size());
  if (inOrder) {
    EXPECT_EQ(test::sentencesOutOfOrder(text, body), std::vector<std::string>{}) << text;
  }
  EXPECT_NE(text.find("in the ledger of the smithy."), std::string::npos) << text;
  EXPECT_EQ(text.find("smithy.1"), std::string::npos) << text;
  EXPECT_NE(text.find(kFootnote), std::string::npos) << text;
  // The head's and the foot's words are in no sentence of the report.
  for (const char* furniture : {"Trust papers", "Annual review", "Not for circulation", "Page "}) {
    EXPECT_EQ(text.find(furniture), std::string::npos) << furniture << " read in\n" << text;
  }
  // The table's figures, row by row where the viewer gives its rows.
  for (const char* figure : {"12", "17", "340", "455"}) EXPECT_NE(text.find(figure), std::string::npos) << figure;
}

std::string fileUrl(const std::string& name) { return "file://" + (kDocuments / name).string(); }

// Evince on the report, in a home of its own: no earlier run's place in the file to restore.
test::ChildProcess startEvince() {
  return test::ChildProcess({"evince", (kDocuments / "trust.pdf").string()},
                            test::homeEnvironment(test::freshDir("evince-home")), test::ChildProcess::Output::quiet);
}

TEST(LongPdf, EvinceReadsTheReportWithoutItsHeadsAndFeet) {
  test::ChildProcess evince = startEvince();
  readsTheReportWhole(evince.pid(), "evince", false);
  EXPECT_FALSE(evince.exited()) << "the viewer ended";
}

// Evince gives every page at once, and a read takes them from the page in view on: a click on a
// sentence of the second page, then on one of the eleventh, each scrolled into view with the
// wheel as a user scrolls to it, starts the read at the clicked sentence, not at the first page's,
// and its band lies on it.
TEST(LongPdfClick, EvinceStartsAtTheClickedSentenceOfTheClickedPage) {
  test::ChildProcess evince = startEvince();
  test::ProgramReader reader(evince.pid(), "evince");
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  for (const std::string sentence : {"Record 8 says eleven workers spent four days on it",
                                     "Record 58 says eleven workers spent four days on it"}) {
    SCOPED_TRACE(sentence);
    // The pages the sentence stands on read, once the viewer has filled their text in.
    const auto whole = [&] {
      std::string last;
      auto c = reader.captureUntil(
          [&](const Capture& c) { return c.clean.text.find(sentence) != std::string::npos; }, 90, &last);
      EXPECT_TRUE(c) << "the sentence's page was never read; last read:\n" << last;
      return c;
    };
    auto capture = whole();
    ASSERT_TRUE(capture && capture->windowFrame);
    const Frame window = *capture->windowFrame;
    const auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range) << capture->clean.text;
    // Its third word, clicked in the middle.
    const text::GraphemeRange word{range->start + 10, range->start + 13};
    std::vector<ax::Rect> box;
    const bool shown = test::pollUntil(60, [&] {
      box = reader.band(*capture, word);
      if (!box.empty() && box.front().y > window[1] + window[3] / 4 && box.front().y < window[1] + window[3] * 3 / 4) {
        return true;
      }
      reader.wheelDown({window[0] + window[2] / 2, window[1] + window[3] / 2}, 2);
      return false;
    });
    ASSERT_TRUE(shown) << "the wheel never brought the sentence into view: " << test::describe(box);
    reader.click({box.front().x + box.front().width / 2, box.front().y + box.front().height / 2});
    capture = whole();
    ASSERT_TRUE(capture);
    const auto now = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(now);
    EXPECT_EQ(reader.clicks().offset(*capture), now->start)
        << "clicked at " << test::describe(box) << ", where the word is now "
        << test::describe(reader.band(*capture, {now->start + 10, now->start + 13}));
    reader.expectBandOnRange(*capture, *now);
  }
  EXPECT_FALSE(evince.exited()) << "the viewer ended";
}

TEST(LongPdf, FirefoxsViewerReadsTheReportWithoutItsHeadsAndFeet) {
  const auto firefox = test::startFirefox(fileUrl("trust.pdf"));
  readsTheReportWhole(firefox->pid(), "firefox-esr", true);
}

// A double tap as soon as the viewer's page has the file's address, while it still loads the file:
// the read waits for the document's text instead of saying there is nothing to read. (Read on
// from there, the pages the viewer adds meanwhile are another case: the next test waits for them.)
TEST(LongPdf, ChromiumsViewerDoubleTappedWhileItLoadsReadsTheReport) {
  const auto chromium = test::startChromium(fileUrl("trust.pdf"));
  test::ProgramReader reader(chromium->pid(), "chromium");
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  atspi::AtspiDesktop desktop;
  ASSERT_TRUE(test::pollUntil(60, [&] {
    const auto windows = desktop.application(chromium->pid()).attribute(ax::attr::windows);
    const auto* list = windows ? windows.value.as<ax::ElementList>() : nullptr;
    return list != nullptr && std::any_of(list->begin(), list->end(), [](const ax::Element& w) {
             return AXWalker::walk(w).url.value_or("").ends_with("trust.pdf");
           });
  })) << "the viewer's page never had the file's address";
  const auto outcome = test::captureOnce(*reader.capturer());
  ASSERT_TRUE(outcome) << "the capture never ended";
  const auto* read = std::get_if<Capture>(&*outcome);
  ASSERT_NE(read, nullptr) << std::get<CaptureError>(*outcome).description();
  EXPECT_EQ(read->bundleId, "chromium");
  EXPECT_NE(read->clean.text.find(kFirst), std::string::npos) << read->clean.text;
}

TEST(LongPdf, ChromiumsViewerReadsTheReportWithoutItsHeadsAndFeet) {
  const auto chromium = test::startChromium(fileUrl("trust.pdf"));
  // Chromium's viewer adds the report's pages as it loads them.
  readsTheReportWhole(chromium->pid(), "chromium", true, "Record 11 says four workers");
}

}  // namespace
}  // namespace orvak
