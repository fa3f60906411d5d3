/*
 * Checks the shared cleaner vocabulary: the exact size of each lookup table, that repeated calls
 * return one object, and what the timestamp, count, credit and byline patterns accept or reject
 * through Cleaner::matchesAny and Cleaner::matches. The set lookups are checked to match whole
 * lowercase names only, never a longer name that starts with a listed one.
 */
#include "core/page/cleaner_vocabulary.h"

#include <gtest/gtest.h>

#include "core/page/cleaner.h"

namespace Cleaner = orvak::Cleaner;

// The counts pin each table's size, so adding or dropping an entry in the vocabulary means
// changing the matching number here too.
TEST(CleanerVocabularyTest, TableSizes) {
  const auto& v = Cleaner::vocabulary();
  EXPECT_EQ(v.dropRoles.size(), 28u);
  EXPECT_EQ(v.dropSubroles.size(), 14u);
  EXPECT_EQ(v.containerRoles.size(), 7u);
  EXPECT_EQ(v.junkClassSubstrings.size(), 28u);
  EXPECT_EQ(v.sidebarClasses.size(), 17u);
  EXPECT_EQ(v.priorityClasses.size(), 9u);
  EXPECT_EQ(v.uiLabels.size(), 72u);
  EXPECT_EQ(v.mailLabels.size(), 36u);
  EXPECT_EQ(v.mailHosts.size(), 4u);
  EXPECT_EQ(v.timestampPatterns.size(), 6u);
  EXPECT_EQ(v.mailPatterns.size(), 4u);
  EXPECT_EQ(v.replyMarkers.size(), 8u);
  EXPECT_EQ(v.backMatterHeadings.size(), 12u);
  EXPECT_EQ(&Cleaner::vocabulary(), &v);  // built once
}

TEST(CleanerVocabularyTest, TimestampShapes) {
  const auto& ts = Cleaner::vocabulary().timestampPatterns;
  // Each shape must match at least one of the timestamp patterns; matchesAny is true as soon as
  // any one of them does.
  for (const char* yes : {"3:45 PM EST", "yesterday at 9:12", "5 mins ago", "Sept 3, 2024 at 10:00 am", "12/03/24",
                          "Tue 9:15", "14:05:59", "Today", "2h", "DEC 24"}) {
    EXPECT_TRUE(Cleaner::matchesAny(ts, yes)) << yes;
  }
  // The rejects are a time followed by a word, a spelled-out number, a date of two fields only,
  // and a text that begins like a timestamp but runs on long past it.
  for (const char* no : {"3:45 tomorrow", "Five minutes", "May the force", "12/03",
                         "yesterday at 9:12 we met the whole team there"}) {  // the last has 41+ characters
    EXPECT_FALSE(Cleaner::matchesAny(ts, no)) << no;
  }
}

TEST(CleanerVocabularyTest, CountCreditAndBylineShapes) {
  const auto& v = Cleaner::vocabulary();
  // A count is a bare number, with optional commas, decimals and one magnitude letter, possibly
  // after a space; a word after it, a unit of two letters, or a letter with no number fails.
  for (const char* yes : {"1.2K", "12", "3,401", "7 M", "1.5b"}) EXPECT_TRUE(Cleaner::matches(v.countPattern, yes)) << yes;
  for (const char* no : {"1.2K views", "K", "12 KB", "v2"}) EXPECT_FALSE(Cleaner::matches(v.countPattern, no)) << no;

  // Credits are a photo or credit label before a colon in any case, or an agency name; the rejects
  // show the label or agency must be a whole word, not the start of a longer one.
  for (const char* yes : {"Photo: Jane Roe", "PHOTOGRAPH : x", "Credits: the team", "Getty Images",
                          "A crowd (AP Photo/John Doe)", "Reuters/Someone", "AFP via Getty"}) {
    EXPECT_TRUE(Cleaner::matches(v.creditPattern, yes)) << yes;
  }
  for (const char* no : {"photographers met", "the image of a man", "Associated Pressure"}) {
    EXPECT_FALSE(Cleaner::matches(v.creditPattern, no)) << no;
  }

  for (const char* yes : {"By Jane Doe", "by Jane O\u2019Neil and Max M\u00fcller", "BY ANNA K. LEE, Staff writer",
                          "By Émile Zola & Guy Maupassant"}) {
    EXPECT_TRUE(Cleaner::matches(v.bylinePattern, yes)) << yes;
  }
  // A byline must start with the whole word By and go on with capitalised names; a lowercase word
  // after the names, By inside another word, or a long run of single letters fails.
  for (const char* no : {"By the river", "Standby Jane", "By Jane the doctor", "By A B C D E F G H I"}) {
    EXPECT_FALSE(Cleaner::matches(v.bylinePattern, no)) << no;
  }
}

// The sets hold whole names, so a longer label or class that begins with a listed one is not
// found.
TEST(CleanerVocabularyTest, ClassAndLabelLookupsAreWholeLowercaseNames) {
  const auto& v = Cleaner::vocabulary();
  EXPECT_FALSE(v.sidebarClasses.contains("sidebar-left"));
  EXPECT_TRUE(v.sidebarClasses.contains("sidebar"));
  EXPECT_TRUE(v.uiLabels.contains("show more"));
  EXPECT_FALSE(v.uiLabels.contains("show more replies"));
}
