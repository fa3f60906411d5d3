/*
 * Checks that WrappedRows::join and WrappedRows::joinProse turn rows broken by a terminal or a
 * fill command back into paragraphs. Each case gives the screen and what Cleaner::norm reads from
 * the joined text. The join must keep the screen's UTF-16 length, so it only replaces characters
 * in place, and any offset into the joined text still points at the same place on screen.
 * joinProse must also leave its own output unchanged.
 */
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
  // A row joins the next only within one paragraph. A blank row, a short row, a heading or tag
  // above deeper indentation, and a list item each end the paragraph. A hyphen at a row's end
  // drops out of the read, but a double dash stays as an option's dashes.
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
    // norm folds the indentation, so a kept break followed by indented text reads as a newline and
    // one space.
    EXPECT_EQ(Cleaner::norm(joined), c.read);
    // Character for character: every offset still names the character on the screen.
    EXPECT_EQ(text::toUtf16(joined).length(), text::toUtf16(c.screen).length());
  }
}

// `words` filled to `width` columns as a text editor's fill command does, each row after the first
// indented by `indent`, the first by `firstIndent`.
std::string filledTo(std::string_view words, std::size_t width, std::size_t firstIndent = 0, std::size_t indent = 0) {
  // Rows start as one row holding only the first indent. empty stays true until a word lands on
  // the current row, since the row's size alone cannot tell indentation from words.
  std::vector<std::string> rows{std::string(firstIndent, ' ')};
  bool empty = true;
  for (std::size_t at = 0; at < words.size();) {
    const std::size_t end = std::min(words.find(' ', at), words.size());
    const std::string_view word = words.substr(at, end - at);
    // The width counts the indentation, and a word wider than width still goes alone onto an empty
    // row. For filledTo("a bb ccc", 4): a goes first, then bb fits as 1 + 1 + 2 = 4, then ccc
    // would make 8 and starts a new row, giving "a bb\nccc".
    if (!empty && rows.back().size() + 1 + word.size() > width) {
      rows.emplace_back(indent, ' ');
      empty = true;
    }
    if (!empty) rows.back() += ' ';
    rows.back() += word;
    empty = false;
    // Words are split at single spaces. After the last word, end is size(), so at moves past it
    // and the loop stops.
    at = end + 1;
  }
  std::string out;
  // Rows are joined by newlines, with none after the last row.
  for (const auto& row : rows) out += (out.empty() ? "" : "\n") + row;
  return out;
}

const std::string kFilledKeeper =
    "The keeper climbs the tower at dusk and lights the lamp before the first ship comes round the point. "
    "He writes the weather in the log, the wind and the sea, and the names of the boats that pass.";
const std::string kFilledStorm =
    "In the great storm of the ninth winter the lamp burned all night while the sea broke over the lower "
    "gallery. Nobody on the pier saw the beam fail once.";

TEST(WrappedRows, AFilledTextsParagraphsReadAsOneLineEachAndItsShortLinesStay) {
  // Only rows wrapped at a paragraph's common width join. Lines that reach no such width stay as
  // they are: a poem's, code's, a greeting's, a list's. A row longer than the width, like the
  // address, joins its paragraph without changing the width the other rows are measured against.
  const std::vector<Case> cases = {
      {"paragraphs filled to 72 columns between blank lines",
       filledTo(kFilledKeeper, 72) + "\n\n" + filledTo(kFilledStorm, 72), kFilledKeeper + "\n\n" + kFilledStorm},
      {"paragraphs told apart by their first row's indentation alone",
       filledTo(kFilledKeeper, 60, 4) + "\n" + filledTo(kFilledStorm, 60, 4), kFilledKeeper + "\n " + kFilledStorm},
      {"a quotation indented further than the text above it",
       filledTo(kFilledKeeper, 60) + "\n" + filledTo(kFilledStorm, 60, 6, 6), kFilledKeeper + "\n " + kFilledStorm},
      {"a greeting, a list and a signature keep their lines",
       "Dear Ada,\n\n" + filledTo(kFilledKeeper, 50) + "\n- the lamp\n- the log\n\nYours,\nBram",
       "Dear Ada,\n\n" + kFilledKeeper + "\n- the lamp\n- the log\n\nYours,\nBram"},
      {"an address longer than the fill width goes on in its paragraph and leaves the width alone",
       filledTo(kFilledKeeper, 50) + "\nhttps://example.org/harbour/records/the-keepers-log/winter-storms\n" +
           filledTo(kFilledStorm, 50),
       kFilledKeeper + " https://example.org/harbour/records/the-keepers-log/winter-storms " + kFilledStorm},
      {"a poem's lines, which fill no width",
       "The lamp is lit,\nthe sea is wide,\nthe keeper sleeps\nat the tower's side.",
       "The lamp is lit,\nthe sea is wide,\nthe keeper sleeps\nat the tower's side."},
      {"code, whose rows reach no common width",
       "int main() {\n  light(lamp, /*brightness=*/100, /*colour=*/white, /*sweep=*/12);\n  return 0;\n}",
       "int main() {\n light(lamp, /*brightness=*/100, /*colour=*/white, /*sweep=*/12);\n return 0;\n}"},
  };
  for (const Case& c : cases) {
    // The screen goes into the trace because filledTo builds it and the case does not spell it
    // out.
    SCOPED_TRACE(c.what + std::string("\n") + c.screen);
    const std::string joined = WrappedRows::joinProse(c.screen);
    EXPECT_EQ(Cleaner::norm(joined), c.read);
    EXPECT_EQ(text::toUtf16(joined).length(), text::toUtf16(c.screen).length());
    // A walk kept and read again is joined no further.
    EXPECT_EQ(WrappedRows::joinProse(joined), joined);
  }
}

TEST(WrappedRows, OffsetsKeepTheirCharactersAcrossAJoin) {
  // The two é are one UTF-16 unit each, so the offsets after them also check that non-ASCII text
  // keeps its place.
  const std::string screen = "   Lamp oil \u00E9t\u00E9 and wicks were bought in\n   the village.";
  const std::string joined = WrappedRows::join(screen);
  const auto a = text::toUtf16(screen);
  const auto b = text::toUtf16(joined);
  ASSERT_EQ(a.length(), b.length());
  for (int32_t i = 0; i < a.length(); ++i) {
    if (a.charAt(i) != b.charAt(i)) {
      // The join may change only a screen newline or space: row breaks and indentation are
      // rewritten in place, and nothing else moves.
      EXPECT_TRUE(a.charAt(i) == u'\n' || a.charAt(i) == u' ') << "offset " << i;
    }
  }
}

}  // namespace
}  // namespace orvak
