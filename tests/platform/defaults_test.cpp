/*
 * Tests a key-value store kept in a JSON file. Most tests set values through one `Defaults` and
 * then open a second one on the same path, which shows that each `set` writes the file at once.
 * Typed reads return nullopt both for an absent key and for a value of another kind. The store
 * keeps what it cannot read in the file and moves an unreadable file aside. A kill in the middle
 * of a write leaves the old file. Concurrent writers lose no key, and the standard file sits in
 * the config folder.
 */
#include "core/base/json.h"
#include "platform/defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include "core/base/log.h"
#include "platform/bundle.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using namespace orvak::platform;
using orvak::test::freshDir;

namespace {



// Each call gives a path in a folder from `freshDir`; the file itself is not made here, so tests
// that need content write it first.
fs::path freshFile() { return freshDir("defaults") / "defaults.json"; }

// Milliseconds are counted from 1970, so a negative count such as -1000 gives a time one second
// before it.
Date at(std::int64_t ms) { return Date(std::chrono::milliseconds(ms)); }

TEST(Defaults, EveryKindSurvivesTheFileWithItsKind) {
  // The edge values here are the largest int64, the smallest subnormal double, the infinities and
  // the double 2.0, which must come back as a double. They also include the text "1", which must
  // stay text, and empty text, list and data, which must stay present rather than read as absent.
  const std::pair<const char*, DefaultsValue> cases[] = {
      {"boolFalse", false},
      {"boolTrue", true},
      {"int", std::int64_t{-7}},
      {"intMax", std::numeric_limits<std::int64_t>::max()},
      {"wholeDouble", 2.0},
      {"double", 1.25},
      {"tiny", 5e-324},
      {"text", std::string("no")},
      {"emptyText", std::string()},
      {"numberText", std::string("1")},
      {"list", TextList{"Mail", "com.example/x", "é"}},
      {"emptyList", TextList{}},
      {"data", Data{0x00, 0xff, 0x7b, 0x22}},
      {"emptyData", Data{}},
      {"date", at(1773480413589)},
      {"dateBefore1970", at(-1000)},
      {"inf", std::numeric_limits<double>::infinity()},
      {"minusInf", -std::numeric_limits<double>::infinity()},
  };
  const fs::path file = freshFile();
  {
    // The inner block ends the writing store before anything is read back.
    Defaults d(file);
    for (const auto& [key, value] : cases) d.set(key, value);
  }
  Defaults reopened(file);
  // Comparing whole variants also checks the kind, so an int64 2 read back for the double 2.0
  // would fail.
  for (const auto& [key, value] : cases) EXPECT_EQ(reopened.object(key), value) << key;

  Defaults d(file);
  // NaN is checked on its own because NaN never equals itself, so the `EXPECT_EQ` in the loop
  // above could not pass for it.
  d.set("nan", std::numeric_limits<double>::quiet_NaN());
  // A temporary second store reads the file while `d` is still alive, which shows that `set` wrote
  // through.
  const auto nan = Defaults(file).number("nan");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

TEST(Defaults, TypedReadsTellAbsentFromAnotherKind) {
  Defaults d(freshFile());
  d.set("one", std::int64_t{1});
  d.set("yes", true);
  d.set("no", std::string("no"));
  d.set("half", 0.5);
  d.set("apps", TextList{"a"});

  // `boolean` gives nullopt for a value of another kind, while `flag` turns both absent and
  // another kind into false.
  EXPECT_EQ(d.boolean("one"), std::nullopt) << "an integer 1 is not a Boolean";
  EXPECT_FALSE(d.flag("one"));
  EXPECT_EQ(d.boolean("no"), std::nullopt);
  EXPECT_EQ(d.boolean("yes"), true);
  EXPECT_TRUE(d.flag("yes"));
  EXPECT_FALSE(d.flag("absent"));

  EXPECT_EQ(d.integer("half"), std::nullopt) << "a double is never narrowed to an integer";
  EXPECT_EQ(d.integer("yes"), std::nullopt);
  // Reads widen in one direction only: an int64 reads as a number, but a double never reads as an
  // integer.
  EXPECT_EQ(d.number("one"), 1.0) << "an integer is a number";
  EXPECT_EQ(d.number("half"), 0.5);
  EXPECT_EQ(d.number("no"), std::nullopt);

  EXPECT_EQ(d.text("apps"), std::nullopt);
  EXPECT_EQ(d.textList("no"), std::nullopt);
  EXPECT_EQ(d.data("no"), std::nullopt);
  EXPECT_EQ(d.date("one"), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(d.object("absent")));
  EXPECT_FALSE(d.contains("absent"));
  EXPECT_TRUE(d.contains("no"));
}

TEST(Defaults, RemovingAKeyTakesItOutOfTheFile) {
  const fs::path file = freshFile();
  Defaults d(file);
  d.set("a", true);
  d.set("b", std::int64_t{2});
  d.remove("a");
  // Setting `std::monostate` deletes the key just as `remove` does.
  d.set("b", std::monostate{});
  d.set("c", std::string("kept"));
  Defaults reopened(file);
  EXPECT_FALSE(reopened.contains("a"));
  EXPECT_FALSE(reopened.contains("b"));
  EXPECT_EQ(reopened.text("c"), "kept");
}

// Values the store cannot represent read as absent: a list of mixed kinds, null, a nested object,
// a data object whose text is not base64, and an integer beyond int64. When the file is saved
// again they are written back unchanged.
TEST(Defaults, HandWrittenFileKeepsWhatItCannotInterpretAndReadingChangesNothing) {
  const fs::path file = freshFile();
  const std::string original = R"({
    "sound": "no",
    "speed": 1,
    "hotkeyCode": 70000,
    "mixed": ["a", 1],
    "nothing": null,
    "future": {"color": "#ff0000"},
    "badData": {"data": "not base64!"},
    "huge": 18446744073709551615,
    "neverReadApps": ["com.example.app"]
  })";
  orvak::test::writeFile(file, original);
  {
    Defaults d(file);
    EXPECT_EQ(d.text("sound"), "no");
    EXPECT_EQ(d.integer("speed"), 1);
    EXPECT_EQ(d.integer("hotkeyCode"), 70000);
    EXPECT_EQ(d.textList("neverReadApps"), TextList{"com.example.app"});
    for (const char* unreadable : {"mixed", "nothing", "future", "badData", "huge"}) {
      EXPECT_FALSE(d.contains(unreadable)) << unreadable;
    }
  }
  // Opening and reading alone must leave the bytes exactly as they were.
  EXPECT_EQ(orvak::test::readFile(file), original) << "opening the store must not rewrite the file";

