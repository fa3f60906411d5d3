// Text editors read through the AT-SPI backend: GNOME Text Editor (GTK 4), KWrite and Kate (Qt), each
// started once with a document longer than its window, the window moved away from the screen's
// corner (GTK 4 counts from its window's corner, so a window at the corner would hide a band put
// in the wrong place). Each reads the document's own text, draws the band of a sentence where the
// editor places that sentence itself (clicks at the band's ends put its caret at the sentence's
// ends), starts a read at a clicked sentence and at a selection, and scrolls a sentence the user
// scrolled away from back into view when a read resumes there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/page/node_offset.h"
#include "core/page/selection.h"
#include "core/speech/sentence_splitter.h"
#include "core/text/text.h"
#include "tests/desktop/child_process.h"
#include "tests/desktop/document_text.h"
#include "tests/desktop/reading_checks.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

namespace fs = std::filesystem;

const fs::path kDocument = fs::path(ORVAK_SOURCE_DIR) / "tests/fixtures/documents/keeper.txt";

struct Program {
  std::vector<std::string> argv;  // the document's path is added
  std::vector<std::string> env;   // HOME and the XDG folders are added
  std::string bundleId;
  ax::Point place;      // where its window is put
  std::string profile;  // the reading profile it reads with
};

// One started editor for every case of its family.
struct Editor {
  std::unique_ptr<test::ChildProcess> process;
  std::unique_ptr<test::ProgramReader> reader;
  bool placed = false;  // its window came to the front where it was put
  std::string profile;  // the reading profile it should read with
};

std::unique_ptr<Editor> startEditor(const Program& program, const std::string& document = test::readFile(kDocument)) {
  const auto home = test::freshDir(program.bundleId + "-home");
  const auto file = home / "keeper.txt";
  std::ofstream(file) << document;
  auto argv = program.argv;
  argv.push_back(file.string());
  auto env = program.env;
  for (const auto& [name, dir] : {std::pair{"HOME", home}, {"XDG_CONFIG_HOME", home / ".config"},
                                  {"XDG_DATA_HOME", home / ".local/share"}, {"XDG_CACHE_HOME", home / ".cache"}}) {
    env.push_back(std::string(name) + "=" + dir.string());
  }
  auto editor = std::make_unique<Editor>();
  editor->process = std::make_unique<test::ChildProcess>(argv, env, true);
  editor->reader = std::make_unique<test::ProgramReader>(editor->process->pid(), program.bundleId);
  editor->placed = editor->reader->ready() && editor->reader->moveWindow(program.place);
  editor->profile = program.profile;
  return editor;
}

// The character after the caret of the text that node `node` of `capture` came from (`before`:
// the one before it), in the capture's clean text.
std::optional<int> caretOf(const Capture& capture, int node, bool before = false) {
  const auto range = capture.elements[static_cast<std::size_t>(node)].attribute(ax::attr::selectedTextRange);
  if (!range) return std::nullopt;
  const auto* r = range.value.as<ax::Range>();
  if (!r || !capture.nodeTexts[static_cast<std::size_t>(node)] || (before && r->location == 0)) return std::nullopt;
  return cleanOffsetOfNode(capture.clean, node, *capture.nodeTexts[static_cast<std::size_t>(node)],
                           static_cast<int>(r->location) - (before ? 1 : 0), capture.profile->pdfText);
}

// The caret after a click that is to move it: the editor moves it when it gets to the click, so
// the caret is asked until it leaves where it was (bounded; a click that did not move it at all
// leaves the old place for the caller to judge).
std::optional<int> caretAfterClick(const Capture& capture, int node, bool before, const std::function<void()>& click) {
  const auto was = caretOf(capture, node, before);
  click();
  std::optional<int> now;
  test::pollUntil(5, [&] {
    now = caretOf(capture, node, before);
    return now && now != was;
  });
  return now;
}

// The node the clean text's character `offset` came from.
std::optional<int> nodeAt(const Capture& capture, int offset) {
  for (const auto& span : capture.clean.spans) {
    if (span.start <= offset && offset < span.end) return span.node;
  }
  return std::nullopt;
}

class TextViewCase {
 public:
  explicit TextViewCase(Editor& editor) : editor_(editor) {}

