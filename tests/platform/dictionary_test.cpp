/*
 * Tests a dictionary that reads dictd databases from a fixture folder. It lists headwords across
 * databases and looks a word up in each database in the given order. It also turns WordNet and
 * GCIDE entries into a plain form, which `Definition::spoken` reads as a sentence. A damaged
 * database is skipped after one log line and is not read again.
 */
#include "platform/linux/dictd_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/page/definition.h"
#include "tests/support/temp_home.h"

namespace orvak::platform {
namespace {

// Tests run in the source folder.
const std::filesystem::path kFixtures = "tests/fixtures/dict";

// Returns nullopt when no database has the word; otherwise it returns the sentence made from the
// entry.
std::optional<std::string> spoken(Dictionary& dict, const std::string& word) {
  const auto entry = dict.entry(word);
  if (!entry) return std::nullopt;
  return Definition::spoken(word, *entry);
}

// The headwords of every installed database in turn, without dictd's own entries; a database
// missing is passed over.
TEST(DictdDictionary, HeadwordsOfTheInstalledDatabases) {
  // Headwords come database by database in the listed order, wn before gcide, and "missing" adds
  // nothing. The same word can appear twice with different case, once from each database.
  EXPECT_EQ(dictdHeadwords(kFixtures, {"wn", "missing", "gcide"}),
            (std::vector<std::string>{"happy", "ice cream", "quickly", "serendipity", "well", "Ablaze", "Serendipity"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(dictdHeadwords(kFixtures / "nowhere").empty());
}

TEST(DictdDictionary, EntriesBecomeTheSpokenDefinition) {
  std::vector<std::string> log;
  auto dict = makeDictdDictionary(kFixtures, {"wn", "gcide"}, [&](const std::string& l) { log.push_back(l); });
  // Lookups ignore case: "Ice Cream" finds "ice cream". The sentence keeps the spelling that was
  // asked for. An empty word finds nothing.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"serendipity", "serendipity, noun: good luck in making unexpected and fortunate discoveries."},
      {"happy", "happy, adjective: enjoying or showing or marked by joy or pleasure."},
      {"quickly", "quickly, adverb: with rapid movements."},
      {"well", "well, noun: a deep hole or shaft dug or drilled to obtain water or oil."},
      {"Ice Cream", "Ice Cream, noun: frozen dessert containing cream and sugar and flavoring."},
      {"ablaze", "ablaze, adverb: On fire; in a blaze, gleaming."},  // only in the second database
      {"zebra", std::nullopt},
      {"", std::nullopt},
  };
  // `log` must stay empty, because good databases write no log line.
  for (const auto& [word, expected] : cases) EXPECT_EQ(spoken(*dict, word), expected) << word;
  EXPECT_TRUE(log.empty());
}

TEST(DictdDictionary, TheFormsTheDictionariesWriteBecomeThePlainOne) {
  // Each result is headword, pronunciation and body, split by " | ". Part-of-speech letters become
  // words, sense numbers lose their colons and the lines are joined. Quotes and bracketed notes
  // are dropped, and "a hole; ..." becomes "a hole: ...".
  EXPECT_EQ(plainFromWordNet("well\n    n 1: a hole; \"dig a\n      well\"\n    2: a spring\n    v 1: come up\n"),
            "well |  | noun 1 a hole: dig a well 2 a spring verb 1 come up");
  EXPECT_EQ(plainFromGcide("Ablaze \\A*blaze\"\\, adv. [Pref.]\n   1. On fire.\n   [1913 Webster]\n   2. Excited.\n"),
            "Ablaze | A*blaze\" | adverb 1 On fire 2 Excited");
  // A headword with no definition gives nullopt, with or without a trailing newline.
  EXPECT_EQ(plainFromWordNet("word\n"), std::nullopt);
  EXPECT_EQ(plainFromWordNet("word"), std::nullopt);
}

TEST(DictdDictionary, ADamagedDatabaseIsSkippedWithOneLineAndTheNextOneAnswers) {
  const auto dir = test::freshDir("dict");
  std::filesystem::copy(kFixtures, dir);
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"text not gzip", "wn.dict.dz", "this is not compressed"},
      {"chunks cut short", "wn.dict.dz", ""},  // filled below: the real file, truncated
      {"offsets that do not read", "wn.index", "serendipity\t!!\t??\n"},
  };
  std::string real;
  {
    std::ifstream in(kFixtures / "wn.dict.dz", std::ios::binary);
    real.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The loop takes each case by value so that the truncated case can fill in its bytes.
  for (auto c : cases) {
    // Each case starts from a fresh copy, so the damage from one case does not carry into the
    // next.
    std::filesystem::remove_all(dir);
    std::filesystem::copy(kFixtures, dir);
    // This is the real compressed file cut to its first half.
    if (c.bytes.empty()) c.bytes = real.substr(0, real.size() / 2);
    std::ofstream(dir / c.file, std::ios::binary | std::ios::trunc) << c.bytes;
    std::vector<std::string> log;
    auto dict = makeDictdDictionary(dir, {"wn", "gcide"}, [&](const std::string& l) { log.push_back(l); });
    const auto entry = dict->entry("serendipity");
    ASSERT_TRUE(entry.has_value()) << c.name;
    // The text expected here is gcide's definition, not wn's, which shows that the lookup fell
    // through to the next database.
    EXPECT_EQ(Definition::spoken("serendipity", *entry),
              "serendipity, noun: The happy faculty, or luck, of finding unexpected agreeable things by accident.")
        << c.name;
    ASSERT_EQ(log.size(), 1u) << c.name;
    EXPECT_TRUE(log[0].starts_with("dictionary: wn skipped: ")) << log[0];
    dict->entry("serendipity");
    // A second lookup adds no log line, because the damaged database stays skipped.
    EXPECT_EQ(log.size(), 1u) << c.name;  // not read again
  }
}

TEST(DictdDictionary, NoDatabaseAtAllGivesNothing) {
  // An empty folder gives a dictionary whose lookups return nullopt instead of failing.
  auto dict = makeDictdDictionary(test::freshDir("nodict"), {"wn", "gcide"}, [](const std::string&) {});
  EXPECT_EQ(dict->entry("serendipity"), std::nullopt);
}

}  // namespace
}  // namespace orvak::platform
