// Spreadsheets beyond a sheet of a few dozen rows. Gnumeric draws its grid itself and tells the
// accessibility service none of its cells: a read says the cell its cursor is on, as its formula
// bar shows it ("A1: Gauge"), and where that cell is empty, that Gnumeric shows no text of its
// sheet, never its status bar's sum nor the zoom. Calc on an empty sheet says there is nothing to
// read, not the name box's "A1". Calc on a sheet of 50,000 rows reads the rows from the top of the
// screen on, in order, within the walk's time, alone and beside 16 busy loops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "core/page/reading_profile.h"
#include "tests/desktop/busy_loops.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/office_start.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

// One capture's outcome: the capture, or the sentence said instead.
std::variant<Capture, std::string> outcomeOf(test::ProgramReader& reader) {
  std::optional<CaptureOutcome> outcome;
  reader.capturer()->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
  if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return std::string("no capture in 60 s");
  if (auto* c = std::get_if<Capture>(&*outcome)) return std::move(*c);
  return std::get<CaptureError>(*outcome).description();
}

// Captures until one says `sentence` (a program shows its window before its sheet); the last
// outcome, described.
std::string saysAtLast(test::ProgramReader& reader, const std::string& sentence) {
  std::string last;
  test::pollUntil(60, [&] {
    auto outcome = outcomeOf(reader);
    if (auto* said = std::get_if<std::string>(&outcome)) {
      last = *said;
    } else {
      last = "read: " + std::get<Capture>(outcome).clean.text;
    }
    return last == sentence;
  });
  return last;
}

test::ChildProcess startGnumeric(const fs::path& file) {
  const fs::path home = test::freshDir("gnumeric-home");
  std::vector<std::string> argv{"gnumeric"};
  if (!file.empty()) argv.push_back(file.string());
  return test::ChildProcess(argv, test::homeEnvironment(home), test::ChildProcess::Output::quiet);
}

TEST(GnumericSheet, TheCellUnderTheCursorIsReadAsItsFormulaBarShowsIt) {
  const fs::path sheet = test::freshDir("gnumeric-sheet") / "gauges.csv";
  std::ofstream(sheet) << "Gauge,Level\nRiver Alder,3.2\nRiver Brent,4.1\n";
  test::ChildProcess gnumeric = startGnumeric(sheet);
  test::ProgramReader reader(gnumeric.pid(), "gnumeric");
  ASSERT_TRUE(reader.ready()) << "Gnumeric never came to the front";
  std::string last;
  const auto read = reader.captureUntil([](const Capture& c) { return c.clean.chars > 0; }, 60, &last);
  ASSERT_TRUE(read) << "nothing read; last: " << last;
  EXPECT_EQ(read->profile->name, "gnumeric");
  EXPECT_EQ(read->clean.text, "A1: Gauge");
  EXPECT_FALSE(gnumeric.exited());
}

TEST(GnumericSheet, AnEmptyCellLeavesNothingOfTheSheetToReadAndItSaysSo) {
  test::ChildProcess gnumeric = startGnumeric({});
  test::ProgramReader reader(gnumeric.pid(), "gnumeric");
  ASSERT_TRUE(reader.ready()) << "Gnumeric never came to the front";
  const std::string sentence = "Gnumeric doesn't show this document's text to the desktop's accessibility support";
  EXPECT_EQ(saysAtLast(reader, sentence), sentence) << "never its status bar's \"Sum = 0\" nor the zoom";
}

TEST(OfficeCalcEmpty, AnEmptySheetHasNothingToReadNotItsNameBox) {
  const fs::path home = test::freshOfficeHome("calc-empty-home", {});
  const auto calc = std::make_unique<test::ChildProcess>(
      std::vector<std::string>{"soffice", "--norestore", "--nologo", "--calc"},
      std::vector<std::string>{"HOME=" + home.string(), "SAL_USE_VCLPLUGIN=gtk3"}, true);
  const auto reader = test::officeReader(calc->pid(), "libreoffice-calc");
  ASSERT_TRUE(reader && reader->ready()) << "Calc never came to the front";
  const std::string sentence = "Nothing readable in LibreOffice Calc";
  EXPECT_EQ(saysAtLast(*reader, sentence), sentence);
}

// A sheet of `rows` rows of three cells, each row's first cell naming it ("Gauge 17").
fs::path longSheet(const fs::path& folder, int rows) {
  const fs::path file = folder / "long-sheet.fods";
  std::ofstream out(file);
  out << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Gauges">
)";
  for (int r = 1; r <= rows; ++r) {
    out << "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>Gauge " << r
        << "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"" << r % 97
        << "\"><text:p>" << r % 97 << "</text:p></table:table-cell><table:table-cell office:value-type=\"string\"><text:p>Reach "
        << r % 13 << "</text:p></table:table-cell></table:table-row>\n";
  }
  out << "</table:table></office:spreadsheet></office:body></office:document>\n";
  return file;
}

// The read starts at the first row on screen and holds the rows below it in order, as many as the
// walk's time allows, and the walk is not cut by its time.
void readsTheRowsNearTheView(bool busy) {
  const fs::path home = test::freshOfficeHome(busy ? "calc-long-busy" : "calc-long", {});
  const fs::path sheet = longSheet(home, 50'000);
  const auto calc = test::openInOffice(home, sheet.filename().string());
  const auto reader = test::officeReader(calc->pid(), "libreoffice-calc");
  ASSERT_TRUE(reader && reader->ready()) << "Calc never came to the front";
  // The sheet shown first: the busy loops start once it is, as a user's machine is busy as they read.
  ASSERT_TRUE(reader->captureUntil([](const Capture& c) { return c.clean.text.starts_with("Gauge 1\n"); }, 180));
  const test::BusyLoops loops(busy);
  const std::uint64_t asked = Clock::now();
  std::string last;
  const auto read = reader->captureUntil([](const Capture& c) { return c.clean.chars > 0; }, 120, &last);
  ASSERT_TRUE(read) << "nothing read; last: " << last;
  std::cout << "Calc, 50,000 rows" << (busy ? " beside busy loops" : "") << ": " << read->clean.chars
            << " characters read after " << Clock::ms(asked) << " ms\n";
  EXPECT_FALSE(read->cutByTime) << "the walk ran out of time";
  int rows = 0;
  std::size_t at = 0;
  for (int r = 1;; ++r) {
    const std::string cell = "Gauge " + std::to_string(r) + "\n";
    const auto found = read->clean.text.find(cell, at);
    if (found == std::string::npos) break;
    EXPECT_EQ(found == 0, r == 1) << "the first row on screen first";
    at = found + cell.size();
    rows = r;
  }
  // The rows a window shows, at the least.
  EXPECT_GE(rows, 30) << read->clean.text.substr(0, 400);
  EXPECT_EQ(read->clean.text.find("Gauge " + std::to_string(rows + 1) + "\n"), std::string::npos)
      << "the rows read are the first ones, in order";
}

TEST(OfficeCalcLarge, TheRowsNearTheViewAreReadFirstWithinTheWalksTime) { readsTheRowsNearTheView(false); }
TEST(OfficeCalcLargeBusy, TheRowsNearTheViewAreReadFirstWithinTheWalksTime) { readsTheRowsNearTheView(true); }

}  // namespace
}  // namespace orvak