  void readsTheDocument() {
    const auto capture = reader().settled("The keeper climbs the tower at dusk");
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->profile->name, editor_.profile);
    const std::string document = test::readFile(kDocument);
    EXPECT_GE(test::wordF1(capture->clean.text, document), 0.95) << capture->clean.text;
    const auto missing = test::sentencesMissing(capture->clean.text, test::spokenSentencesOf(document));
    EXPECT_TRUE(missing.empty()) << "not read whole as one sentence, or out of order: \"" << missing.front()
                                 << "\"\nin:\n" << capture->clean.text;
  }

  // The program's own hit testing tells where it shows a character: a click at the band's left
  // end, near its top and near its bottom, puts its caret before the sentence's first character,
  // one at the right end of its last line next to its last character. A band a few pixels off
  // lands a click on another line.
  void bandLiesOnEachSentence() {
    for (const char* sentence : {"All night the beam sweeps across the water, and the ships keep their distance "
                                 "from the rocks below the cliff.",
                                 "The oil is kept in a stone room at the foot of the stairs, where no spark can "
                                 "reach it."}) {
      SCOPED_TRACE(sentence);
      const auto capture = reader().settled(sentence);
      ASSERT_TRUE(capture);
      const auto range = test::rangeOf(*capture, sentence);
      ASSERT_TRUE(range);
      const auto band = reader().band(*capture, *range);
      ASSERT_FALSE(band.empty()) << "no band";
      for (const auto& r : band) EXPECT_GE(r.height, 10) << "a bar, not a line's band: " << test::describe(band);
      const auto node = nodeAt(*capture, range->start);
      ASSERT_TRUE(node);
      checkEnds(*capture, *node, *range, band);
    }
  }

  // A read resumes at a sentence the user scrolled away from: the view brings it back, and the
  // band lies on it there.
  void resumingOffScreenScrollsBackToIt() {
    // The document's first sentence: the one a window barely shorter than the document can
    // scroll out of view.
    const char* sentence =
        "The keeper climbs the tower at dusk and lights the lamp before the first ship comes round the point.";
    auto capture = reader().settled(sentence);
    ASSERT_TRUE(capture);
    auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range);
    const auto shown = reader().band(*capture, *range);
    ASSERT_FALSE(shown.empty()) << "the sentence should show before the scroll";
    // The wheel turned over the text until the sentence has gone from the view.
    const ax::Point over{shown.front().x + 20, shown.front().y + shown.front().height / 2};
    const bool gone = test::pollUntil(20, [&] {
      reader().wheelDown(over, 5);
      capture = reader().settled(sentence);
      range = capture ? test::rangeOf(*capture, sentence) : std::nullopt;
      return range && reader().band(*capture, *range).empty();
    });
    ASSERT_TRUE(gone) << "the wheel never scrolled the sentence away";
    const auto band = reader().bandShown(*capture, *range);
    ASSERT_FALSE(band.empty()) << "the band never showed: the sentence was not brought back into view";
    const auto node = nodeAt(*capture, range->start);
    ASSERT_TRUE(node);
    checkEnds(*capture, *node, *range, band);
  }

  // Clicks at the band's ends put the caret at the sentence's ends: its first character at the
  // left end near the band's top and near its bottom, its last at the right end of its last line.
  void checkEnds(const Capture& capture, int node, text::GraphemeRange range, const std::vector<ax::Rect>& band) {
    const auto& first = band.front();
    const auto& last = band.back();
    const std::tuple right{ax::Point{last.x + last.width - 2, last.y + last.height / 2}, true, range.end - 1};
    std::vector clicks{std::tuple{ax::Point{first.x + 2, first.y + 3}, false, range.start}, right,
                       std::tuple{ax::Point{first.x + 2, first.y + first.height - 3}, false, range.start}};
    // Each click must be seen to move the caret: one already at the sentence's start is moved
    // away first.
    if (const auto now = caretOf(capture, node); now && std::abs(*now - range.start) <= 1) {
      clicks.insert(clicks.begin(), right);
    }
    for (const auto& [point, before, expected] : clicks) {
      // C++20 lets a lambda capture a structured binding, but clang 14 does not yet: copy it.
      const ax::Point at = point;
      const auto caret = caretAfterClick(capture, node, before, [&] { reader().click(at); });
      ASSERT_TRUE(caret);
      EXPECT_NEAR(*caret, expected, 1) << "click at " << at.x << "," << at.y << " on band " << test::describe(band);
    }
  }

  void clickStartsAtTheClickedSentence() {
    const std::string sentence = "Then he writes the night's weather in the log";
    auto capture = reader().settled(sentence);
    ASSERT_TRUE(capture);
    const auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range);
    // Inside the sentence, on its second word.
    const auto word = reader().band(*capture, {range->start + 5, range->start + 7});
    ASSERT_FALSE(word.empty());
    reader().click({word.front().x + word.front().width / 2, word.front().y + word.front().height / 2});
    capture = reader().settled(sentence);
    ASSERT_TRUE(capture);
    EXPECT_EQ(reader().clicks().offset(*capture), test::rangeOf(*capture, sentence)->start);
  }

  void selectionStartsTheRead() {
    const std::string sentence = "He has never found a page missing";
    auto capture = reader().settled(sentence);
    ASSERT_TRUE(capture);
    const auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range);
    // "never found", from the left of its first character to the right of its last.
    const text::GraphemeRange words{range->start + 7, range->start + 18};
    const auto band = reader().band(*capture, words);
    ASSERT_FALSE(band.empty());
    const double y = band.front().y + band.front().height / 2;
    reader().drag({band.front().x + 1, y}, {band.front().x + band.front().width - 1, y});
    capture = reader().captureUntil([](const Capture& c) { return c.selectedText.has_value(); }, 20);
    ASSERT_TRUE(capture) << "the selection never showed";
    EXPECT_EQ(*capture->selectedText, "never found");
    const auto located = Selection::locate(*capture->selectedText, capture->clean.text);
    ASSERT_TRUE(located);
    EXPECT_EQ(located->start, test::rangeOf(*capture, sentence)->start + 7);
  }

 private:
  test::ProgramReader& reader() { return *editor_.reader; }
  Editor& editor_;
};

