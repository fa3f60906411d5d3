#include "core/page/wrapped_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/cleaner.h"
#include "core/text/text.h"

namespace orvak {
namespace {

// Rows as a terminal gives them, 40 columns wide at most.
struct Case {
  const char* what;
  std::string screen;
  std::string read;  // what the cleaner's normalising makes of the joined rows
};

TEST(WrappedRows, RowsOfOneParagraphJoinAndNothingElseDoes) {
  const std::vector<Case> cases = {
      {"a paragraph's rows, up to the blank row",
       "   The keeper climbs the tower at dusk and\n   lights the lamp before the first ship\n   comes.\n\n"
       "   At dawn he puts the flame out and then\n   writes.",
       "The keeper climbs the tower at dusk and lights the lamp before the first ship comes.\n\n"
       " At dawn he puts the flame out and then writes."},
      {"a heading above its indented text",
       "DESCRIPTION\n       The keeper climbs the tower at dusk\n       and lights the lamp.",
       "DESCRIPTION\n The keeper climbs the tower at dusk and lights the lamp."},
      {"a tag above its deeper indented text",
       "       --dusk TIME\n              Lights the lamp at the given\n              time.",
       "--dusk TIME\n Lights the lamp at the given time."},
      {"a short row ends its paragraph even without a blank row",
       "   The keeper climbs the tower at dusk and\n   lights it.\n   A calm night takes one line in the log.",
       "The keeper climbs the tower at dusk and lights it.\n A calm night takes one line in the log."},
      {"a list item is not the paragraph above",
       "   The keeper keeps three things in order,\n   * the lamp\n   * the log",
       "The keeper keeps three things in order,\n * the lamp\n * the log"},
      {"a word broken with groff's hyphen",
       "   The keeper writes the weather in the har\u2010\n   bour log every morning of the year.",
       "The keeper writes the weather in the harbour log every morning of the year."},
      {"a word broken with a plain hyphen",
       "   The keeper writes the weather in the har-\n   bour log every morning of the year.",
       "The keeper writes the weather in the harbour log every morning of the year."},
      {"an option at a row's end keeps its dashes",
       "   Give the file of the weather log with --\n   log so the harbour master can read it.",
       "Give the file of the weather log with -- log so the harbour master can read it."},
      {"trailing blanks of a row", "   The keeper climbs the tower at dusk and   \n   lights the lamp.",
       "The keeper climbs the tower at dusk and lights the lamp."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string joined = WrappedRows::join(c.screen);
    EXPECT_EQ(Cleaner::norm(joined), c.read);
    // Character for character: every offset still names the character on the screen.
    EXPECT_EQ(text::toUtf16(joined).length(), text::toUtf16(c.screen).length());
  }
}

TEST(WrappedRows, OffsetsKeepTheirCharactersAcrossAJoin) {
  const std::string screen = "   Lamp oil \u00E9t\u00E9 and wicks were bought in\n   the village.";
  const std::string joined = WrappedRows::join(screen);
  const auto a = text::toUtf16(screen);
  const auto b = text::toUtf16(joined);
  ASSERT_EQ(a.length(), b.length());
  for (int32_t i = 0; i < a.length(); ++i) {
    if (a.charAt(i) != b.charAt(i)) {
      EXPECT_TRUE(a.charAt(i) == u'\n' || a.charAt(i) == u' ') << "offset " << i;
    }
  }
}

}  // namespace
}  // namespace orvak
