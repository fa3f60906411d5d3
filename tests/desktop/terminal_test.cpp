// A manual page in a terminal (xfce4-terminal, on GNOME's VTE, and Konsole) read through the
// AT-SPI backend: the page's rows are read as its paragraphs, from the first row on screen and not
// from the terminal's cursor (which the pager keeps on its status line), the band of a sentence
// lies where the terminal itself places the sentence, and a read starts at a clicked sentence and
// at a selection (the pager on its alternate screen, where VTE places a selection rows off and
// Konsole counts it in cells of a full screen). One terminal of each serves its cases.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/node_offset.h"
#include "core/page/reading_profile.h"
#include "core/page/selection.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kPage = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/lighthouse.1";
constexpr int kWidth = 80;  // the page's width on a terminal of 100 columns

// The page as man renders it for a reader, without the terminal.
std::string renderedPage() {
  const std::string command = "MANWIDTH=" + std::to_string(kWidth) + " man -l -P cat '" + kPage.string() + "' 2>/dev/null | col -bx";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    ::pclose(pipe);
  }
  return out;
}

// The page's prose, sentence by sentence, as the fixture writes it.
const std::vector<std::string> kSentences = {
    "The keeper climbs the tower at dusk and lights the lamp before the first ship comes round the point.",
    "All night the beam sweeps across the water, and the ships keep their distance from the rocks that lie below "
    "the cliff.",
    "At dawn the keeper puts the flame out, trims the wick for the next evening and writes the night's weather in "
    "the log.",
    "A calm night takes one line, while a storm can fill a whole page with the hours of rain and the height of the "
    "waves.",
    "Lights the lamp at the given time instead of at sunset, which suits a harbour that lies in the shadow of a "
    "hill.",
    "Writes the weather to the given file, so that the harbour master can read it in the morning without climbing "
    "the stairs.",
    "The first lamp was lit in 1820 by a keeper who walked from the village every evening.",
    "His daughter kept the light for forty years after him, and her log books are still kept in the harbour office.",
};

// One started terminal showing the page, for every case of its group.
class ATerminal : public ::testing::Test {
 protected:
  static void start(std::vector<std::string> argv, std::vector<std::string> env, const std::string& bundleId) {
    const auto home = test::freshDir(bundleId + "-home");
    argv.insert(argv.end(), {"man", "-l", kPage.string()});
    env.insert(env.end(), {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                           "XDG_DATA_HOME=" + (home / ".local/share").string(),
                           "XDG_CACHE_HOME=" + (home / ".cache").string(), "MANWIDTH=" + std::to_string(kWidth),
                           "MANPAGER=less"});
    process_ = std::make_unique<test::ChildProcess>(argv, env, true);
    reader_ = std::make_unique<test::ProgramReader>(process_->pid(), bundleId);
  }
  static void TearDownTestSuite() {
    reader_.reset();
    process_.reset();
  }
  void SetUp() override { ASSERT_TRUE(reader_->ready()) << "the terminal never came to the front"; }

  // The terminal's own answer for the character at a point, in the capture's clean text.
  static std::optional<int> characterAt(const Capture& capture, int node, ax::Point at) {
    const auto answer = capture.elements[static_cast<std::size_t>(node)].parameterizedAttribute(
        ax::query::rangeForPosition, at);
    const auto* range = answer ? answer.value.as<ax::Range>() : nullptr;
    if (!range) return std::nullopt;
    return cleanOffsetOfNode(capture.clean, node, *capture.nodeTexts[static_cast<std::size_t>(node)],
                             static_cast<int>(range->location), false);
  }

