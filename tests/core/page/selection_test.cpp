/*
 * Checks the selection helpers against small tables of cases. meaningful trims a selection and
 * keeps it only when it holds two words. locate and locateAll find where a selection's words stand
 * in a text, as grapheme ranges. find falls back to shorter pieces of a selection. Each row's name
 * or input is streamed into the failure message, so a failing row names itself.
 */
#include "core/page/selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Selection = orvak::Selection;
using orvak::text::GraphemeRange;

// Trimming also takes off no-break space and the paragraph separator, while an inner tab stays.
// The last row shows that two dash runs count as two words here, although locate treats
// punctuation-only runs as no words.
TEST(SelectionTest, MeaningfulNeedsTwoWordsAndTrims) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                         {"", std::nullopt},
                                         {" \n\t ", std::nullopt},
                                         {"  single.\n", std::nullopt},
                                         {"\n two words \n", "two words"},
                                         {"one\ttwo", "one\ttwo"},
                                         {"\u00A0— —\u2029", "— —"}}) {
    EXPECT_EQ(Selection::meaningful(c.in), c.out) << c.in.value_or("<none>");
  }
}

TEST(SelectionTest, LocateMatchesWordsWhateverTheSpacingCaseAndPunctuation) {
  struct Case {
    const char* name;
    std::string selection;
    std::string text;
    std::optional<GraphemeRange> range;
  };
  // Ranges are half-open grapheme offsets into the text, and they take in a matched word's own
  // punctuation. In "the quick\nbrown fox." quick starts at 4 and the full stop sits at 19, so the
  // range is {4, 20}. In "Don't stop me now" the match ends after stop, at 10.
  const std::vector<Case> cases{
      {"exact", "quick brown", "The quick brown fox", GraphemeRange{4, 15}},
      {"spacing, line breaks and case", "Quick   BROWN\n\nfox", "the quick\nbrown fox.",
       GraphemeRange{4, 20}},
      {"curly quotes and a full stop", "\u201Cit was the best of times.\u201D",
       "He said it was the best of times, and left.", GraphemeRange{8, 33}},
      {"inner punctuation is ignored", "dont stop", "Don't stop me now", GraphemeRange{0, 10}},
      {"first of two occurrences", "to be", "To be, or not to be", GraphemeRange{0, 6}},
      {"canonically equal accents", "\u00E9lan vital", "pure e\u0301lan vital",
       GraphemeRange{5, 15}},
      {"offsets count graphemes", "two words", "\U0001F1EB\U0001F1F7 e\u0301 two words",
       GraphemeRange{4, 13}},
      {"punctuation-only runs are not words", "red \u2014 green", "red green",
       GraphemeRange{0, 9}},
      {"not present", "purple elephant", "The quick brown fox", std::nullopt},
      {"words out of order", "brown quick", "The quick brown fox", std::nullopt},
      {"longer than the text", "the quick brown fox jumps", "the quick brown", std::nullopt},
      {"no words in the selection", " \u2014 ... ", "some text \u2014 here", std::nullopt},
      {"empty text", "two words", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // Each miss (absent, reordered, too long, wordless, empty text) must come back as nullopt, not
    // as an empty range.
    EXPECT_EQ(Selection::locate(c.selection, c.text), c.range) << c.name;
  }
}

// A selection made with the mouse in a PDF viewer begins and ends where the pointer was, often
// inside a word: its edge words are pieces of the text's. Whole words win over pieces; every run
// is given, so the read can pick the one the user sees.
TEST(SelectionTest, LocateAllGivesEveryRunAndTakesEdgeWordsCutByTheMouse) {
  struct Case {
    const char* name;
    std::string selection;
    std::string text;
    std::vector<GraphemeRange> ranges;
  };
  const std::string council = "The council kept the records of the work.";
  // A cut edge word stretches the range to the whole word of the text. "he council kept the
  // record" covers The at 0 through records, which ends at 28. In "She said so, and he said no."
  // only the whole match at 17 is given, not the piece in She at 0.
  const std::vector<Case> cases{
      {"every run, in order", "the tower", "Up the tower; down the tower.",
       {GraphemeRange{3, 13}, GraphemeRange{19, 29}}},  // a word's punctuation is its own
      {"first and last words cut", "he council kept the record", council, {GraphemeRange{0, 28}}},
      {"one word cut at each end", "ouncil kep", council, {GraphemeRange{4, 16}}},
      {"whole words win over pieces", "he said", "She said so, and he said no.", {GraphemeRange{17, 24}}},
      {"pieces when no whole run", "he sai", "She said so.", {GraphemeRange{0, 8}}},
      {"an inner word must be whole", "council ke the", council, {}},
      {"a cut last word is a word's beginning, not its end", "the ecords", council, {}},
      {"a cut first word is a word's end, not its beginning", "counc kept", council, {}},
  };
  for (const Case& c : cases) {
    // locateAll gives its runs in text order, so locate must equal the first one, or nullopt when
    // there are none.
    EXPECT_EQ(Selection::locateAll(c.selection, c.text), c.ranges) << c.name;
    EXPECT_EQ(Selection::locate(c.selection, c.text),
              c.ranges.empty() ? std::nullopt : std::optional(c.ranges.front()))
        << c.name;
  }
}

TEST(SelectionTest, FindFallsBackToShorterPiecesOfTheSelection) {
  const std::string text =
      "Intro words here. One two three four five six seven eight nine ten eleven twelve. End.";
  // "Intro words here. " is 18 characters, so One begins at 18.
  const int32_t one = 18;
  // The text is ASCII, so std::string::find's byte offsets are also character offsets.
  const int32_t three = static_cast<int32_t>(text.find("three"));
  const int32_t seven = static_cast<int32_t>(text.find("seven"));
  struct Case {
    const char* name;
    std::string selection;
    std::optional<int32_t> at;
  };
  // The rows show which tails are accepted. A six-word matching tail is found at its first word:
  // for "X six seven eight nine ten eleven" that is six, four characters before seven. A five-word
  // tail gives nullopt.
  const std::vector<Case> cases{
      {"whole selection", "one two three", one},
      {"12 words, middle altered: first 8 words",
       "one two three four five six seven eight nein zehn eleven twelve", one},
      {"12 words, 7th altered: first 5 words",
       "one two three four five six sept eight nine ten eleven twelve", one},
      {"12 words, only the last 6 match: where the tail is",
       "uno dos tres four five six seven eight nine ten eleven twelve.", seven},
      {"7 words, only the last 6 match", "X six seven eight nine ten eleven", seven - 4},
      {"6 words: first 5 words", "three four five six seven eighty", three},
      {"6 words, only the tail matches: too short to trust", "X four five six seven eight",
       std::nullopt},
      {"nothing matches", "nothing of this appears in the text at all, none", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Selection::find(c.selection, text), c.at) << c.name;
  }
}
