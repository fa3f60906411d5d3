// The desktop entry that hands orvak:// links to this executable.
#include "app/system/url_handler.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;
using orvak::UrlHandler::Outcome;

// One folder is kept across all four installs, so each outcome depends on what the call before
// left there: nothing, then an identical entry, then one naming another executable, then one
// edited by hand.
TEST(UrlHandlerTest, TheEntryIsWrittenWhenMissingOrStaleAndLeftAloneWhenCurrent) {
  const fs::path dir = orvak::test::freshDir("applications");
  const fs::path file = dir / "orvak.desktop";
  EXPECT_EQ(orvak::UrlHandler::install("/usr/bin/orvak", dir), Outcome::written);
  const std::string text = orvak::test::readFile(file);
  // The search includes the newlines on both sides so that only a whole Exec line matches; a path
  // without spaces is written bare, followed by the %u argument.
  EXPECT_NE(text.find("\nExec=/usr/bin/orvak %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/orvak;\n"), std::string::npos) << text;
  EXPECT_EQ(orvak::UrlHandler::install("/usr/bin/orvak", dir), Outcome::current);

  // A new executable path makes the existing entry stale, and a path containing a space is
  // expected inside double quotes on the Exec line.
  EXPECT_EQ(orvak::UrlHandler::install("/opt/new place/orvak", dir), Outcome::written) << "another executable";
  EXPECT_NE(orvak::test::readFile(file).find("\nExec=\"/opt/new place/orvak\" %u\n"), std::string::npos);

  // Appending one key leaves Exec and MimeType as they were, yet install still rewrites the entry,
  // so it compares the whole text with what it would write, not just the program path.
  orvak::test::writeFile(file, orvak::test::readFile(file) + "X-Extra=1\n");
  EXPECT_EQ(orvak::UrlHandler::install("/opt/new place/orvak", dir), Outcome::written) << "changed by hand";
}

TEST(UrlHandlerTest, AnUnwritableFolderFailsWithoutThrowing) {
  // The path called applications is made a regular file, so neither the folder nor the entry
  // inside it can be created.
  const fs::path blocker = orvak::test::freshDir("blocked") / "applications";
  orvak::test::writeFile(blocker, "a file where the folder should be");
  // The failure comes back as an Outcome; an exception escaping install would fail the test.
  EXPECT_EQ(orvak::UrlHandler::install("/usr/bin/orvak", blocker), Outcome::failed);
  // The blocking file must keep its contents, so a failed install leaves what it found.
  EXPECT_EQ(orvak::test::readFile(blocker), "a file where the folder should be");
}

// What a start leaves in the user's folders, by where it runs from and what an earlier start left.
TEST(UrlHandlerTest, AStartLeavesAnEntryOnlyForACopyOutsideAnInstallAndRemovesOnesWhoseProgramIsGone) {
  const fs::path root = orvak::test::freshDir("starts");
  const fs::path here = root / "build/bin/orvak";  // a copy outside any install, still there
  const fs::path gone = root / "old/bin/orvak";    // a copy deleted since
  // Only here is created on disk; gone is never written, so an entry naming it points at a program
  // that does not exist.
  orvak::test::writeFile(here, "#!/bin/true\n");
  enum class Left { nothing, here, gone };
  struct Case {
    const char* what;
    bool installed;
    Left before;
    Outcome outcome;
    Left after;
  };
  // An installed copy never writes: it reports none when there is nothing, and removed for any
  // earlier entry, whether that entry's program exists or not. A build tree's copy writes over a
  // missing or stale entry and reports current when the entry already names it.
  const Case cases[] = {
      {"an installed copy, nothing left before", true, Left::nothing, Outcome::none, Left::nothing},
      {"an installed copy removes a build tree's entry", true, Left::here, Outcome::removed, Left::nothing},
      {"an installed copy removes one whose program is gone", true, Left::gone, Outcome::removed, Left::nothing},
      {"a build tree's copy writes its own", false, Left::nothing, Outcome::written, Left::here},
      {"a build tree's copy replaces one whose program is gone", false, Left::gone, Outcome::written, Left::here},
      {"a build tree's copy keeps its own", false, Left::here, Outcome::current, Left::here},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder, so no entry or defaults list carries over from the case
    // before.
    const fs::path dir = orvak::test::freshDir("applications");
    // The defaults list is a sibling of the folder, named after it with -mimeapps.list appended,
    // which keeps each case's defaults apart.
    const fs::path mimeapps = dir.parent_path() / (dir.filename().string() + "-mimeapps.list");
    const fs::path file = dir / "orvak.desktop";
    if (c.before != Left::nothing) {
      // The earlier entry is made with entry(), the same text install writes, so a build tree's
      // copy that meets its own entry finds it current.
      orvak::test::writeFile(file, orvak::UrlHandler::entry(c.before == Left::here ? here : gone));
      // The list names our entry next to an unrelated default, so a removal can be checked to drop
      // only our line.
      orvak::test::writeFile(mimeapps, "[Default Applications]\nx-scheme-handler/orvak=orvak.desktop\ntext/html=firefox.desktop\n");
    }
    EXPECT_EQ(orvak::UrlHandler::setUp(here, c.installed, dir, mimeapps), c.outcome);
    if (c.after == Left::nothing) {
      EXPECT_FALSE(fs::exists(file));
    } else {
      // programOf reads the path back from Exec; comparing it with here shows that a stale entry
      // was replaced by one naming the running copy.
      EXPECT_EQ(orvak::UrlHandler::programOf(orvak::test::readFile(file)), here);
    }
    if (c.outcome == Outcome::removed) {
      EXPECT_EQ(orvak::test::readFile(mimeapps), "[Default Applications]\ntext/html=firefox.desktop\n")
          << "the default naming the removed entry goes with it";
    }
  }
}

TEST(UrlHandlerTest, TheProgramAndTheDefaultsAreReadAsWritten) {
  using orvak::UrlHandler::programOf;
  EXPECT_EQ(programOf(orvak::UrlHandler::entry("/opt/new place/orvak")), fs::path("/opt/new place/orvak"));
  // The path comes from the Exec line alone: its quotes are stripped and the %u argument dropped.
  EXPECT_EQ(programOf("[Desktop Entry]\nExec=\"/opt/a b/orvak\" %u\n"), fs::path("/opt/a b/orvak")) << "no TryExec";
  EXPECT_EQ(programOf("[Desktop Entry]\nExec=/usr/bin/orvak %u\n"), fs::path("/usr/bin/orvak"));
  // Without an Exec line there is no program to report.
  EXPECT_EQ(programOf("[Desktop Entry]\nName=Orvak\n"), std::nullopt);

  using orvak::UrlHandler::withoutOurDefault;
  // Only orvak.desktop is taken out of the semicolon-separated list; the other handler, its
  // trailing semicolon and the section header all stay.
  EXPECT_EQ(withoutOurDefault("[Added Associations]\nx-scheme-handler/orvak=other.desktop;orvak.desktop;\n"),
            "[Added Associations]\nx-scheme-handler/orvak=other.desktop;\n");
  // Keys must match exactly: a scheme whose name merely begins with orvak is left alone, even
  // though its value names our entry.
  EXPECT_EQ(withoutOurDefault("x-scheme-handler/orvakx=orvak.desktop\n"), "x-scheme-handler/orvakx=orvak.desktop\n")
      << "another type";
}