  void readsThePageFromItsFirstRow(std::string_view profile) {
    const auto capture = reader_->settled("The keeper climbs");
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->profile->name, profile);
    const std::string page = renderedPage();
    ASSERT_NE(page.find("The  keeper  climbs"), std::string::npos) << "man rendered no page:\n" << page;
    EXPECT_GE(test::wordF1(capture->clean.text, page), 0.95) << capture->clean.text;
    const auto missing = test::sentencesMissing(capture->clean.text, kSentences);
    EXPECT_TRUE(missing.empty()) << "not read whole as one sentence, or out of order: \"" << missing.front()
                                 << "\"\nin:\n" << capture->clean.text;
    // The pager keeps the terminal's cursor on its status line, below the page.
    EXPECT_EQ(capture->clean.start.offset, 0) << "starts at: " << capture->clean.text.substr(0, 80);
    EXPECT_NE(capture->clean.start.reason, ReadStart::Reason::cursor);
  }

  void aClickStartsAtTheClickedSentence() {
    auto capture = reader_->settled("The keeper climbs");
    ASSERT_TRUE(capture);
    const auto head = test::rangeOf(*capture, "A calm night takes");
    ASSERT_TRUE(head);
    // On "calm".
    const auto word = reader_->band(*capture, {head->start + 2, head->start + 6});
    ASSERT_FALSE(word.empty());
    reader_->click({word.front().x + word.front().width / 2, word.front().y + word.front().height / 2});
    capture = reader_->settled("The keeper climbs");
    ASSERT_TRUE(capture);
    EXPECT_EQ(reader_->clicks().offset(*capture), test::rangeOf(*capture, "A calm night takes")->start);
  }

  // Where a drag starts and ends for the terminal to select the characters a band covers.
  using DragEnds = std::pair<ax::Point, ax::Point> (*)(const std::vector<ax::Rect>& band, double cell);
  // VTE selects what the pointer passed over: from just inside the band's left end to just
  // inside its right end.
  static std::pair<ax::Point, ax::Point> justInside(const std::vector<ax::Rect>& band, double) {
    const auto& first = band.front();
    const auto& last = band.back();
    return {{first.x + 1, first.y + first.height / 2}, {last.x + last.width - 1, last.y + last.height / 2}};
  }
  // Konsole selects from the character edge nearest the pointer, and draws its cells a few pixels
  // right of where it places them (inside a margin it does not count): from half a cell inside the
  // band's left end to half a cell past its right end, which selects the band's characters while
  // the band lies less than a cell left of them, and none of its row's others.
  static std::pair<ax::Point, ax::Point> nearestEdges(const std::vector<ax::Rect>& band, double cell) {
    const auto& first = band.front();
    const auto& last = band.back();
    return {{first.x + cell / 2 - 1, first.y + first.height / 2},
            {last.x + last.width + cell / 2 - 1, last.y + last.height / 2}};
  }

  // The selection a drag over `band` makes: the terminal's own choice of what lies under the
  // mouse. The selection is then taken away again by a click.
  static std::optional<std::string> dragOver(const std::vector<ax::Rect>& band, double cell, DragEnds ends) {
    const auto [from, to] = ends(band, cell);
    reader_->drag(from, to);
    auto capture = reader_->captureUntil([](const Capture& c) { return c.selectedText.has_value(); }, 20);
    if (!capture) return std::nullopt;
    const std::string selected = *capture->selectedText;
    reader_->click(from);
    capture = reader_->captureUntil([](const Capture& c) { return !c.selectedText.has_value(); }, 20);
    EXPECT_TRUE(capture) << "the selection outlived the click that took it away";
    return selected;
  }

  // The width of a character's cell, from the band of one character.
  static double cellWidth(const Capture& capture, int at) {
    const auto one = reader_->band(capture, {at, at + 1});
    return one.empty() ? 0 : one.front().width;
  }

  void aSelectionIsReadFromItsStart(DragEnds ends) {
    auto capture = reader_->settled("The keeper climbs");
    ASSERT_TRUE(capture);
    const auto head = test::rangeOf(*capture, "His daughter kept");
    ASSERT_TRUE(head);
    // "daughter kept".
    const text::GraphemeRange words{head->start + 4, head->start + 17};
    const auto band = reader_->band(*capture, words);
    ASSERT_FALSE(band.empty());
    const auto [from, to] = ends(band, cellWidth(*capture, words.start));
    reader_->drag(from, to);
    capture = reader_->captureUntil([](const Capture& c) { return c.selectedText.has_value(); }, 20);
    ASSERT_TRUE(capture) << "the selection never showed";
    EXPECT_EQ(*capture->selectedText, "daughter kept");
    const auto located = Selection::locate(*capture->selectedText, capture->clean.text);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->start, words.start);
    // A click takes the selection away: no read starts there any more.
    reader_->click(from);
    capture = reader_->captureUntil([](const Capture& c) { return !c.selectedText.has_value(); }, 20);
    EXPECT_TRUE(capture) << "the selection outlived the click that took it away";
  }

  static inline std::unique_ptr<test::ChildProcess> process_;
  static inline std::unique_ptr<test::ProgramReader> reader_;
};

