// A 500-page PDF in two columns (tests/desktop/long_pdf.h) opened in a Poppler viewer deep in it,
// at page 304: the read starts at the page in view, not at the document's first page nor at the
// page its viewer places at the window's top; reading on, every page the read reaches is read
// column after column, its entries in order. Opened at its last pages, the read starts there and
// reaches the document's end; a short document opened at its top is read from its first line.
// The same beside 16 busy loops is LongPdfDeepBusy, run by hand:
//   scripts/with-desktop build/bin/desktop_tests --gtest_filter='LongPdfDeepBusy.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/capture/document_more.h"
#include "core/text/text.h"
#include "tests/desktop/busy_loops.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/long_pdf.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

constexpr int kPageInView = 304;

// The entries the text names, in the order it names them.
std::vector<int> entriesOf(std::string_view text) {
  static const std::regex entry(R"(Entry (\d+) was set on page)");
  std::vector<int> out;
  for (std::regex_iterator<std::string_view::const_iterator> it(text.begin(), text.end(), entry), end; it != end; ++it) {
    out.push_back(std::stoi((*it)[1].str()));
  }
  return out;
}

// The clean text from where the read starts.
std::string_view fromTheStart(const Capture& c) {
  return text::graphemeSubstring(c.clean.text, c.clean.start.offset, c.clean.chars - c.clean.start.offset);
}

test::ChildProcess viewerAt(const std::string& program, int page, const std::filesystem::path& pdf) {
  return test::ChildProcess({program, "--page-index=" + std::to_string(page), pdf.string()},
                            test::homeEnvironment(test::freshDir(program + "-home")), test::ChildProcess::Output::quiet);
}

void readsFromThePageInView(const std::string& program, bool busy) {
  const auto almanac = test::tideAlmanac();
  ASSERT_TRUE(almanac) << "groff made no almanac";
  auto viewer = viewerAt(program, kPageInView, *almanac);
  test::ProgramReader reader(viewer.pid(), program);
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  // The viewer fills its pages' text in after its window shows, and scrolls to the page asked for
  // once it has laid the pages out (a read while it lays them out may find the view on a page on
  // the way there).
  const auto atThePageInView = [](const Capture& c) {
    const auto first = test::firstAlmanacEntry(fromTheStart(c));
    return first && std::abs(first->page - kPageInView) <= 1;
  };
  std::string last;
  auto read = reader.captureUntil(atThePageInView, 120, &last);
  ASSERT_TRUE(read) << "never read from the page in view; last read:\n" << last.substr(0, 400);
  const test::BusyLoops loops(busy);
  read = reader.captureUntil([](const Capture& c) { return test::firstAlmanacEntry(c.clean.text).has_value(); }, 120,
                             &last);
  ASSERT_TRUE(read) << "no entry read beside the busy loops; last read:\n" << last.substr(0, 400);
  std::cout << program << ", page " << kPageInView << " of 500" << (busy ? " beside busy loops" : "")
            << ": hotkey to text " << read->hotkeyToTextMs << " ms (walk " << read->axWalkMs << " ms, clean "
            << read->cleanMs << " ms), " << read->clean.chars << " characters\n";
  const auto first = test::firstAlmanacEntry(fromTheStart(*read));
  ASSERT_TRUE(first) << "nothing read from the start";
  EXPECT_NEAR(first->page, kPageInView, 1) << "entry " << first->entry << " starts the read";
  EXPECT_TRUE(DocumentMore::goesOn(*read)) << "the pages after the part read follow";

  // Read on a few parts: every entry from the start on comes once, one after another.
  for (int part = 0; part < 3; ++part) {
    auto next = reader.more(*read, 120);
    ASSERT_TRUE(next) << "part " << part + 2 << " never came";
    ASSERT_GT(next->clean.chars, read->clean.chars);
    read = std::move(next);
  }
  const auto entries = entriesOf(fromTheStart(*read));
  ASSERT_GT(entries.size(), 60U) << "four parts hold some pages' entries";
  for (std::size_t k = 1; k < entries.size(); ++k) {
    ASSERT_EQ(entries[k], entries[k - 1] + 1) << "entries out of column order after entry " << entries[k - 1];
  }
  EXPECT_FALSE(viewer.exited()) << "the viewer ended";
}

