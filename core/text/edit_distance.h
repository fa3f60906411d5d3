// Edit distance between two sequences (of words, phones, ...), one row at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace orvak::text {

// The fewest items changed, dropped or added to turn `from` into each prefix of `to`: element j
// is the distance to `to`'s first j items. Its last element is the plain edit distance; its
// smallest, how far `from` is from any start of `to`. The first `freeLead` items of `to` may be
// passed over at no cost (a sequence heard with a short word before the one looked for).
template <class T>
std::vector<std::size_t> editDistancesToPrefixes(std::span<const T> from, std::span<const T> to,
                                                 std::size_t freeLead = 0) {
  std::vector<std::size_t> row(to.size() + 1);
  for (std::size_t j = 0; j <= to.size(); ++j) row[j] = j <= freeLead ? 0 : j - freeLead;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row;
}

}  // namespace orvak::text
