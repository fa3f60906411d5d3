// LibreOffice Writer read through the AT-SPI backend: a report longer than one screen, with
// headings, a link inside a sentence, a list, a table longer than a web page's table is walked, and
// a footnote, as .odt and as .docx. Writer shows the accessibility service only the paragraphs on
// screen, so a read moves its view on and fetches what follows until the document ends. One Writer
// serves every case: the .docx opens in it as a second window, last.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/page/selection.h"
#include "core/text/code_points.h"
#include "core/text/text.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/office_start.h"
#include "tests/desktop/reading_checks.h"
#include "tests/overlay_desktop/x_click.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path& kFixtures = test::kOfficeFixtures;

// The footnote, which Writer's text export leaves out, and the sentence that calls it.
const std::string kFootnote = "The loss was measured against the fence posts set in the year before the survey.";
const std::string kCalling = "The west bank gained a little sand in the same months.";

std::string fileText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The document's own text, its footnote after the paragraph that calls it.
std::string documentText() {
  std::string text = fileText(kFixtures / "river-report.txt");
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // the export's byte order mark
  const auto at = text.find(kCalling);
  if (at != std::string::npos) text.insert(at + kCalling.size(), "\n" + kFootnote);
  return text;
}

class OfficeWriter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = test::freshOfficeHome("writer-home", {"river-report.odt", "river-report.docx"});
    writer_ = open("river-report.odt");
    reader_ = test::officeReader(writer_->pid(), kBundleId);
  }
  static void TearDownTestSuite() {
    reader_.reset();
    writer_.reset();
  }

  static std::unique_ptr<test::ChildProcess> open(const std::string& document) {
    return test::openInOffice(home_, document);
  }

  void SetUp() override { ASSERT_TRUE(reader_ && reader_->ready()) << "Writer never came to the front"; }

  test::ProgramReader& reader() { return *reader_; }

  // A capture of the window in front holding the report's title, once two in a row agree (Writer
  // lays the document out after its window shows, and fills its paragraphs in as it goes).
  Capture shown(const std::string& title = "Report on the River Survey") {
    auto c = reader().settled(title);
    return c.value_or(Capture{});
  }

  std::optional<Capture> more(const std::shared_ptr<Capturer>& capturer, const Capture& before) {
    std::optional<std::optional<Capture>> answer;
    capturer->more(std::make_shared<const Capture>(before), [&](std::optional<Capture> c) { answer = std::move(c); });
    if (!dispatch::mainloop::runUntil([&] { return answer.has_value(); }, 60)) return std::nullopt;
    return *answer;
  }

  // The window in front read from its first paragraph on to the document's end, as a read fetches
  // it; `fetches` tells how many times it read on.
  Capture readToTheEnd(Capture read, int& fetches) {
    // The view goes back to the document's start: a caret put in its first paragraph.
    const auto first = paragraphOf(read, "Report on the River Survey");
    EXPECT_TRUE(first);
    if (first) first->first.setAttribute(ax::attr::selectedTextRange, ax::Range{0, 0});
    read = reader().settled("Report on the River Survey").value_or(read);
    const auto capturer = reader().capturer();
    for (fetches = 0; fetches < kMaxFetches; ++fetches) {
      auto next = more(capturer, read);
      if (!next) break;
      EXPECT_GT(next->clean.chars, read.clean.chars);
      EXPECT_TRUE(next->clean.text.starts_with(read.clean.text)) << "what was read stays as it was";
      read = std::move(*next);
    }
    EXPECT_LT(fetches, kMaxFetches) << "the read never stopped";
    return read;
  }

  // The element of the paragraph holding `sentence` in `c`, and where the sentence starts.
  static std::optional<std::pair<ax::Element, int>> paragraphOf(const Capture& c, std::string_view sentence) {
    const auto range = test::rangeOf(c, sentence);
    if (!range) return std::nullopt;
    for (const auto& span : c.clean.spans) {
      if (span.start <= range->start && range->start < span.end && span.node < static_cast<int>(c.elements.size())) {
        return std::pair{c.elements[static_cast<std::size_t>(span.node)], range->start};
      }
    }
    return std::nullopt;
  }

  // What a whole read of the report holds: every sentence in order, the words of the document,
  // the footnote after its paragraph, and the table's cells row by row.
  static void readsTheWholeReport(const Capture& read, int fetches) {
    // A list's bullet is its mark, not a word of the document (.docx gives it in a symbol font).
    const auto unbulleted = [](std::string text) {
      for (auto at = text.find("\u2022"); at != std::string::npos; at = text.find("\u2022", at)) text.erase(at, 3);
      return text;
    };
    const std::string truth = unbulleted(documentText());
    SCOPED_TRACE("read on " + std::to_string(fetches) + " times:\n" + read.clean.text);
    EXPECT_GE(test::wordF1(unbulleted(read.clean.text), truth), 0.95);
    EXPECT_EQ(test::sentencesOutOfOrder(unbulleted(read.clean.text), truth), std::vector<std::string>{});
    const auto note = read.clean.text.find(kFootnote);
    ASSERT_NE(note, std::string::npos);
    const auto calling = read.clean.text.find(kCalling);
    ASSERT_NE(calling, std::string::npos);
    EXPECT_LT(calling, note) << "the footnote comes after the paragraph that calls it";
    EXPECT_EQ(text::trim(read.clean.text.substr(calling + kCalling.size(), note - calling - kCalling.size())), "")
        << "nothing between the paragraph and its footnote";
    std::size_t cell = 0;
    for (const std::string text : {"Gauge", "Depth in metres", "Speed in metres per second", "North", "two point four",
                                   "zero point nine", "Bridge", "one point eight", "one point three", "Mill",
                                   "three point one", "zero point six", "Ford", "two point two", "one point one",
                                   "Estuary", "four point five", "zero point four"}) {
      const auto at = read.clean.text.find(text, cell);
      EXPECT_NE(at, std::string::npos) << "table cell missing or out of order: " << text;
      if (at == std::string::npos) break;
      cell = at + text.size();
    }
  }

  static constexpr const char* kBundleId = "libreoffice-writer";
  static constexpr int kMaxFetches = 60;
  static inline fs::path home_;
  static inline std::unique_ptr<test::ChildProcess> writer_;
  static inline std::unique_ptr<test::ProgramReader> reader_;
};

