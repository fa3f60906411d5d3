/*
 * Checks markedFront, which drops marked processes that are X server clients and returns one only
 * when exactly one distinct process remains; a duplicate counts once, and none or two remaining
 * give no answer.
 */
#include "platform/front_application.h"

#include <gtest/gtest.h>

namespace orvak::platform {
namespace {

TEST(MarkedFront, TheOneMarkedApplicationThatIsNoServerClientIsInFront) {
  const struct {
    const char* name;
    std::vector<pid_t> marked;
    std::vector<pid_t> serverClients;
    std::optional<pid_t> front;
  } cases[] = {
      {"one Wayland application marked", {40}, {7, 8}, 40},
      {"nothing marked", {}, {7}, std::nullopt},
      {"only an X client marked: X would have named its window", {7}, {7, 8}, std::nullopt},
      {"an X client's stale mark beside a Wayland application's", {7, 40}, {7}, 40},
      {"two Wayland applications marked", {40, 41}, {7}, std::nullopt},
      {"one application listed twice", {40, 40}, {}, 40},
      {"no X clients at all", {40}, {}, 40},
  };
  // The row's name goes out with a failed comparison, so the broken table entry is named.
  for (const auto& c : cases) EXPECT_EQ(markedFront(c.marked, c.serverClients), c.front) << c.name;
}

}  // namespace
}  // namespace orvak::platform