  Defaults d(file);
  d.set("sound", false);
  // "future" could not be read, yet setting it replaces it with text; the other members that could
  // not be read stay as they were.
  d.set("future", std::string("replaced"));
  const auto saved = orvak::json::parse(orvak::test::readFile(file));
  EXPECT_EQ(saved.at("mixed"), orvak::json::parse(R"(["a", 1])"));
  EXPECT_TRUE(saved.at("nothing").is_null());
  EXPECT_EQ(saved.at("badData"), orvak::json::parse(R"({"data": "not base64!"})"));
  EXPECT_EQ(saved.at("huge"), orvak::json::parse("18446744073709551615"));
  EXPECT_EQ(saved.at("future"), "replaced");
  EXPECT_EQ(saved.at("sound"), false);
}

// A newer version's file: a value nested far deeper than this build parses, under a key it does
// not know, and a key code it cannot use. The settings it knows are read; what it cannot use goes
// back into the file as it was written, byte for byte, when a setting changes.
TEST(Defaults, ANewerVersionsFileKeepsItsSettingsAndWhatThisBuildCannotUseAsWritten) {
  // The value is 600 levels deep and is kept as raw bytes. A 10,000-level file in a later test
  // makes the whole file unreadable instead. The odd spacing and the line break inside the member
  // check that it is copied byte for byte.
  const std::string deep = std::string(600, '[') + "{\"x\": 1,\n  \"y\" : [ ]}" + std::string(600, ']');
  struct Case {
    const char* name;
    std::string member;  // what this build cannot use, as written
  };
  const Case cases[] = {
      {"a value nested deeper than this build parses", "\"layout\": " + deep},
      {"a key code too large for an integer", "\"hotkeyCode\": 99999999999999999999"},
      {"a key code too large for an integer, negative", "\"hotkeyCode\": -99999999999999999999"},
      {"both", "\"hotkeyCode\": 99999999999999999999,\n  \"layout\": " + deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = freshFile();
    // The same layout is used for every case: a readable text value, the member this build cannot
    // use, then a double.
    orvak::test::writeFile(file, "{\n  \"appearance\": \"dark\",\n  " + c.member + ",\n  \"speed\": 1.5\n}\n");
    Defaults d(file);
    EXPECT_EQ(d.text("appearance"), "dark");
    EXPECT_EQ(d.number("speed"), 1.5);
    EXPECT_FALSE(d.contains("hotkeyCode")) << "a number it cannot use reads as absent";
    EXPECT_FALSE(d.contains("layout"));

    d.set("speed", 2.0);
    d.set("sound", false);
    // The known keys are written again in sorted order with two-space indents, and 2.0 keeps its
    // ".0". The unusable member is pasted in as it was written.
    EXPECT_EQ(orvak::test::readFile(file), "{\n  \"appearance\": \"dark\",\n  " + c.member +
                                               ",\n  \"sound\": false,\n  \"speed\": 2.0\n}\n");
    Defaults reopened(file);
    EXPECT_EQ(reopened.number("speed"), 2.0);
    EXPECT_EQ(reopened.boolean("sound"), false);
    EXPECT_EQ(reopened.text("appearance"), "dark");
  }

  // Setting a key it could not use replaces what was written there.
  const fs::path file = freshFile();
  orvak::test::writeFile(file, "{\"hotkeyCode\": 99999999999999999999, \"list\": [\"a\",\n \"b\"]}");
  Defaults d(file);
  // Setting a key whose old value could not be used drops that value. The "list" value, which
  // could be read, is then laid out in the store's own format.
  d.set("hotkeyCode", std::int64_t{62});
  EXPECT_EQ(orvak::test::readFile(file), "{\n  \"hotkeyCode\": 62,\n  \"list\": [\n    \"a\",\n    \"b\"\n  ]\n}\n");
  d.remove("hotkeyCode");
  d.remove("list");
  // A store with no keys is written as "{}" followed by a newline; the file is not deleted.
  EXPECT_EQ(orvak::test::readFile(file), "{}\n");
}

TEST(Defaults, UnreadableFileIsMovedAsideWithALogLine) {
  // 10,000 open brackets with nothing after them, so the whole file fails to parse.
  const std::string deep(10'000, '[');
  const std::pair<const char*, std::string_view> cases[] = {
      {"truncated", R"({"sound": tru)"},
      {"not an object", R"(["sound", true])"},
      {"invalid UTF-8", "{\"title\": \"caf\xe9\"}"},
      {"empty", ""},
      {"number beyond a double", R"({"speed": 1e400, "sound": true})"},
      {"nested too deep", deep},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    const fs::path file = freshFile();
    orvak::test::writeFile(file, bytes);
    Defaults d(file);
    EXPECT_FALSE(d.contains("sound"));
    // The bad file is moved away, and nothing new is written at this path until the next `set`.
    EXPECT_FALSE(fs::exists(file)) << "the store starts empty without writing yet";

    fs::path aside;
    // The file that was moved aside is found as the only other entry in the fresh folder.
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      if (e.path() != file) aside = e.path();
    }
    ASSERT_FALSE(aside.empty());
    // `rfind(prefix, 0) == 0` is a starts-with test, since the rest of the name may vary.
    EXPECT_EQ(aside.filename().string().rfind("defaults.json.unreadable-", 0), 0u);
    EXPECT_EQ(orvak::test::readFile(aside), bytes) << "the damaged file is kept as it was";

    // The log is flushed first so that the line is in the file before it is searched.
    orvak::Log::flush();
    EXPECT_NE(orvak::test::readFile(orvak::Log::url()).find("defaults: " + file.string() + " is unreadable"),
              std::string::npos);

    // The store still works after a move aside: this `set` creates a new file that a second store
    // can read.
    d.set("sound", true);
    EXPECT_EQ(Defaults(file).boolean("sound"), true);
  }
}

// A file that is there but cannot be read (a folder in its place cannot be read even by root)
// is not taken for an empty one: it stays where it is, untouched, and changes live in memory.
TEST(Defaults, FileThatCannotBeReadIsKeptAndNeverOverwritten) {
  const fs::path file = freshFile();
  fs::create_directory(file);
  orvak::test::writeFile(file / "inside", "kept");
  orvak::Log::flush();
  // The log size is noted so that the later search looks only at lines written after this point.
  const auto logBefore = orvak::test::readFile(orvak::Log::url()).size();
  Defaults d(file);
  d.set("sound", true);
  EXPECT_EQ(d.boolean("sound"), true) << "the session still has the change";
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_EQ(orvak::test::readFile(file / "inside"), "kept");
  // A count of 1 means the folder in the way is the only entry left in the parent folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "nothing moved aside, nothing written beside it";
  orvak::Log::flush();
  EXPECT_NE(orvak::test::readFile(orvak::Log::url())
                .substr(logBefore)
                .find("defaults: cannot read " + file.string() + " (it is a folder); changes will not be saved"),
            std::string::npos);
}

TEST(DefaultsDeathTest, CrashBetweenTemporaryFileAndRenameLeavesTheOldFile) {
  // The "threadsafe" style runs the death test again in a fresh copy of the test binary, instead
  // of forking the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const fs::path file = freshFile();
  Defaults(file).set("speed", 1.5);
  const std::string before = orvak::test::readFile(file);

  // The child's store gets a callback that raises SIGKILL. The test expects this to happen during
  // `set`, before the old file is replaced, so the child dies by that signal.
  EXPECT_EXIT(
      {
        Defaults dying(file, [] { std::raise(SIGKILL); });
        dying.set("speed", 2.0);
      },
      ::testing::KilledBySignal(SIGKILL), "");

  // The killed write left the file exactly as it was, byte for byte.
  EXPECT_EQ(orvak::test::readFile(file), before);
  Defaults after(file);
  EXPECT_EQ(after.number("speed"), 1.5);
  after.set("speed", 1.75);
  // A new `set` and a reread must both succeed even if the killed child left a temporary file
  // behind.
  EXPECT_EQ(Defaults(file).number("speed"), 1.75) << "a leftover temporary file does not get in the way";
}

// Four threads each set 25 keys of their own, 100 in all. Each thread also reads a shared key
// while the others write. Every key must be in the file once all threads have joined.
TEST(Defaults, ConcurrentWritersLoseNothing) {
  const fs::path file = freshFile();
  Defaults d(file);
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&d, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
        d.set(key, std::int64_t{k});
        EXPECT_EQ(d.integer(key), k);
        (void)d.object("t0k0");
      }
    });
  }
  for (auto& th : threads) th.join();
  Defaults reopened(file);
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      EXPECT_EQ(reopened.integer("t" + std::to_string(t) + "k" + std::to_string(k)), k);
    }
  }
}

TEST(Defaults, StandardStoreLivesInTheConfigFolder) {
  // The file is expected at .config/Orvak/defaults.json under the test's temporary home folder.
  EXPECT_EQ(Defaults::standardFile(), orvak::test::tempHome() / ".config/Orvak/defaults.json");
  EXPECT_EQ(Defaults::openStandard()->file(), Defaults::standardFile());
}

// `bundle::info` must return each entry as the value its accessor returns, with the right kind. A
// name that is not an entry gives `std::monostate`.
TEST(Bundle, EntriesHaveTheirKinds) {
  EXPECT_EQ(bundle::info(bundle::kIdentifier), DefaultsValue(bundle::identifier()));
  EXPECT_FALSE(bundle::identifier().empty());
  EXPECT_EQ(bundle::info(bundle::kShortVersion), DefaultsValue(bundle::shortVersion()));
  EXPECT_TRUE(std::holds_alternative<bool>(bundle::info(bundle::kRelease)));
  EXPECT_TRUE(std::holds_alternative<std::string>(bundle::info(bundle::kApi)));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bundle::info("OrvakName")));
}

}  // namespace
