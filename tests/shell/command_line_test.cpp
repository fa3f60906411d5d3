// Which arguments `orvak` refuses before it starts: its own and Qt's pass, with their values;
// anything else with a dash is named.
#include "app/shell/command_line.h"

#include <gtest/gtest.h>

namespace {

using orvak::shell::unknownOption;

TEST(CommandLine, AnOptionNeitherOursNorQtsIsNamedAndTheRestPass) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> refused;
  };
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"--read"}, std::nullopt},
      {{"orvak://auth?code=1", "orvak://page"}, std::nullopt},
      {{"-platform", "xcb", "-style=fusion", "--reverse"}, std::nullopt},
      // A value is taken as the option's, whatever it looks like.
      {{"-session", "-1a2b", "--read"}, std::nullopt},
      {{"--activation-token=abc"}, std::nullopt},
      {{"-"}, std::nullopt},
      {{"--bogus"}, "orvak: unknown option --bogus"},
      {{"--read", "-platformx"}, "orvak: unknown option -platformx"},
      {{"--render-voice", "only-one"}, "orvak: --render-voice needs its arguments"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unknownOption(c.args), c.refused) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
