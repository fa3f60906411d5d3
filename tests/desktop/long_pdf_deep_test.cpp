// A 500-page PDF in two columns (tests/desktop/long_pdf.h) opened in Evince at page 304: the read
// starts at the page in view, not at the document's first page nor at the end of the text a walk
// takes; reading on, every page the read reaches is read column after column, its entries in
// order. The same beside 16 busy loops is LongPdfDeepBusy, run by hand:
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
#include "tests/desktop/long_pdf.h"
#include "tests/desktop/reading_checks.h"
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

void readsFromThePageInView(bool busy) {
  const auto almanac = test::tideAlmanac();
  ASSERT_TRUE(almanac) << "groff made no almanac";
  test::ChildProcess evince({"evince", "--page-index=" + std::to_string(kPageInView), almanac->string()},
                            test::homeEnvironment(test::freshDir("evince-home")), test::ChildProcess::Output::quiet);
  test::ProgramReader reader(evince.pid(), "evince");
  ASSERT_TRUE(reader.ready()) << "the viewer never came to the front";
  // The viewer fills its pages' text in after its window shows, and scrolls to the page asked for
  // once it has laid the pages out (a read while it lays them out may find the view on a page on
  // the way there).
  const auto atThePageInView = [](const Capture& c) {
    const auto first = test::firstAlmanacEntry(
        text::graphemeSubstring(c.clean.text, c.clean.start.offset, c.clean.chars - c.clean.start.offset));
    return first && std::abs(first->page - kPageInView) <= 1;
  };
  std::string last;
  auto read = reader.captureUntil(atThePageInView, 120, &last);
  ASSERT_TRUE(read) << "never read from the page in view; last read:\n" << last.substr(0, 400);
  const test::BusyLoops loops(busy);
  read = reader.captureUntil([](const Capture& c) { return test::firstAlmanacEntry(c.clean.text).has_value(); }, 120,
                             &last);
  ASSERT_TRUE(read) << "no entry read beside the busy loops; last read:\n" << last.substr(0, 400);
  std::cout << "Evince, page " << kPageInView << " of 500" << (busy ? " beside busy loops" : "")
            << ": hotkey to text " << read->hotkeyToTextMs << " ms (walk " << read->axWalkMs << " ms, clean "
            << read->cleanMs << " ms), " << read->clean.chars << " characters\n";
  const std::string_view fromStart = text::graphemeSubstring(read->clean.text, read->clean.start.offset,
                                                             read->clean.chars - read->clean.start.offset);
  const auto first = test::firstAlmanacEntry(fromStart);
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
  const auto entries = entriesOf(text::graphemeSubstring(read->clean.text, read->clean.start.offset,
                                                         read->clean.chars - read->clean.start.offset));
  ASSERT_GT(entries.size(), 60U) << "four parts hold some pages' entries";
  for (std::size_t k = 1; k < entries.size(); ++k) {
    ASSERT_EQ(entries[k], entries[k - 1] + 1) << "entries out of column order after entry " << entries[k - 1];
  }
  EXPECT_FALSE(evince.exited()) << "the viewer ended";
}

TEST(LongPdfDeep, EvinceStartsAtThePageInViewAndReadsOnInColumnOrder) { readsFromThePageInView(false); }
TEST(LongPdfDeepBusy, EvinceStartsAtThePageInViewAndReadsOnInColumnOrder) { readsFromThePageInView(true); }

}  // namespace
}  // namespace orvak
