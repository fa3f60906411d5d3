// The footnotes of a document read in parts: where a read stops to wait for a note, and which
// notes it holds.
#include "app/capture/document_notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/text.h"

namespace orvak {
namespace {

// A walk of a word processor's document text: its paragraphs, then its notes; and a capture of it
// whose text is the paragraphs given, each one span of its node.
struct Page {
  WalkResult walk;
  Capture capture;

  Page() {
    AXNode root;
    root.role = Role::group;
    walk.nodes.push_back(root);
  }
  std::size_t add(const std::string& text, std::optional<std::string> noteTitle = std::nullopt) {
    AXNode n;
    n.id = static_cast<std::int64_t>(walk.nodes.size());
    n.parent = 0;
    n.depth = 1;
    n.role = Role::staticText;
    n.text = text;
    if (noteTitle) {
      AXNode note;
      note.id = n.id;
      note.parent = 0;
      note.depth = 1;
      note.role = Role::group;
      note.subrole = Subrole::footnote;
      note.title = noteTitle;
      walk.nodes.push_back(note);
      n.id += 1;
      n.parent = note.id;
      n.depth = 2;
    }
    walk.nodes.push_back(n);
    if (!capture.clean.text.empty()) capture.clean.text += "\n\n";
    const int start = text::graphemeCount(capture.clean.text);
    capture.clean.text += text;
    capture.clean.chars = text::graphemeCount(capture.clean.text);
    capture.clean.spans.push_back({static_cast<int>(n.id), start, capture.clean.chars});
    return static_cast<std::size_t>(n.id);
  }
};

TEST(DocumentNotes, AReadStopsAfterAParagraphCallingANoteNotShownYet) {
  Page p;
  p.add("The river rose.");
  p.add("The east bank lost soil in one winter.1 The west bank gained sand.");
  p.add("The town council met.");
  DocumentNotes::hold(p.capture, p.walk, 0);
  EXPECT_EQ(p.capture.clean.text, "The river rose.\n\nThe east bank lost soil in one winter.1 The west bank gained sand.");
  EXPECT_EQ(p.capture.clean.spans.size(), 2u);
  EXPECT_EQ(p.capture.awaitedNote, "1");
  EXPECT_TRUE(p.capture.notesRead.empty());
}

TEST(DocumentNotes, ANoteShownOrReadAlreadyOrCalledBeforeTheStartHoldsNothing) {
  {
    SCOPED_TRACE("the note shows, after its paragraph");
    Page p;
    p.add("The east bank lost soil in one winter.1 The west bank gained sand.");
    p.add("The loss was measured against the fence posts.", "Footnote 1");
    p.add("The town council met.");
    const std::string whole = p.capture.clean.text;
    DocumentNotes::hold(p.capture, p.walk, 0);
    EXPECT_EQ(p.capture.clean.text, whole);
    EXPECT_EQ(p.capture.awaitedNote, std::nullopt);
    EXPECT_EQ(p.capture.notesRead, std::vector<std::string>{"1"});
  }
  {
    SCOPED_TRACE("read already");
    Page p;
    p.add("The east bank lost soil in one winter.1 The west bank gained sand.");
    p.add("The town council met.");
    p.capture.notesRead = {"1"};
    const std::string whole = p.capture.clean.text;
    DocumentNotes::hold(p.capture, p.walk, 0);
    EXPECT_EQ(p.capture.clean.text, whole);
    EXPECT_EQ(p.capture.awaitedNote, std::nullopt);
  }
  {
    SCOPED_TRACE("called before where the read starts");
    Page p;
    p.add("The east bank lost soil in one winter.1 The west bank gained sand.");
    p.add("The town council met.");
    const std::string whole = p.capture.clean.text;
    DocumentNotes::hold(p.capture, p.walk, text::graphemeCount(whole) - 5);
    EXPECT_EQ(p.capture.clean.text, whole);
    EXPECT_EQ(p.capture.awaitedNote, std::nullopt);
  }
}

TEST(DocumentNotes, ANotesTextIsFoundByItsMark) {
  Page p;
  p.add("The east bank lost soil in one winter.1 The west bank gained sand.");
  p.add("Two gauges were out.", "Footnote 2");
  p.add("The loss was measured against the fence posts.", "Footnote 1");
  const auto range = DocumentNotes::noteText(p.capture, p.walk, "1");
  ASSERT_TRUE(range);
  EXPECT_EQ(std::string(text::graphemeSubstring(p.capture.clean.text, range->start, range->length())),
            "The loss was measured against the fence posts.");
  EXPECT_EQ(DocumentNotes::noteText(p.capture, p.walk, "3"), std::nullopt);

  // Placed after what was read, with the note's element alone.
  Capture read;
  read.clean.text = "The east bank lost soil in one winter.1 The west bank gained sand.";
  read.clean.chars = text::graphemeCount(read.clean.text);
  read.clean.spans = {{0, 0, read.clean.chars}};
  read.elements.resize(1);
  read.nodeTexts = {read.clean.text};
  p.capture.elements.resize(p.walk.nodes.size());
  p.capture.nodeTexts.resize(p.walk.nodes.size());
  p.capture.nodeTexts[5] = "The loss was measured against the fence posts.";
  const Capture with = DocumentNotes::withNote(read, p.capture, *range);
  EXPECT_EQ(with.clean.text, read.clean.text + "\n\nThe loss was measured against the fence posts.");
  EXPECT_EQ(with.elements.size(), 2u);
  ASSERT_EQ(with.clean.spans.size(), 2u);
  EXPECT_EQ(with.clean.spans[1].node, 1);
  EXPECT_EQ(with.nodeTexts[1], "The loss was measured against the fence posts.");
}

}  // namespace
}  // namespace orvak