// A paragraph on the first screen, and a list item further down.
const std::string kOnScreen = "The drainage board questioned the amount of silt after the storm without any help from the city.";
const std::string kListed = "Each river gauge recorded the plan for the new footpath as the report had predicted.";

TEST_F(OfficeWriter, AClickStartsTheReadAtTheClickedParagraph) {
  auto c = shown();
  // A first click in the title: Writer takes the focus and settles its window's layout.
  const auto title = reader().band(c, *test::rangeOf(c, "Report on the River Survey"));
  ASSERT_FALSE(title.empty());
  reader().click({title.front().x + 2, title.front().y + title.front().height / 2});
  c = shown();
  // On the paragraph's third word: Writer puts its caret there.
  const auto range = test::rangeOf(c, kOnScreen);
  ASSERT_TRUE(range) << c.clean.text;
  const auto word = reader().band(c, {range->start + 11, range->start + 16});
  ASSERT_FALSE(word.empty());
  reader().click({word.front().x + word.front().width / 2, word.front().y + word.front().height / 2});
  std::optional<Capture> after =
      reader().captureUntil([](const Capture& c) { return c.clean.start.reason == ReadStart::Reason::cursor; }, 20);
  ASSERT_TRUE(after) << "the caret never showed";
  const auto clickedParagraph = test::rangeOf(*after, kOnScreen);
  ASSERT_TRUE(clickedParagraph);
  EXPECT_EQ(after->clean.start.offset, clickedParagraph->start) << "the caret's paragraph starts the read";
  const auto clicked = reader().clicks().offset(*after);
  ASSERT_TRUE(clicked);
  EXPECT_GE(*clicked, clickedParagraph->start);
  EXPECT_LT(*clicked, clickedParagraph->end);
}

TEST_F(OfficeWriter, ASelectionMadeWithTheMouseStartsTheRead) {
  const std::string sentence = "They are updated every Monday morning.";
  auto c = shown();
  const auto range = test::rangeOf(c, sentence);
  ASSERT_TRUE(range) << c.clean.text;
  // "updated every", from the left of its first character to the right of its last.
  const text::GraphemeRange words{range->start + 9, range->start + 22};
  const auto band = reader().band(c, words);
  ASSERT_FALSE(band.empty());
  const double y = band.front().y + band.front().height / 2;
  reader().drag({band.front().x + 1, y}, {band.front().x + band.front().width - 1, y});
  const auto selected = reader().captureUntil([](const Capture& c) { return c.selectedText.has_value(); }, 20);
  ASSERT_TRUE(selected) << "the selection never showed";
  EXPECT_EQ(*selected->selectedText, "updated every");
  const auto located = Selection::locate(*selected->selectedText, selected->clean.text);
  ASSERT_TRUE(located);
  EXPECT_EQ(located->start, test::rangeOf(*selected, sentence)->start + 9);
  // A click elsewhere lets the selection go for the cases after this one, and Writer still reads.
  const auto title = reader().band(*selected, *test::rangeOf(*selected, "Report on the River Survey"));
  ASSERT_FALSE(title.empty());
  reader().click({title.front().x + 2, title.front().y + title.front().height / 2});
  EXPECT_TRUE(reader().captureUntil([](const Capture& c) { return !c.selectedText.has_value(); }, 20));
}

