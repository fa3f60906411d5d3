// A long PDF in two columns, made once with groff and kept in the build's temporary folder: "The
// Tide Almanac", 13,500 numbered entries over 500 A4 pages, each entry naming the page it is set
// on ("Entry 8120 was set on page 304, ..."), so that a read can tell where it starts and whether
// its entries come in order. Its text (2.6 million characters) is more than one walk takes.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvak::test {

inline constexpr int kAlmanacEntries = 13'500;

// The almanac's file; none where groff could not make it.
std::optional<std::filesystem::path> tideAlmanac();

// The entry a sentence of the almanac names ("Entry 8120 was set ..."), and the page it says it is
// set on, from the first entry named in `text`; none without one.
struct AlmanacEntry {
  int entry = 0;
  int page = 0;
};
std::optional<AlmanacEntry> firstAlmanacEntry(std::string_view text);

}  // namespace orvak::test
