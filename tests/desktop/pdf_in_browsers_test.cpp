// A two-column PDF read in the browsers' own PDF viewers (Chromium's and Firefox's pdf.js) through
// the AT-SPI backend: the document's words and sentences in order (a word hyphenated across
// lines whole, its ligatures as letters, the link's address left out, the footnote after the
// sentence it cuts), the read started at a clicked sentence in either column or at a mouse
// selection, and the band of a sentence on the viewer's own lines. One browser of each family
// serves its cases. Both viewers show the accessibility service only the pages near the view at
// first: a long document is read to its end as the read fetches the pages that follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/document_more.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kDocuments = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents";
const std::string kColumnsFootnote = "Her diary is now kept in the town library, bound in blue cloth.";

std::string fileUrl(const std::string& name) { return "file://" + (kDocuments / name).string(); }

// The read of the whole of harbour.pdf: its first sentence and its last (a viewer draws its pages
// a moment after the window shows).
bool wholeDocument(const Capture& c) {
  return c.clean.text.find("The old light on the north pier") != std::string::npos &&
         c.clean.text.find("stand through them.") != std::string::npos;
}

// One browser showing harbour.pdf for all the cases of its family.
class PdfInABrowser : public ::testing::Test {
 protected:
  static void open(std::unique_ptr<test::ChildProcess> process, const std::string& bundleId) {
    process_ = std::move(process);
    reader_ = std::make_unique<test::ProgramReader>(process_->pid(), bundleId);
  }
  static void TearDownTestSuite() {
    reader_.reset();
    process_.reset();
  }
  void SetUp() override { ASSERT_TRUE(reader_->ready()) << "the browser never came to the front"; }

  static std::optional<Capture> whole() {
    std::string last;
    auto c = reader_->captureUntil(wholeDocument, 60, &last);
    EXPECT_TRUE(c) << "the whole document was never read; last read:\n" << last;
    return c;
  }

  void readsTheDocumentsWords(std::string_view profile) {
    const auto capture = whole();
    ASSERT_TRUE(capture);
    const std::string document = test::readFile(kDocuments / "harbour.txt");
    ASSERT_FALSE(document.empty());
    std::string body = document;
    body.erase(body.find(kColumnsFootnote), kColumnsFootnote.size());
    const std::string& text = capture->clean.text;
    EXPECT_EQ(capture->profile->name, profile);
    EXPECT_EQ(capture->profile->family, ProgramFamily::pdfViewer);
    EXPECT_TRUE(text.starts_with("The Harbour Light")) << text;
    EXPECT_GE(test::wordF1(text, document), 0.95) << text;
    EXPECT_EQ(test::sentencesOutOfOrder(text, body), std::vector<std::string>{}) << text;
    // Hyphenated across lines ("re-built", "of-fice"), the "fi" ligature, the link's words in
    // their sentence and not its address, the footnote after the end of the sentence it cut.
    for (const char* read : {"was rebuilt in the spring", "Fishing crews",
                             "kept the records of the work in the harbour office archive that anyone",
                             "in a small office above"}) {
      EXPECT_NE(text.find(read), std::string::npos) << read << " in\n" << text;
    }
    EXPECT_NE(text.find("nine days. " + kColumnsFootnote), std::string::npos) << text;
    EXPECT_EQ(text.find("https://"), std::string::npos) << text;
  }

  // A click on a word of each column starts the read at that word's sentence.
  void aClickStartsAtTheClickedSentence() {
    for (const auto& [sentence, word] : {std::pair{std::string("Her notes give the only account"), 4},
                                         std::pair{std::string("Most of the drawings were made"), 12}}) {
      SCOPED_TRACE(sentence);
      auto capture = whole();
      ASSERT_TRUE(capture);
      const auto head = test::rangeOf(*capture, sentence);
      ASSERT_TRUE(head) << capture->clean.text;
      const auto box = reader_->band(*capture, {head->start + word, head->start + word + 4});
      ASSERT_FALSE(box.empty());
      reader_->click({box.front().x + box.front().width / 2, box.front().y + box.front().height / 2});
      capture = whole();
      ASSERT_TRUE(capture);
      EXPECT_EQ(reader_->clicks().offset(*capture), test::rangeOf(*capture, sentence)->start);
    }
  }

  // A sentence over three lines of the second column, and one of the first column's.
  void theBandLiesOnTheSentencesLines() {
    const auto capture = whole();
    ASSERT_TRUE(capture);
    for (const std::string sentence : {"She wrote about the weather, the workers and the slow rise of the tower.",
                                       "Most of the drawings were made by hand in a small office above the fish "
                                       "market."}) {
      SCOPED_TRACE(sentence);
      const auto range = test::rangeOf(*capture, sentence);
      ASSERT_TRUE(range) << capture->clean.text;
      reader_->expectBandOnRange(*capture, *range);
    }
  }

  // A selection of `phrase`, begun and ended inside words, starts the read at its first word; a
  // click elsewhere then takes it away.
  void aSelectionStartsTheReadAtIt(std::string_view phrase) {
    const auto capture = whole();
    ASSERT_TRUE(capture);
    reader_->expectSelectionStartsTheRead(*capture, phrase, "Nobody", wholeDocument);
  }

  static inline std::unique_ptr<test::ChildProcess> process_;
  static inline std::unique_ptr<test::ProgramReader> reader_;
};

