// A thirteen-page report (tests/fixtures/documents/board.pdf) read in the three PDF viewers,
// Evince, Firefox's and Chromium's: its running head ("Annual Report of the Harbour Board", on
// every page but the first) and its foot, one line with the page's number inside it ("Northport
// Harbour Board — Page 7 — Internal use only"), are read on no page, though the browsers' viewers
// give the report a few pages at a time and a part may hold a page or two. Every sentence is read
// whole, in order, to the report's last, those that run over a page's end included.
//
// The same reads beside 16 busy loops are the group PdfHeadsAndFeetBusy, run by hand (every core
// loaded on purpose, several minutes):
//   scripts/with-desktop build/bin/desktop_tests --gtest_filter='PdfHeadsAndFeetBusy.*'
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/document_more.h"
#include "core/text/text.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/busy_loops.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kBoardReport = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/board.pdf";
const fs::path kBoardText = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/board.txt";
const std::string kBoardFirst = "In February of season 1 the south slipway was painted by Boris.";
const std::string kBoardLast = "Pavel signed report 72 for the board, which filed it under item 72 of its minutes.";

// The report read from its first page on, continued as a read continues it until nothing follows:
// no word of its head or foot, every sentence whole and in order.
void readsTheReportWithoutHeadOrFoot(pid_t pid, const std::string& bundleId) {
  test::ProgramReader reader(pid, bundleId);
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  std::string last;
  auto read = reader.captureUntil(
      [&](const Capture& c) {
        return c.clean.text.find(kBoardFirst) != std::string::npos &&
               (c.clean.text.find(kBoardLast) != std::string::npos || DocumentMore::goesOn(c));
      },
      120, &last);
  ASSERT_TRUE(read) << "the first page was never read; last read:\n" << last;
  // What each part added: a head or a foot read shows in the part that read it.
  std::string parts = "first part: " + std::to_string(read->clean.chars) + " characters\n";
  for (int fetches = 1; read->clean.text.find(kBoardLast) == std::string::npos; ++fetches) {
    ASSERT_LT(fetches, 40) << "fetched without end";
    auto next = reader.more(*read, 90);
    if (!next) break;
    ASSERT_GT(next->clean.chars, read->clean.chars);
    parts += "part " + std::to_string(fetches + 1) + ": \"" +
             std::string(text::graphemeSubstring(next->clean.text, read->clean.chars, next->clean.chars - read->clean.chars)) +
             "\"\n";
    read = std::move(next);
  }
  SCOPED_TRACE(parts);
  const std::string& text = read->clean.text;
  EXPECT_NE(text.find(kBoardLast), std::string::npos) << "not read to its end";
  for (const char* furniture : {"Annual Report of the Harbour Board", "Northport", "Internal use", "Page "}) {
    EXPECT_EQ(text.find(furniture), std::string::npos) << furniture << " read";
  }
  const std::string report = test::readFile(kBoardText);
  ASSERT_FALSE(report.empty());
  EXPECT_GE(test::wordF1(text, report), 0.97);
  EXPECT_EQ(test::sentencesOutOfOrder(text, report), std::vector<std::string>{});
}

void inEvince(bool busy) {
  const test::BusyLoops loops(busy);
  test::ChildProcess evince({"evince", kBoardReport.string()}, test::homeEnvironment(test::freshDir("evince-home")),
                            test::ChildProcess::Output::quiet);
  readsTheReportWithoutHeadOrFoot(evince.pid(), "evince");
  EXPECT_FALSE(evince.exited()) << "the viewer ended";
}

void inFirefox(bool busy) {
  const test::BusyLoops loops(busy);
  const auto firefox = test::startFirefox("file://" + kBoardReport.string());
  readsTheReportWithoutHeadOrFoot(firefox->pid(), "firefox-esr");
}

void inChromium(bool busy) {
  const test::BusyLoops loops(busy);
  const auto chromium = test::startChromium("file://" + kBoardReport.string());
  readsTheReportWithoutHeadOrFoot(chromium->pid(), "chromium");
}

TEST(PdfHeadsAndFeet, Evince) { inEvince(false); }
TEST(PdfHeadsAndFeet, FirefoxsViewer) { inFirefox(false); }
TEST(PdfHeadsAndFeet, ChromiumsViewer) { inChromium(false); }

TEST(PdfHeadsAndFeetBusy, Evince) { inEvince(true); }
TEST(PdfHeadsAndFeetBusy, FirefoxsViewer) { inFirefox(true); }
TEST(PdfHeadsAndFeetBusy, ChromiumsViewer) { inChromium(true); }

}  // namespace
}  // namespace orvak

