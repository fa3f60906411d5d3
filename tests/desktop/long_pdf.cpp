/*
 * Writes a groff ms source of numbered tide entries, has groff set it as a two-column A4 PDF once
 * in a shared temporary folder, and reuses that file while it exists and is not empty.
 * firstAlmanacEntry reads back the entry and page numbers from the wording writeSource emits.
 */
#include "tests/desktop/long_pdf.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/desktop/child_process.h"

namespace orvak::test {

namespace fs = std::filesystem;

namespace {

void writeSource(const fs::path& ms) {
  // Entry n takes kPort[n % 8] and kSky[n % 8], so entry 9 names Thurso and grey; both tables must
  // keep eight items each.
  static const char* const kSky[] = {"calm", "grey", "bright", "misty", "cold", "mild", "wet", "clear"};
  static const char* const kPort[] = {"Wick", "Thurso", "Brora", "Helmsdale", "Lybster", "Dunbeath", "Keiss", "Scrabster"};
  std::ofstream out(ms);
  out << ".nr PS 10\n.nr VS 12\n.nr PI 0\n.nr PD 0.3v\n.nr GW 0.3i\n.TL\nThe Tide Almanac\n.2C\n";
  for (int n = 1; n <= kAlmanacEntries; ++n) {
    // \n% is the page the line is set on, as groff sets it.
    out << ".PP\nEntry " << n << " was set on page \\n%, when the sky over " << kPort[n % 8] << " was " << kSky[n % 8]
        << ".\nThe tide there stood at " << n % 17 + 2 << " feet, and the keeper wrote mark " << n
        << " in the almanac before the watch of entry " << n << " ended.\n";
  }
}

}  // namespace

std::optional<fs::path> tideAlmanac() {
  const fs::path folder = fs::temp_directory_path() / "orvak-tide-almanac";
  const fs::path pdf = folder / "almanac.pdf";
  if (fs::exists(pdf) && fs::file_size(pdf) > 0) return pdf;
  fs::create_directories(folder);
  const fs::path ms = folder / "almanac.ms";
  writeSource(ms);
  // The process id in the name keeps concurrent runs from writing the same partial file; the
  // rename below then moves the finished one into place.
  const fs::path made = folder / ("almanac." + std::to_string(::getpid()) + ".pdf");
  ChildProcess groff({"sh", "-c", "SOURCE_DATE_EPOCH=1767225600 groff -Tpdf -ms -dpaper=a4 -P-pa4 \"$0\" > \"$1\"",
                      ms.string(), made.string()},
                     {}, ChildProcess::Output::quiet);
  // Gives up after 300 seconds of polling, or on a missing or empty output, returning none and
  // leaving any kept file alone.
  if (!pollUntil(300, [&] { return groff.exited(); }) || !fs::exists(made) || fs::file_size(made) == 0) {
    return std::nullopt;
  }
  // Another run making it at the same time finds it whole or not at all.
  fs::rename(made, pdf);
  return pdf;
}

std::optional<AlmanacEntry> firstAlmanacEntry(std::string_view text) {
  // Only the first match counts, so a text that starts mid-entry yields the next whole entry.
  static const std::regex entry(R"(Entry (\d+) was set on page (\d+))");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(text.begin(), text.end(), m, entry)) return std::nullopt;
  return AlmanacEntry{std::stoi(m[1].str()), std::stoi(m[2].str())};
}

}  // namespace orvak::test
