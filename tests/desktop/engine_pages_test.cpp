// Programs of a known kind that embed a web engine for one kind of document, read through the
// AT-SPI backend: Atril, a document viewer that links WebKitGTK for its e-book backend, reads a PDF
// as a PDF viewer, by its own profile, and an e-book chapter it shows through the engine as the
// engine's page; Foliate (WebKitGTK) and calibre's viewer (Qt 6 WebEngine), e-book readers known by
// nothing but the engine they map, read the chapter they show.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/page/reading_profile.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kEngineFixtures = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";

// The first chapter of the e-book (scripts/make-epub-fixtures): its heading and paragraphs, as the
// text beside the book has them, one a line.
std::string firstChapterOfTheBook() {
  const std::string book = test::readFile(kEngineFixtures / "harbour-light.txt");
  const auto second = book.find("The Lantern Room");
  return book.substr(0, second);
}

// What a program is started with beyond its document: environment entries ("NAME=value"), and
// settings files written into its home first (a path in the home, the file's text).
struct Setup {
  std::vector<std::string> environment;
  std::vector<std::pair<std::string, std::string>> files;
  // How long it may take to show its window: a Python program loading Qt WebEngine beside busy
  // loops took over a minute.
  double startSeconds = 60;
};

// `program` showing `document` from a home of its own (no settings but `setup`'s, no last place in
// a book).
std::unique_ptr<test::ChildProcess> startShowing(const std::string& program, const fs::path& document,
                                                 const Setup& setup = {}) {
  const fs::path home = test::freshDir(program + "-home");
  const fs::path copy = home / document.filename();
  fs::copy_file(document, copy);
  for (const auto& [path, text] : setup.files) {
    fs::create_directories((home / path).parent_path());
    std::ofstream(home / path) << text;
  }
  const auto& environment = setup.environment;
  auto env = test::homeEnvironment(home);
  env.insert(env.end(), environment.begin(), environment.end());
  return std::make_unique<test::ChildProcess>(std::vector<std::string>{program, copy.string()}, env, true);
}

// A read of the program in `reader` once it holds `words`, within two minutes: beside busy loops
// Foliate (a JavaScript program) took 40 s to show its book, and a walk of it its whole budget.
std::optional<Capture> readOnceItHolds(test::ProgramReader& reader, const std::string& words, std::string& last) {
  return reader.captureUntil([&](const Capture& c) { return c.clean.text.find(words) != std::string::npos; }, 120,
                             &last);
}

// The viewer links WebKitGTK whatever it shows: the engine is evidence of its e-book backend, and a
// PDF's pages are its own.
TEST(EngineInViewer, APdfReadsByTheViewersOwnProfile) {
  auto atril = startShowing("atril", kEngineFixtures / "harbour.pdf");
  test::ProgramReader reader(atril->pid(), "atril");
  ASSERT_TRUE(reader.ready()) << "Atril never came to the front";
  std::string last;
  // The viewer fills its pages' text in, in no set order, after its window shows: read once the
  // first and the last page hold theirs.
  const auto read = reader.captureUntil(
      [](const Capture& c) {
        return c.clean.text.find("The old light on the north pier") != std::string::npos &&
               c.clean.text.find("trust the new tower to stand through them") != std::string::npos;
      },
      60, &last);
  ASSERT_TRUE(read) << "the PDF was never read whole; last read:\n" << last;
  EXPECT_EQ(read->profile->name, "pdf-poppler");
  // Read whole, its lines joined into sentences as a PDF's are: read as the engine's page, its
  // printed lines each ended a sentence.
  EXPECT_GE(test::wordF1(read->clean.text, test::readFile(kEngineFixtures / "harbour.txt")), 0.95) << read->clean.text;
  EXPECT_TRUE(test::sentencesMissing(read->clean.text, {"Fishing crews had asked for a brighter beam for years, and "
                                                        "the first surveyors agreed with them at once."})
                  .empty())
      << read->clean.text;
  EXPECT_FALSE(atril->exited());
}

// A chapter of the e-book shown in `program` reads as the engine's page: the chapter whole, and
// nothing of the program's bars around it (its page count, the chapter's name in its footer).
void expectTheChapterShownRead(const std::string& program, const std::string& bundleId,
                               const std::string& profile = "web-webkit", const Setup& setup = {}) {
  auto reader = startShowing(program, kEngineFixtures / "harbour-light.epub", setup);
  test::ProgramReader programReader(reader->pid(), bundleId, setup.startSeconds);
  ASSERT_TRUE(programReader.ready()) << program << " never came to the front";
  std::string last;
  const auto chapter = readOnceItHolds(programReader, "Each evening the lamp was lit at dusk", last);
  ASSERT_TRUE(chapter) << "the chapter was never read; last read:\n" << last;
  EXPECT_EQ(chapter->profile->name, profile);
  EXPECT_GE(test::wordF1(chapter->clean.text, firstChapterOfTheBook()), 0.95) << chapter->clean.text;
  EXPECT_EQ(chapter->clean.text.find("of 3"), std::string::npos) << chapter->clean.text;
  EXPECT_FALSE(reader->exited());
}

// The same viewer showing an e-book: the chapter is a page the engine draws.
TEST(EngineInViewer, AnEbookChapterReadsAsTheEnginesPage) { expectTheChapterShownRead("atril", "atril"); }

// An e-book reader known by nothing but the engine it maps: its chapter sits in a frame of its page.
TEST(EbookReader, FoliateReadsTheChapterShown) {
  expectTheChapterShownRead("foliate", "com.github.johnfactotum.Foliate");
}

// Calibre's viewer, a Qt 6 WebEngine program: its chapter is a page of the engine too. Its help
// over the page, shown at its first starts until a key is pressed, is left behind as a user who
// has started it twice has.
TEST(EbookReader, CalibresViewerReadsTheChapterShown) {
  expectTheChapterShownRead(
      "ebook-viewer", "calibre-ebook-viewer", "web-qtwebengine",
      {.environment = {"QTWEBENGINE_DISABLE_SANDBOX=1",
                       "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --force-renderer-accessibility"},
       .files = {{".config/calibre/viewer-webengine.json", R"({"session_data": {"controls_help_shown_count": 2}})"}},
       .startSeconds = 180});
}

}  // namespace
}  // namespace orvak
