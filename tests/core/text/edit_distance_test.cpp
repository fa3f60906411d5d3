/*
 * Checks editDistancesToPrefixes. It returns to.size() + 1 counts, where the count at j is the
 * number of changes from `from` to the first j items of `to`. Its last entry is the distance to
 * all of `to`, and its least entry is the distance to the nearest prefix.
 */
#include "core/text/edit_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include <string>
#include <vector>

namespace orvak::text {
namespace {

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

struct Case {
  std::vector<std::string> from, to;
  // Leading items of `to` that may be skipped at no cost. With 2, "s ey v" against "dh ah s ey v
  // ah" costs 0 to the prefix ending at v and 1 to the whole; with no free lead the costs are 2
  // and 3.
  std::size_t freeLead;
  std::size_t whole;    // to all of `to`
  std::size_t nearest;  // to the closest start of `to`
};

TEST(EditDistance, CountsChangesToEveryStartOfTheOtherSequence) {
  const std::vector<Case> cases = {
      {words({"save", "a", "note"}), words({"save", "a", "note"}), 0, 0, 0},
      {words({"save", "a", "note"}), words({"save", "the", "note", "book"}), 0, 2, 1},
      {words({"save", "a", "note"}), words({}), 0, 3, 3},
      {words({}), words({"a", "b"}), 0, 2, 0},
      // The sequence looked for, heard behind a short lead that may be passed over.
      {words({"s", "ey", "v"}), words({"dh", "ah", "s", "ey", "v", "ah"}), 2, 1, 0},
      {words({"s", "ey", "v"}), words({"dh", "ah", "s", "ey", "v", "ah"}), 0, 3, 2},
      {words({"a", "b", "c"}), words({"c", "b", "a"}), 0, 2, 2},
  };
  for (const auto& c : cases) {
    const auto row = editDistancesToPrefixes<std::string>(c.from, c.to, c.freeLead);
    ASSERT_EQ(row.size(), c.to.size() + 1);
    EXPECT_EQ(row.back(), c.whole) << ::testing::PrintToString(c.from) << " → " << ::testing::PrintToString(c.to);
    EXPECT_EQ(*std::min_element(row.begin(), row.end()), c.nearest) << ::testing::PrintToString(c.to);
  }
}

}  // namespace
}  // namespace orvak::text
