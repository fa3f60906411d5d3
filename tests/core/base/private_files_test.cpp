#include "core/base/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/base/atomic_file.h"
#include "core/base/jsonl.h"
#include "core/library/notes_store.h"
#include "tests/core/library/library_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using namespace orvak;

namespace {

// The process's umask for as long as it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

std::string mode(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return "missing";
  char text[8];
  std::snprintf(text, sizeof text, "%o", st.st_mode & 07777);
  return text;
}

}  // namespace

// Under the usual umask 022 the library (with its journal files while it is open), the records
// and the settings are their owner's alone, folders included; an export keeps the user's usual
// permissions.
TEST(PrivateFilesTest, WhatOrvakMakesIsTheOwnersOnlyUnderTheUsualUmask) {
  const ScopedUmask mask(022);
  const auto dir = test::freshDir("private");
  struct Expect {
    fs::path path;
    const char* mode;
  };
  {
    NotesStore store(dir / "support" / "notes.sqlite", std::nullopt);
    store.insert(test::item(100, "a quote"));
    for (const char* name : {"", "notes.sqlite", "notes.sqlite-wal", "notes.sqlite-shm"}) {
      const auto p = dir / "support" / name;
      EXPECT_EQ(mode(p), *name ? "600" : "700") << p;
    }
  }
  JSONL::appendBytes("{}\n", dir / "state" / "reads.jsonl");
  writeFileAtomically(dir / "config" / "defaults.json", "{}");
  writeFileAtomically(dir / "export" / "notes.md", "# Notes\n", FileMode::userDocument);
  // The first file of a fresh start may lie deeper than the folder it lives in (a crash report
  // in the logs folder, a capture dump), and the folders above may be missing too.
  writeFileAtomically(dir / "fresh" / ".local" / "state" / "Orvak" / "crashes" / "last.crash", "report");
  const Expect cases[] = {
      {dir / "state", "700"},
      {dir / "state" / "reads.jsonl", "600"},
      {dir / "config", "700"},
      {dir / "config" / "defaults.json", "600"},
      {dir / "export", "755"},
      {dir / "export" / "notes.md", "644"},
      {dir / "fresh" / ".local" / "state", "700"},
      {dir / "fresh" / ".local" / "state" / "Orvak", "700"},
      {dir / "fresh" / ".local" / "state" / "Orvak" / "crashes", "700"},
      {dir / "fresh" / ".local" / "state" / "Orvak" / "crashes" / "last.crash", "600"},
  };
  for (const auto& c : cases) EXPECT_EQ(mode(c.path), c.mode) << c.path;
}

// Whatever the umask, a folder of ours is made owner-only, and one that was there is left alone.
TEST(PrivateFilesTest, FoldersAreOwnerOnlyWhateverTheUmaskAndAFolderThatWasThereIsKept) {
  for (const mode_t umask : {mode_t{0}, mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(umask);
    const ScopedUmask mask(umask);
    const auto dir = test::freshDir("umask");
    fs::create_directory(dir / "users");
    fs::permissions(dir / "users", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    std::error_code ec;
    private_files::makeFolder(dir / "users" / "Orvak" / "captures", ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(mode(dir / "users"), "750");
    EXPECT_EQ(mode(dir / "users" / "Orvak"), "700");
    EXPECT_EQ(mode(dir / "users" / "Orvak" / "captures"), "700");
  }
}

// Folders and files an older Orvak left open are tightened; a link is not followed out of the
// tree, and a folder that exists is not changed by making it.
TEST(PrivateFilesTest, TighteningTakesGroupAndOthersOffATreeAndLeavesWhatLinksPointTo) {
  const ScopedUmask mask(022);
  const auto dir = test::freshDir("tighten");
  const auto root = dir / "Orvak";
  test::writeFile(root / "orvak.log", "a line\n");
  test::writeFile(root / "crashes" / "old.crash", "report\n");
  test::writeFile(dir / "elsewhere.txt", "the user's\n");
  fs::create_symlink(dir / "elsewhere.txt", root / "link");
  fs::permissions(root / "crashes" / "old.crash", fs::perms::owner_read | fs::perms::group_read);

  std::error_code ec;
  private_files::makeFolder(root, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(mode(root), "755");

  private_files::tighten(root);
  const std::pair<fs::path, const char*> cases[] = {
      {root, "700"},
      {root / "orvak.log", "600"},
      {root / "crashes", "700"},
      {root / "crashes" / "old.crash", "400"},
      {dir / "elsewhere.txt", "644"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(mode(path), expected) << path;
  private_files::tighten(dir / "not-there");  // nothing to do, and no throw
}