// Opened at its next to last page, whose foot the window shows with the last page's top: the read
// starts there, and the almanac's last entry ends it, with nothing left to follow.
void readsTheLastPagesToTheEnd(const std::string& program) {
  constexpr int kNextToLast = 499;
  const auto almanac = test::tideAlmanac();
  ASSERT_TRUE(almanac) << "groff made no almanac";
  auto viewer = viewerAt(program, kNextToLast, *almanac);
  test::ProgramReader reader(viewer.pid(), program);
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  const std::string lastEntry = "Entry " + std::to_string(test::kAlmanacEntries) + " was set on page";
  std::string last;
  const auto read = reader.captureUntil(
      [&](const Capture& c) {
        const auto first = test::firstAlmanacEntry(fromTheStart(c));
        return first && first->page >= kNextToLast - 1 && c.clean.text.find(lastEntry) != std::string::npos;
      },
      120, &last);
  ASSERT_TRUE(read) << "never read from the last pages to the end; last read:\n" << last.substr(0, 400);
  const auto first = test::firstAlmanacEntry(fromTheStart(*read));
  ASSERT_TRUE(first);
  EXPECT_NEAR(first->page, kNextToLast, 1) << "entry " << first->entry << " starts the read";
  EXPECT_FALSE(DocumentMore::goesOn(*read)) << "nothing follows the document's end";
  const auto entries = entriesOf(fromTheStart(*read));
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), test::kAlmanacEntries);
  for (std::size_t k = 1; k < entries.size(); ++k) {
    ASSERT_EQ(entries[k], entries[k - 1] + 1) << "entries out of order after entry " << entries[k - 1];
  }
  EXPECT_FALSE(viewer.exited()) << "the viewer ended";
}

// A three-page report shown at its top: read from its title on, whole, nothing following.
void readsAShortDocumentFromItsTop(const std::string& program) {
  const std::filesystem::path documents = std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";
  auto viewer = viewerAt(program, 1, documents / "harbour.pdf");
  test::ProgramReader reader(viewer.pid(), program);
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  // The viewer fills its pages' text in after its window shows, not always the first page first.
  const std::string firstWords = "The old light on the north pier";
  const std::string lastWords = "stand through them.";
  std::string last;
  const auto read = reader.captureUntil(
      [&](const Capture& c) {
        return c.clean.text.find(firstWords) != std::string::npos && c.clean.text.find(lastWords) != std::string::npos;
      },
      90, &last);
  ASSERT_TRUE(read) << "the report was never read from its first page to its end; last read:\n" << last;
  const std::string_view start = fromTheStart(*read);
  EXPECT_TRUE(start.starts_with("The Harbour Light")) << "the read starts at:\n" << start.substr(0, 200);
  EXPECT_FALSE(DocumentMore::goesOn(*read)) << "the whole report is one part";
  const std::string document = test::readFile(documents / "harbour.txt");
  EXPECT_GE(test::wordF1(start, document), 0.95) << start;
  EXPECT_FALSE(viewer.exited()) << "the viewer ended";
}

TEST(LongPdfDeep, EvinceStartsAtThePageInViewAndReadsOnInColumnOrder) { readsFromThePageInView("evince", false); }
TEST(LongPdfDeep, EvinceReadsTheLastPagesToTheEnd) { readsTheLastPagesToTheEnd("evince"); }
TEST(LongPdfDeep, EvinceReadsAShortDocumentFromItsTop) { readsAShortDocumentFromItsTop("evince"); }
TEST(LongPdfDeep, AtrilStartsAtThePageInViewAndReadsOnInColumnOrder) { readsFromThePageInView("atril", false); }
TEST(LongPdfDeepBusy, EvinceStartsAtThePageInViewAndReadsOnInColumnOrder) { readsFromThePageInView("evince", true); }

}  // namespace
}  // namespace orvak