// One started editor for every case of its program; each case first checks that it came to the
// front where it was put.
template <const Program& kProgram>
class TextView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { editor_ = startEditor(kProgram); }
  static void TearDownTestSuite() { editor_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(editor_->reader->ready()) << "the editor never came to the front";
    ASSERT_TRUE(editor_->placed) << "the editor's window could not be moved";
  }
  TextViewCase check() { return TextViewCase(*editor_); }
  static inline std::unique_ptr<Editor> editor_;
};

// The document with a long day book after it, as its paragraphs are written (one a line).
std::string longDocument() { return test::readFile(kDocument) + test::dayBookEntries(500); }
// That document filled to 72 columns: about 3,000 lines.
std::string filledDocument() { return test::filledTo72Columns(longDocument()); }

// A filled document of about 3,000 lines read as prose: each paragraph's lines are one text, its
// sentences spoken whole (counted as the read counts them, as many as the document's own, within
// 5 %), and a click on a sentence's last line starts the read at the sentence, not at the line.
class FilledTextCase {
 public:
  explicit FilledTextCase(Editor& editor) : editor_(editor) {}

  void readsItsParagraphsAsProse() {
    const auto capture = reader().settled("The keeper climbs the tower at dusk");
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->profile->name, editor_.profile);
    const auto own = test::spokenSentencesOf(longDocument());
    int read = 0;
    for (const auto& s : SentenceSplitter::split(capture->clean.text, 400)) read += text::trim(s).empty() ? 0 : 1;
    EXPECT_NEAR(read, static_cast<double>(own.size()), 0.05 * static_cast<double>(own.size())) << capture->clean.text;
    const auto missing = test::sentencesMissing(capture->clean.text, own);
    EXPECT_TRUE(missing.empty()) << "not read whole as one sentence, or out of order: \"" << missing.front()
                                 << "\"\nin:\n" << capture->clean.text;
  }

  void aClickOnASentencesLastLineStartsAtTheSentence() {
    // It begins in the middle of a line and ends on the next.
    const std::string sentence =
        "Then he writes the night's weather in the log, one line for a calm night and a whole page for a storm.";
    auto capture = reader().settled(sentence);
    ASSERT_TRUE(capture);
    const auto range = test::rangeOf(*capture, sentence);
    ASSERT_TRUE(range) << capture->clean.text;
    // "storm", on the sentence's last line.
    const auto word = reader().band(*capture, {range->end - 6, range->end - 1});
    ASSERT_EQ(word.size(), 1u) << test::describe(word);
    reader().click({word.front().x + word.front().width / 2, word.front().y + word.front().height / 2});
    capture = reader().settled(sentence);
    ASSERT_TRUE(capture);
    EXPECT_EQ(reader().clicks().offset(*capture), test::rangeOf(*capture, sentence)->start);
  }

 private:
  test::ProgramReader& reader() { return *editor_.reader; }
  Editor& editor_;
};

