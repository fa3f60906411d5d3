// Saving a highlight or a note while the library cannot take it: another program's write
// transaction (a backup, a second process) or a read-only database.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/library/spilling_research_store.h"
#include "tests/core/library/library_fixtures.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using namespace orvak;
using namespace std::chrono_literals;
using test::item;

namespace {

struct Library {
  fs::path db;
  fs::path research;
};

Library freshLibrary() {
  const auto dir = test::freshDir("locked");
  return {dir / "notes.sqlite", dir / "research.jsonl"};
}

NotesStore::Options waitingFor(std::chrono::milliseconds wait) {
  NotesStore::Options options;
  options.busyTimeout = wait;
  return options;
}

}  // namespace

// A lock held for two seconds is waited out: the note is in the database, nothing in the file.
TEST(NotesLockTest, SaveWaitsOutAShortLock) {
  const auto lib = freshLibrary();
  auto database = std::make_shared<NotesStore>(lib.db, lib.research, waitingFor(60s));
  SpillingResearchStore store(database, lib.research);
  test::RawDb other(lib.db);
  other.exec("BEGIN EXCLUSIVE");
  std::thread holder([&] {
    std::this_thread::sleep_for(2s);  // how long the other program keeps its transaction
    other.exec("COMMIT");
  });
  store.save(item(100, "kept through the lock"));
  holder.join();
  EXPECT_EQ(other.integer("SELECT count(*) FROM items WHERE quote = 'kept through the lock'"), 1);
  EXPECT_FALSE(fs::exists(lib.research));
}

// Past the wait (a lock held for a minute, or a database that takes no writes) the item goes to
// the research file, is among the newest items at once, and is in the library after the next
// opening.
TEST(NotesLockTest, SaveTheLibraryRefusesGoesToTheResearchFileAndIsImportedAtTheNextOpening) {
  struct Case {
    const char* name;
    std::function<void(NotesStore&, test::RawDb&)> refuse;
    std::function<void(test::RawDb&)> release;
  };
  const Case cases[] = {
      {"locked", [](NotesStore&, test::RawDb& other) { other.exec("BEGIN EXCLUSIVE"); },
       [](test::RawDb& other) { other.exec("COMMIT"); }},
      {"read-only", [](NotesStore& db, test::RawDb&) { db.exec("PRAGMA query_only = ON"); },
       [](test::RawDb&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lib = freshLibrary();
    {
      auto database = std::make_shared<NotesStore>(lib.db, lib.research, waitingFor(50ms));
      database->insert(item(50, "saved before"));
      SpillingResearchStore store(database, lib.research);
      test::RawDb other(lib.db);
      c.refuse(*database, other);
      test::LogTail log;
      store.save(item(100, "saved while refused"));
      EXPECT_EQ(log.count("research.jsonl"), 1) << log.text();
      const auto newest = store.recent(2);
      ASSERT_EQ(newest.size(), 2u);
      EXPECT_EQ(newest[0].quote, "saved while refused");
      EXPECT_EQ(newest[1].quote, "saved before");
      c.release(other);
      EXPECT_EQ(other.integer("SELECT count(*) FROM items"), 1);
    }
    const auto lines = decodeResearchLines(test::readFile(lib.research));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].quote, "saved while refused");
    NotesStore reopened(lib.db, lib.research);
    const auto items = reopened.recentItems(5);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].item.quote, "saved while refused");
  }
}

// When the research file cannot take it either, the save fails and says why, both ways.
TEST(NotesLockTest, SaveFailsOnlyWhenBothRefuse) {
  const auto lib = freshLibrary();
  fs::create_directories(lib.research);  // a folder where the file would go
  auto database = std::make_shared<NotesStore>(lib.db, std::nullopt, waitingFor(50ms));
  SpillingResearchStore store(database, lib.research);
  test::RawDb other(lib.db);
  other.exec("BEGIN EXCLUSIVE");
  try {
    store.save(item(100, "nowhere to go"));
    ADD_FAILURE() << "the save succeeded";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("locked"), std::string::npos) << what;
    EXPECT_NE(what.find("research.jsonl"), std::string::npos) << what;
  }
  other.exec("COMMIT");
  EXPECT_TRUE(store.recent(5).empty());
}

// A library a newer Orvak wrote takes nothing: a note saved meanwhile goes to the research file,
// is among the newest items at once, and stays in the file at the next opening, for the version
// that knows the library.
TEST(NotesLockTest, ASaveInALibraryANewerVersionWroteGoesToTheResearchFileAndStaysThere) {
  const auto lib = freshLibrary();
  { NotesStore(lib.db, std::nullopt).insert(item(50, "saved before")); }
  test::RawDb(lib.db).exec("ALTER TABLE items ADD COLUMN rating INTEGER");
  {
    auto database = std::make_shared<NotesStore>(lib.db, lib.research);
    SpillingResearchStore store(database, lib.research);
    store.save(item(100, "saved meanwhile"));
    const auto newest = store.recent(2);
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].quote, "saved meanwhile");
    EXPECT_EQ(newest[1].quote, "saved before");
  }
  NotesStore reopened(lib.db, lib.research);
  EXPECT_EQ(reopened.count(), 1);
  const auto lines = decodeResearchLines(test::readFile(lib.research));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].quote, "saved meanwhile");
}