class PdfInChromium : public PdfInABrowser {
 protected:
  static void SetUpTestSuite() { open(test::startChromium(fileUrl("harbour.pdf")), "chromium"); }
};

class PdfInFirefox : public PdfInABrowser {
 protected:
  static void SetUpTestSuite() { open(test::startFirefox(fileUrl("harbour.pdf")), "firefox-esr"); }
};

TEST_F(PdfInChromium, ReadsThePagesAsTheDocumentsWords) { readsTheDocumentsWords("pdf-chromium"); }
TEST_F(PdfInChromium, AClickStartsTheReadAtTheClickedSentenceInEitherColumn) { aClickStartsAtTheClickedSentence(); }
TEST_F(PdfInChromium, TheBandLiesOnTheSentencesLines) { theBandLiesOnTheSentencesLines(); }
// On one line: the band Chromium's viewer gives the piece of a line before a hyphen's break covers
// its two lines, and a drag from its middle would begin on the second.
TEST_F(PdfInChromium, AMouseSelectionStartsTheReadAtItUntilAClickTakesItAway) {
  aSelectionStartsTheReadAtIt("workers and the slow");
}

TEST_F(PdfInFirefox, ReadsThePagesAsTheDocumentsWords) { readsTheDocumentsWords("pdf-js"); }
TEST_F(PdfInFirefox, AClickStartsTheReadAtTheClickedSentenceInEitherColumn) { aClickStartsAtTheClickedSentence(); }
TEST_F(PdfInFirefox, TheBandLiesOnTheSentencesLines) { theBandLiesOnTheSentencesLines(); }
// Over a hyphenated line break ("small of-" / "fice above").
TEST_F(PdfInFirefox, AMouseSelectionStartsTheReadAtItUntilAClickTakesItAway) {
  aSelectionStartsTheReadAtIt("small office above the fish");
}

// Fifteen pages read to their end from a read begun on the first page: each time the read nears
// the end of what it has, it fetches what the viewer shows past it, every entry once and in order.
void readsTheLogbookToItsEnd(const test::ChildProcess& process, const std::string& bundleId) {
  test::ProgramReader reader(process.pid(), bundleId);
  ASSERT_TRUE(reader.ready()) << "the browser never came to the front";
  std::string last;
  auto read = reader.captureUntil(
      [](const Capture& c) { return c.clean.text.find("On day 1 the sky was") != std::string::npos; }, 60, &last);
  ASSERT_TRUE(read) << "the first page was never read; last read:\n" << last;
  ASSERT_EQ(read->clean.text.find("On day 90 the sky"), std::string::npos)
      << "the viewer had given every page before the first read: nothing left to fetch";
  ASSERT_TRUE(DocumentMore::wanted(*read, read->clean.chars)) << "a read near its end fetches more";
  int fetches = 0;
  while (auto next = reader.more(*read)) {
    ASSERT_GT(next->clean.chars, read->clean.chars);
    read = std::move(next);
    ASSERT_LT(++fetches, 40) << "fetched without end";
  }
  // However many fetches took them: a fetch takes the pages once two walks show them alike, and
  // Chromium may add all the rest before that.
  const std::string document = test::readFile(kDocuments / "logbook.txt");
  EXPECT_GE(test::wordF1(read->clean.text, document), 0.95) << read->clean.text;
  EXPECT_EQ(test::sentencesOutOfOrder(read->clean.text, document), std::vector<std::string>{}) << read->clean.text;
  // Each day's entry once: no page is read twice, nor a page's label in its place.
  for (int day = 1; day <= 90; ++day) {
    const std::string entry = "On day " + std::to_string(day) + " the sky";
    const auto first = read->clean.text.find(entry);
    EXPECT_NE(first, std::string::npos) << entry << " missing";
    if (first != std::string::npos) {
      EXPECT_EQ(read->clean.text.find(entry, first + 1), std::string::npos) << entry << " read twice";
    }
    // An entry a page's end cut, where the read fetched the page after, goes on in one paragraph.
    const std::string ending = "He trimmed the wick at hour " + std::to_string(day % 12 + 1) + " and wrote entry " +
                               std::to_string(day) + " before the watch of day " + std::to_string(day) + " ended.";
    EXPECT_NE(read->clean.text.find(ending), std::string::npos) << "cut: " << ending << " in\n" << read->clean.text;
  }
  EXPECT_EQ(read->clean.text.find("Page 4"), std::string::npos) << read->clean.text;
  EXPECT_TRUE(read->clean.text.ends_with("before the watch of day 90 ended.")) << read->clean.text;
}

// Chromium's viewer gives the accessibility service the pages one after another once the first
// shows.
TEST(PdfInChromiumLong, IsReadToItsEndAsTheReadFetchesThePagesTheViewerAdds) {
  readsTheLogbookToItsEnd(*test::startChromium(fileUrl("logbook.pdf")), "chromium");
}

// Firefox's viewer draws the pages near its view only, the rest as empty pages named by their
// number: the read scrolls the next one into view for the viewer to draw it.
TEST(PdfInFirefoxLong, IsReadToItsEndAsTheReadBringsEachPageIntoView) {
  readsTheLogbookToItsEnd(*test::startFirefox(fileUrl("logbook.pdf")), "firefox-esr");
}

}  // namespace
}  // namespace orvak