template <const Program& kProgram>
class FilledTextView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { editor_ = startEditor(kProgram, filledDocument()); }
  static void TearDownTestSuite() { editor_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(editor_->reader->ready()) << "the editor never came to the front";
    ASSERT_TRUE(editor_->placed) << "the editor's window could not be moved";
  }
  FilledTextCase check() { return FilledTextCase(*editor_); }
  static inline std::unique_ptr<Editor> editor_;
};

// GNOME Text Editor, a GTK 4 program.
const Program kGnomeTextEditor{{"gnome-text-editor", "--standalone"}, {}, "gnome-text-editor", {100, 80}, "text-gtk4"};
using GtkTextView = TextView<kGnomeTextEditor>;

TEST_F(GtkTextView, ReadsTheDocument) { check().readsTheDocument(); }
TEST_F(GtkTextView, TheBandLiesOnEachSentence) { check().bandLiesOnEachSentence(); }
TEST_F(GtkTextView, AClickStartsTheReadAtTheClickedSentence) { check().clickStartsAtTheClickedSentence(); }
TEST_F(GtkTextView, ASelectionIsReadFromItsStart) { check().selectionStartsTheRead(); }
TEST_F(GtkTextView, ResumingOffScreenScrollsBackToTheSentence) { check().resumingOffScreenScrollsBackToIt(); }

using GtkFilledText = FilledTextView<kGnomeTextEditor>;
TEST_F(GtkFilledText, ReadsItsParagraphsAsProse) { check().readsItsParagraphsAsProse(); }
TEST_F(GtkFilledText, AClickOnASentencesLastLineStartsAtTheSentence) {
  check().aClickOnASentencesLastLineStartsAtTheSentence();
}

// Mousepad, a GTK 3 program.
const Program kMousepad{{"mousepad", "--disable-server"}, {}, "mousepad", {70, 60}, "text-gtk3"};
using MousepadFilledText = FilledTextView<kMousepad>;
TEST_F(MousepadFilledText, ReadsItsParagraphsAsProse) { check().readsItsParagraphsAsProse(); }
TEST_F(MousepadFilledText, AClickOnASentencesLastLineStartsAtTheSentence) {
  check().aClickOnASentencesLastLineStartsAtTheSentence();
}

// KWrite, a Qt program: Qt puts its programs on the accessibility bus only when asked to.
const Program kKWrite{{"kwrite"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}, "org.kde.kwrite", {60, 40}, "text-ktexteditor"};
using QtTextView = TextView<kKWrite>;

TEST_F(QtTextView, ReadsTheDocument) { check().readsTheDocument(); }
TEST_F(QtTextView, TheBandLiesOnEachSentence) { check().bandLiesOnEachSentence(); }
TEST_F(QtTextView, AClickStartsTheReadAtTheClickedSentence) { check().clickStartsAtTheClickedSentence(); }
TEST_F(QtTextView, ASelectionIsReadFromItsStart) { check().selectionStartsTheRead(); }
TEST_F(QtTextView, ResumingOffScreenScrollsBackToTheSentence) { check().resumingOffScreenScrollsBackToIt(); }

// Kate, KDE's editor component in a window with side panels and a tab bar around it: the read
// finds the document among them and reads with KWrite's profile.
const Program kKate{{"kate", "--new"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}, "org.kde.kate", {80, 50},
                    "text-ktexteditor"};
using KateTextView = TextView<kKate>;

TEST_F(KateTextView, ReadsTheDocument) { check().readsTheDocument(); }
TEST_F(KateTextView, TheBandLiesOnEachSentence) { check().bandLiesOnEachSentence(); }
TEST_F(KateTextView, AClickStartsTheReadAtTheClickedSentence) { check().clickStartsAtTheClickedSentence(); }
TEST_F(KateTextView, ASelectionIsReadFromItsStart) { check().selectionStartsTheRead(); }
TEST_F(KateTextView, ResumingOffScreenScrollsBackToTheSentence) { check().resumingOffScreenScrollsBackToIt(); }

using KateFilledText = FilledTextView<kKate>;
TEST_F(KateFilledText, ReadsItsParagraphsAsProse) { check().readsItsParagraphsAsProse(); }
TEST_F(KateFilledText, AClickOnASentencesLastLineStartsAtTheSentence) {
  check().aClickOnASentencesLastLineStartsAtTheSentence();
}

}  // namespace
}  // namespace orvak
