// LibreOffice Calc and Impress read through the AT-SPI backend. Calc's table tells a child for
// every cell of the sheet: the read never asks for them all (the program would stop answering and
// leave the accessibility bus) and reads the used cells row by row, from the first row on screen
// on past the window's foot. Impress shows one slide at a time: a read turns to the next slide as
// it nears the end of one, each slide's title before its text, to the last slide.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_events.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/office_start.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

// The rows of the sheet as the spreadsheet exports them, each a list of its cells.
std::vector<std::vector<std::string>> sheetRows() {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(test::readFile(test::kOfficeFixtures / "river-gauges.csv"));
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
    if (!cells.empty()) rows.push_back(std::move(cells));
  }
  return rows;
}

// The slides' paragraphs in order (each title, then its text), as the source holds them.
std::vector<std::string> slideParagraphs() {
  const std::string source = test::readFile(test::kOfficeFixtures / "river-talk.fodp");
  const std::regex paragraph("<text:p>([^<]*)</text:p>");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), paragraph); it != std::sregex_iterator(); ++it) {
    out.push_back((*it)[1]);
  }
  return out;
}

// A read of `before` on to its document's end, as a read fetches it; `fetches` tells how many
// times it went on.
Capture readToTheEnd(test::ProgramReader& reader, Capture read, int& fetches) {
  constexpr int kMaxFetches = 20;
  // The keys a read presses go to the program through the X server, as in a session.
  const auto keys = x11::X11Events::open();
  EXPECT_TRUE(keys);
  for (fetches = 0; fetches < kMaxFetches; ++fetches) {
    auto next = reader.more(read, 60, keys);
    if (!next) break;
    EXPECT_TRUE(next->clean.text.starts_with(read.clean.text)) << "what was read stays as it was";
    read = std::move(*next);
  }
  EXPECT_LT(fetches, kMaxFetches) << "the read never stopped";
  return read;
}

class OfficeCalc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = test::freshOfficeHome("calc-home", {"river-gauges.ods"});
    calc_ = test::openInOffice(home_, "river-gauges.ods");
    reader_ = test::officeReader(calc_->pid(), "libreoffice-calc");
  }
  static void TearDownTestSuite() {
    reader_.reset();
    calc_.reset();
  }
  void SetUp() override { ASSERT_TRUE(reader_ && reader_->ready()) << "Calc never came to the front"; }

  static inline fs::path home_;
  static inline std::unique_ptr<test::ChildProcess> calc_;
  static inline std::unique_ptr<test::ProgramReader> reader_;
};

TEST_F(OfficeCalc, TheSheetsRowsReadInOrderPastTheWindowsFoot) {
  const auto rows = sheetRows();
  ASSERT_GT(rows.size(), 60U) << "the sheet runs past the window's foot";
  const auto read = reader_->settled(rows.front().front(), 120);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->profile->name, "libreoffice-calc") << "never Writer's";
  std::string truth;
  for (const auto& row : rows) {
    for (const auto& cell : row) truth += cell + "\n\n";
  }
  SCOPED_TRACE("Calc read:\n" + read->clean.text);
  std::cout << "Calc: word F1 " << test::wordF1(read->clean.text, truth) << "\n";
  // Each row, known by its first cell (a gauge's name, once in the sheet), in the sheet's order:
  // the header row first, the last row used at the end.
  std::size_t at = 0;
  for (const auto& row : rows) {
    const auto found = read->clean.text.find(row.front(), at);
    ASSERT_NE(found, std::string::npos) << "row missing or out of order: " << row.front();
    at = found + row.front().size();
  }
  // Calc still answers: the read asked nothing it could not.
  const auto windows = reader_->desktop()->application(read->pid).attribute(ax::attr::windows);
  ASSERT_TRUE(windows.ok());
  EXPECT_FALSE(windows.value.as<ax::ElementList>()->empty()) << "Calc left the accessibility bus";
}

TEST_F(OfficeCalc, ReadsAgainAndAgainWithoutHanging) {
  // Each capture stays well inside the capture's own bounds, however many cells the sheet has.
  for (int i = 0; i < 5; ++i) {
    const auto read = reader_->captureUntil([](const Capture& c) { return c.clean.chars > 0; }, 60);
    ASSERT_TRUE(read) << "capture " << i << " read nothing";
    EXPECT_FALSE(read->cutByTime) << "capture " << i << " ran out of time";
  }
}

class OfficeImpress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = test::freshOfficeHome("impress-home", {"river-talk.odp"});
    impress_ = test::openInOffice(home_, "river-talk.odp");
    reader_ = test::officeReader(impress_->pid(), "libreoffice-impress");
  }
  static void TearDownTestSuite() {
    reader_.reset();
    impress_.reset();
  }
  void SetUp() override { ASSERT_TRUE(reader_ && reader_->ready()) << "Impress never came to the front"; }

  static inline fs::path home_;
  static inline std::unique_ptr<test::ChildProcess> impress_;
  static inline std::unique_ptr<test::ProgramReader> reader_;
};

TEST_F(OfficeImpress, EachSlidesTitleThenItsTextToTheLastSlide) {
  const auto paragraphs = slideParagraphs();
  ASSERT_GE(paragraphs.size(), 12U) << "four slides of a title and three points";
  const auto first = reader_->settled(paragraphs.front(), 120);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->profile->name, "libreoffice-impress");
  int fetches = 0;
  const Capture read = readToTheEnd(*reader_, *first, fetches);
  std::string truth;
  for (const auto& p : paragraphs) truth += p + "\n\n";
  SCOPED_TRACE("read on " + std::to_string(fetches) + " times:\n" + read.clean.text);
  std::cout << "Impress: word F1 " << test::wordF1(read.clean.text, truth) << " after " << fetches
            << " slides turned\n";
  EXPECT_EQ(fetches, 3) << "three slides turned to after the first";
  EXPECT_EQ(test::sentencesMissing(read.clean.text, paragraphs), std::vector<std::string>{})
      << "every title and point, whole, in slide order";
}

}  // namespace
}  // namespace orvak