TEST_F(OfficeWriter, TheBandLiesOnTheSentencesLine) {
  const Capture c = shown();
  for (const std::string& sentence : std::vector<std::string>{"They are updated every Monday morning.", kOnScreen}) {
    SCOPED_TRACE(sentence);
    const auto paragraph = paragraphOf(c, sentence);
    ASSERT_TRUE(paragraph) << c.clean.text;
    const auto band = reader().band(c, {paragraph->second, paragraph->second + text::graphemeCount(sentence)});
    ASSERT_FALSE(band.empty());
    // Where Writer draws the sentence's first character: its line.
    std::optional<std::string> own;
    for (const auto& span : c.clean.spans) {
      if (c.elements[static_cast<std::size_t>(span.node)] == paragraph->first) own = c.nodeTexts[static_cast<std::size_t>(span.node)];
    }
    ASSERT_TRUE(own);
    const auto in = own->find(sentence);
    ASSERT_NE(in, std::string::npos);
    const auto units = text::CodePointMap(own->substr(0, in)).utf16Length();
    const auto bounds = paragraph->first.parameterizedAttribute(ax::query::boundsForRange, ax::Range{units, 1});
    ASSERT_TRUE(bounds.ok());
    const auto* line = bounds.value.as<ax::Rect>();
    ASSERT_TRUE(line);
    ASSERT_GT(line->height, 0);
    for (const auto& rect : band) {
      EXPECT_GT(rect.width, 0);
      EXPECT_NEAR(rect.height, line->height, line->height / 2) << test::describe(band);
    }
    EXPECT_NEAR(band.front().y, line->y, line->height / 2) << test::describe(band);
    EXPECT_NEAR(band.front().x, line->x, line->height) << test::describe(band);
    // Asked the other way round, Writer finds the sentence under the middle of each of the band's
    // rectangles.
    for (const auto& rect : band) {
      const auto at = paragraph->first.parameterizedAttribute(
          ax::query::rangeForPosition, ax::Point{rect.x + rect.width / 2, rect.y + rect.height / 2});
      ASSERT_TRUE(at.ok()) << test::describe(band);
      const auto* hit = at.value.as<ax::Range>();
      ASSERT_TRUE(hit);
      EXPECT_GE(hit->location, units) << test::describe(band);
      EXPECT_LE(hit->location, units + text::CodePointMap(sentence).utf16Length()) << test::describe(band);
    }
  }
}

TEST_F(OfficeWriter, TheReadGoesOnToTheDocumentsEnd) {
  const Capture first = shown();
  ASSERT_EQ(first.profile->name, "libreoffice-writer");
  ASSERT_TRUE(first.profile->showsPartOfDocument);
  const std::string truth = documentText();
  ASSERT_FALSE(test::sentencesOutOfOrder(first.clean.text, truth).empty())
      << "the first screen should not hold the whole report";
  int fetches = 0;
  const Capture read = readToTheEnd(first, fetches);
  readsTheWholeReport(read, fetches);
  for (const std::string& piece : std::vector<std::string>{"Section 2: The Channel", "kept on the survey website for anyone", kListed}) {
    EXPECT_NE(read.clean.text.find(piece), std::string::npos) << piece;
  }
}

// Last: it opens the second window.
TEST_F(OfficeWriter, TheSameReportAsDocxReadsTheSame) {
  auto launcher = open("river-report.docx");
  // With no window manager to hand it the focus, the new window is given it as a click would.
  ASSERT_TRUE(test::pollUntil(60, [] { return views::focusWindowNamed("river-report.docx"); }));
  std::string last;
  ASSERT_TRUE(reader().captureUntil(
      [](const Capture& c) { return c.windowTitle && c.windowTitle->find(".docx") != std::string::npos; }, 60, &last))
      << "the .docx never came to the front; last read: " << last;
  const auto c = reader().settled("Report on the River Survey");
  ASSERT_TRUE(c && c->windowTitle && c->windowTitle->find(".docx") != std::string::npos);
  ASSERT_FALSE(test::sentencesOutOfOrder(c->clean.text, documentText()).empty())
      << "the first screen should not hold the whole report";
  int fetches = 0;
  const Capture read = readToTheEnd(*c, fetches);
  readsTheWholeReport(read, fetches);
}

}  // namespace
}  // namespace orvak