// xfce4-terminal, on GNOME's VTE.
class Terminal : public ATerminal {
 protected:
  static void SetUpTestSuite() {
    start({"xfce4-terminal", "--disable-server", "--geometry", "100x40", "-x"}, {}, "xfce4-terminal");
  }
};

TEST_F(Terminal, ReadsThePageFromItsFirstRowAsParagraphs) { readsThePageFromItsFirstRow("terminal-vte"); }

// The terminal's own hit testing tells where it shows a character: the band's left end lies on
// the sentence's first character, the right end of its last line on its last character. A band
// half a row off lands on another row.
TEST_F(Terminal, TheBandLiesOnTheSentencesRows) {
  const auto capture = reader_->settled("The keeper climbs");
  ASSERT_TRUE(capture);
  for (const std::string& sentence : {kSentences[1], kSentences[2], kSentences[7]}) {
    SCOPED_TRACE(sentence);
    // The clean text keeps the page's spaces between words: the sentence is found word by word.
    const std::string firstWords = sentence.substr(0, sentence.find(' ', 10));
    const auto head = test::rangeOf(*capture, firstWords);
    ASSERT_TRUE(head);
    const auto sentences = test::sentencesMissing(capture->clean.text, {sentence});
    ASSERT_TRUE(sentences.empty());
    const int length = text::graphemeCount(sentence);
    // Runs of spaces between words are one space in the clean text, as in the sentence.
    const text::GraphemeRange range{head->start, head->start + length};
    const auto band = reader_->band(*capture, range);
    ASSERT_FALSE(band.empty());
    const auto node = [&]() -> int {
      for (const auto& s : capture->clean.spans)
        if (s.start <= range.start && range.start < s.end) return s.node;
      return -1;
    }();
    ASSERT_GE(node, 0);
    const auto& first = band.front();
    const auto& last = band.back();
    EXPECT_EQ(characterAt(*capture, node, {first.x + 2, first.y + first.height / 2}), range.start)
        << test::describe(band);
    EXPECT_EQ(characterAt(*capture, node, {last.x + last.width - 2, last.y + last.height / 2}), range.end - 1)
        << test::describe(band);
  }
}

TEST_F(Terminal, AClickStartsTheReadAtTheClickedSentence) { aClickStartsAtTheClickedSentence(); }
TEST_F(Terminal, ASelectionIsReadFromItsStart) { aSelectionIsReadFromItsStart(justInside); }

// Konsole, a Qt program: Qt puts its programs on the accessibility bus only when asked to. It
// answers every point asked of its text with its first character, so the band is checked by its
// own mouse instead: a drag over the band selects the sentence, and no more.
class KonsoleTerminal : public ATerminal {
 protected:
  static void SetUpTestSuite() {
    start({"konsole", "--separate", "--hide-menubar", "--hide-tabbar", "-qwindowgeometry", "1000x740", "-e"},
          {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}, "org.kde.konsole");
  }
};

// Runs of spaces and row ends as one space.
std::string words(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool space = c == ' ' || c == '\n';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST_F(KonsoleTerminal, ReadsThePageFromItsFirstRowAsParagraphs) { readsThePageFromItsFirstRow("terminal-konsole"); }

TEST_F(KonsoleTerminal, TheBandLiesOnTheSentencesRows) {
  const auto capture = reader_->settled("The keeper climbs");
  ASSERT_TRUE(capture);
  // Over one row, over two (from the middle of a row), over three.
  for (const std::string& sentence : {kSentences[6], kSentences[3], kSentences[1]}) {
    SCOPED_TRACE(sentence);
    const auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range) << capture->clean.text;
    const auto band = reader_->band(*capture, *range);
    ASSERT_FALSE(band.empty());
    const auto selected = dragOver(band, cellWidth(*capture, range->start), nearestEdges);
    ASSERT_TRUE(selected) << "no selection from a drag over " << test::describe(band);
    EXPECT_EQ(words(*selected), sentence) << test::describe(band);
  }
}

TEST_F(KonsoleTerminal, AClickStartsTheReadAtTheClickedSentence) { aClickStartsAtTheClickedSentence(); }
TEST_F(KonsoleTerminal, ASelectionIsReadFromItsStart) { aSelectionIsReadFromItsStart(nearestEdges); }

}  // namespace
}  // namespace orvak
