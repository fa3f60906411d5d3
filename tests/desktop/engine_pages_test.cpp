// Programs of a known kind that embed a web engine for one kind of document, read through the
// AT-SPI backend: Atril, a document viewer that links WebKitGTK for its e-book backend, reads a PDF
// as a PDF viewer, by its own profile, and an e-book chapter it shows through the engine as the
// engine's page; Foliate, an e-book reader known by nothing but the engine it maps, reads the
// chapter it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

// `program` showing `document` from a home of its own (no settings, no last place in a book).
std::unique_ptr<test::ChildProcess> startShowing(const std::string& program, const fs::path& document) {
  const fs::path home = test::freshDir(program + "-home");
  const fs::path copy = home / document.filename();
  fs::copy_file(document, copy);
  return std::make_unique<test::ChildProcess>(std::vector<std::string>{program, copy.string()},
                                              test::homeEnvironment(home), true);
}

// A read of the program in `reader` once it holds `words`, within a minute.
std::optional<Capture> readOnceItHolds(test::ProgramReader& reader, const std::string& words, std::string& last) {
  return reader.captureUntil([&](const Capture& c) { return c.clean.text.find(words) != std::string::npos; }, 60,
                             &last);
}

// The viewer links WebKitGTK whatever it shows: the engine is evidence of its e-book backend, and a
// PDF's pages are its own.
TEST(EngineInViewer, APdfReadsByTheViewersOwnProfile) {
  auto atril = startShowing("atril", kEngineFixtures / "harbour.pdf");
  test::ProgramReader reader(atril->pid(), "atril");
  ASSERT_TRUE(reader.ready()) << "Atril never came to the front";
  std::string last;
  const auto read = readOnceItHolds(reader, "The old light on the north pier", last);
  ASSERT_TRUE(read) << "the PDF was never read; last read:\n" << last;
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

// The same viewer showing an e-book: the chapter is a page the engine draws, read as such, and
// nothing of the viewer's own bars around it.
TEST(EngineInViewer, AnEbookChapterReadsAsTheEnginesPage) {
  auto atril = startShowing("atril", kEngineFixtures / "harbour-light.epub");
  test::ProgramReader reader(atril->pid(), "atril");
  ASSERT_TRUE(reader.ready()) << "Atril never came to the front";
  const std::string chapter = firstChapterOfTheBook();
  std::string last;
  const auto read = readOnceItHolds(reader, "Each evening the lamp was lit at dusk", last);
  ASSERT_TRUE(read) << "the chapter was never read; last read:\n" << last;
  EXPECT_EQ(read->profile->name, "web-webkit");
  EXPECT_GE(test::wordF1(read->clean.text, chapter), 0.95) << read->clean.text;
  EXPECT_EQ(read->clean.text.find("of 3"), std::string::npos) << read->clean.text;
  EXPECT_FALSE(atril->exited());
}

TEST(EbookReader, FoliateReadsTheChapterShown) {
  auto foliate = startShowing("foliate", kEngineFixtures / "harbour-light.epub");
  test::ProgramReader reader(foliate->pid(), "com.github.johnfactotum.Foliate");
  ASSERT_TRUE(reader.ready()) << "Foliate never came to the front";
  const std::string chapter = firstChapterOfTheBook();
  std::string last;
  const auto read = readOnceItHolds(reader, "Each evening the lamp was lit at dusk", last);
  ASSERT_TRUE(read) << "the chapter was never read; last read:\n" << last;
  EXPECT_EQ(read->profile->name, "web-webkit");
  EXPECT_GE(test::wordF1(read->clean.text, chapter), 0.95) << read->clean.text;
  // Its footer names the chapter and the place in the book: the program's, not the chapter's.
  EXPECT_EQ(read->clean.text.find("1 of 3"), std::string::npos) << read->clean.text;
  EXPECT_FALSE(foliate->exited());
}

}  // namespace
}  // namespace orvak
