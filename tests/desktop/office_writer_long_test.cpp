// LibreOffice Writer reading a report of thirteen pages to its last sentence, as .odt and as .docx:
// a picture with its caption filling much of a page, paragraphs cut by the ends of pages, a page
// in two columns, four footnotes and a table. Writer shows the accessibility service only what is
// near the screen and gives each part of a paragraph a page cuts as a text of its own: the read
// moves the view on along the document's flow, past what holds no text, and speaks a cut
// paragraph as one. One Writer serves both cases: the .docx opens in it as a second window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/page/reading_profile.h"
#include "core/speech/sentence_splitter.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/office_start.h"
#include "tests/desktop/reading_checks.h"
#include "tests/overlay_desktop/x_click.h"
#include "tests/support/files.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTitle = "Report on the Harbour Wall";
constexpr std::string_view kLastSentence =
    "The survey closes with thanks to every volunteer who stood in the cold water to read the gauges.";

// The notes, which Writer's text export leaves out, each with the words that call it.
struct Note {
  std::string_view calledAfter;
  std::string_view text;
};
constexpr Note kNotes[] = {
    {"without any help from the town.1", "The tide tables used were those printed by the port office for the year of the survey."},
    {"for the third time.2", "A coping stone is the top course of a wall, laid to shed the rain and the spray."},
    {"as the tide turned.3", "The diver worked only on neap tides, when the current along the wall is weakest."},
    {"in spite of the rain.4", "The figures in the table are the mean of three readings taken on different days."},
};

// The report's paragraphs as Writer exports them (each on a line of its own), each note after the
// paragraph that calls it.
std::vector<std::string> reportParagraphs() {
  std::string text = test::readFile(test::kOfficeFixtures / "harbour-wall.txt");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // the export's byte order mark
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = std::min(text.find('\n', at), text.size());
    std::string line(text::trim(std::string_view(text).substr(at, end - at)));
    at = end + 1;
    if (line.empty()) continue;
    out.push_back(line);
    for (const Note& note : kNotes) {
      if (out.back().find(note.calledAfter) != std::string::npos) out.emplace_back(note.text);
    }
  }
  return out;
}

std::vector<std::string> paragraphsOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= text.size();) {
    const auto end = std::min(text.find("\n\n", at), text.size());
    out.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

class OfficeWriterLong : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = test::freshOfficeHome("writer-long-home", {"harbour-wall.odt", "harbour-wall.docx"});
    writer_ = test::openInOffice(home_, "harbour-wall.odt");
    reader_ = test::officeReader(writer_->pid(), "libreoffice-writer");
  }
  static void TearDownTestSuite() {
    reader_.reset();
    writer_.reset();
  }

  void SetUp() override { ASSERT_TRUE(reader_ && reader_->ready()) << "Writer never came to the front"; }

  // The document in front read from its start (where Writer opens it) on to its end, a fetch at a
  // time as a read fetches it.
  static Capture readToTheEnd(Capture read, int& fetches) {
    for (fetches = 0; fetches < kMaxFetches; ++fetches) {
      auto next = reader_->more(read);
      if (!next) break;
      EXPECT_TRUE(next->clean.text.starts_with(read.clean.text)) << "what was read stays as it was";
      read = std::move(*next);
    }
    EXPECT_LT(fetches, kMaxFetches) << "the read never stopped";
    return read;
  }

  // The whole report is read, in order, to its last sentence; each of its paragraphs, cut by a
  // page's or a column's end or not, stands whole in one paragraph of the read; and a sentence a
  // page cuts is one sentence.
  static void readsTheWholeReport(const Capture& read, int fetches) {
    SCOPED_TRACE("read on " + std::to_string(fetches) + " times:\n" + read.clean.text);
    const auto truth = reportParagraphs();
    std::string whole;
    for (const auto& p : truth) whole += p + "\n";
    EXPECT_GE(test::wordF1(read.clean.text, whole), 0.95);
    EXPECT_EQ(test::sentencesOutOfOrder(read.clean.text, whole), std::vector<std::string>{});
    EXPECT_TRUE(std::string(text::trimEnd(read.clean.text)).ends_with(kLastSentence));

    const auto readParagraphs = paragraphsOf(read.clean.text);
    for (const auto& paragraph : truth) {
      const bool inOne = std::any_of(readParagraphs.begin(), readParagraphs.end(),
                                     [&](const std::string& p) { return p.find(paragraph) != std::string::npos; });
      EXPECT_TRUE(inOne) << "not read as one paragraph: " << paragraph;
    }

    // The sentences read whose words come from two of Writer's texts (a table's row, read as one,
    // ends with no full stop): a page or a column cut them. Each is one sentence of the read.
    int cut = 0;
    for (const auto& sentence : SentenceSplitter::split(read.clean.text, SentenceSplitter::kMaxSentenceChars)) {
      const auto range = test::rangeOf(read, sentence);
      if (!range) continue;
      std::set<int> texts;
      for (const TextSpan& s : read.clean.spans) {
        if (s.start < range->end && range->start < s.end) texts.insert(s.node);
      }
      if (texts.size() < 2 || !sentence.ends_with(".")) continue;
      ++cut;
      const bool inTruth = std::any_of(truth.begin(), truth.end(),
                                       [&](const std::string& p) { return p.find(sentence) != std::string::npos; });
      EXPECT_TRUE(inTruth) << "a sentence the page cut reads as another: " << sentence;
    }
    EXPECT_GE(cut, 1) << "no sentence of the report came in two of Writer's texts: no page cut one";
  }

  static constexpr int kMaxFetches = 120;
  static inline fs::path home_;
  static inline std::unique_ptr<test::ChildProcess> writer_;
  static inline std::unique_ptr<test::ProgramReader> reader_;
};

TEST_F(OfficeWriterLong, TheReportIsReadToItsLastSentence) {
  const auto first = reader_->settled(kTitle);
  ASSERT_TRUE(first) << "the report never showed";
  ASSERT_TRUE(first->profile->showsPartOfDocument);
  int fetches = 0;
  readsTheWholeReport(readToTheEnd(*first, fetches), fetches);
}

// Last: it opens the second window.
TEST_F(OfficeWriterLong, TheSameReportAsDocxIsReadToItsLastSentence) {
  auto launcher = test::openInOffice(home_, "harbour-wall.docx");
  // With no window manager to hand it the focus, the new window is given it as a click would.
  ASSERT_TRUE(test::pollUntil(60, [] { return views::focusWindowNamed("harbour-wall.docx"); }));
  std::string last;
  ASSERT_TRUE(reader_->captureUntil(
      [](const Capture& c) { return c.windowTitle && c.windowTitle->find(".docx") != std::string::npos; }, 60, &last))
      << "the .docx never came to the front; last read: " << last;
  const auto first = reader_->settled(kTitle);
  ASSERT_TRUE(first && first->windowTitle && first->windowTitle->find(".docx") != std::string::npos);
  int fetches = 0;
  readsTheWholeReport(readToTheEnd(*first, fetches), fetches);
}

}  // namespace
}  // namespace orvak
