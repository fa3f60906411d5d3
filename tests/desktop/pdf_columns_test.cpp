// A mill's book in two columns (tests/fixtures/documents/mill.pdf) read in the three PDF viewers,
// Evince, Firefox's and Chromium's: the lines of its two columns stand side by side at the same
// heights, a heading and a paragraph across the page open each of its parts, the first part's
// columns run on over two pages and the second's right-hand column stops short. Each column is
// read to its end before the next, each part's opening before its columns.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/document_more.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kMillBook = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/mill.pdf";
const fs::path kMillBookText = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/mill.txt";
const std::string kMillFirst = "Sack 1 of wheat went to the brewer in the Green on Tuesday of week 1.";
const std::string kMillLast = "Sack 52 of spelt went to the miller in Ford End on Friday of week 52.";

// The book read from its first page on, continued as a read continues it until nothing follows:
// every sentence of it, in the book's order.
void readsTheColumnsInOrder(pid_t pid, const std::string& bundleId) {
  test::ProgramReader reader(pid, bundleId);
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  std::string last;
  auto read = reader.captureUntil(
      [&](const Capture& c) {
        return c.clean.text.find(kMillFirst) != std::string::npos &&
               (c.clean.text.find(kMillLast) != std::string::npos || DocumentMore::goesOn(c));
      },
      90, &last);
  ASSERT_TRUE(read) << "the first page was never read; last read:\n" << last;
  for (int fetches = 0; read->clean.text.find(kMillLast) == std::string::npos; ++fetches) {
    ASSERT_LT(fetches, 20) << "fetched without end";
    auto next = reader.more(*read);
    if (!next) break;
    ASSERT_GT(next->clean.chars, read->clean.chars);
    read = std::move(next);
  }
  const std::string& text = read->clean.text;
  const std::string book = test::readFile(kMillBookText);
  ASSERT_FALSE(book.empty());
  EXPECT_NE(text.find(kMillLast), std::string::npos) << "not read to its end:\n" << text;
  EXPECT_GE(test::wordF1(text, book), 0.95) << text;
  EXPECT_EQ(test::sentencesOutOfOrder(text, book), std::vector<std::string>{}) << text;
}

TEST(PdfColumns, EvinceReadsColumnAfterColumn) {
  test::ChildProcess evince({"evince", kMillBook.string()},
                            test::homeEnvironment(test::freshDir("evince-home")), test::ChildProcess::Output::quiet);
  readsTheColumnsInOrder(evince.pid(), "evince");
  EXPECT_FALSE(evince.exited()) << "the viewer ended";
}

TEST(PdfColumns, FirefoxsViewerReadsColumnAfterColumn) {
  const auto firefox = test::startFirefox("file://" + kMillBook.string());
  readsTheColumnsInOrder(firefox->pid(), "firefox-esr");
}

TEST(PdfColumns, ChromiumsViewerReadsColumnAfterColumn) {
  const auto chromium = test::startChromium("file://" + kMillBook.string());
  readsTheColumnsInOrder(chromium->pid(), "chromium");
}

}  // namespace
}  // namespace orvak
