/*
 * Tests how Footnotes orders a word processor's tree so that a footnote is read right after the
 * paragraph that calls its mark, and how marks are found: calls checks one mark glued to the text
 * before it, marksCalled lists the marks a text calls, markOf takes a note's mark from its title
 * or its leading number, and marksShown lists the notes' marks. readingOrder returns indices into
 * the node list, each node once and after its parent, and leaves out notes whose marks are passed
 * in as already read.
 */
#include "core/page/footnotes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvak {
namespace {

// A word processor's page as its tree gives it: the document's text, its paragraphs, then the
// page's footnotes, each a container of its own paragraphs.
struct Tree {
  std::vector<AXNode> nodes;

  // Node 0 is the document group; add gives it no text since it has no parent, and every paragraph
  // and note added through paragraph or note hangs from it.
  Tree() { add(-1, Role::group, "document"); }
  // Ids equal positions in nodes, so a parent id indexes nodes directly; a parent must be added
  // before its children so its depth can be read.
  std::int64_t add(std::int64_t parent, Role role, std::optional<std::string> text,
                   std::optional<Subrole> subrole = std::nullopt, std::optional<std::string> title = std::nullopt) {
    AXNode n;
    n.id = static_cast<std::int64_t>(nodes.size());
    if (parent >= 0) {
      n.parent = parent;
      n.depth = nodes[static_cast<std::size_t>(parent)].depth + 1;
    }
    n.role = role;
    n.subrole = subrole;
    n.title = std::move(title);
    if (parent >= 0) n.text = std::move(text);
    nodes.push_back(std::move(n));
    return nodes.back().id;
  }
  std::int64_t paragraph(const std::string& text) { return add(0, Role::staticText, text); }
  // A footnote, named as Writer names it or not, holding one paragraph.
  std::int64_t note(const std::string& text, std::optional<std::string> title = std::nullopt) {
    // The note is a group with the footnote subrole and no text of its own; its paragraph is the
    // child that carries the text.
    const auto n = add(0, Role::group, std::nullopt, Subrole::footnote, std::move(title));
    add(n, Role::staticText, text);
    return n;
  }
  // The texts in the order given.
  std::vector<std::string> read(const std::vector<std::size_t>& order) const {
    std::vector<std::string> out;
    for (const auto i : order) {
      if (nodes[i].text) out.push_back(*nodes[i].text);
    }
    return out;
  }
};

TEST(Footnotes, ANoteIsReadAfterTheParagraphThatCallsIt) {
  Tree t;
  t.paragraph("The river rose.");
  t.paragraph("The east bank lost soil in one winter.1 The west bank gained sand.");
  t.paragraph("The town council met.");
  // The mark 2 glued after the final stop calls the second note, which follows this paragraph
  // rather than staying at the foot.
  t.paragraph("The survey ended in March.2");
  t.note("1 The loss was measured against the fence posts.", "Footnote 1");
  t.note("2 Two gauges were still out.", "Footnote 2");
  const auto order = Footnotes::readingOrder(t.nodes);
  EXPECT_EQ(t.read(order), (std::vector<std::string>{
                               "The river rose.",
                               "The east bank lost soil in one winter.1 The west bank gained sand.",
                               "1 The loss was measured against the fence posts.",
                               "The town council met.",
                               "The survey ended in March.2",
                               "2 Two gauges were still out.",
                           }));
  // Every node once, each after its parent.
  std::vector<int> seen(t.nodes.size(), 0);
  // at keeps each node's position in the order, so the check below can see that a parent stands
  // before its child.
  std::vector<std::size_t> at(t.nodes.size(), 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    ++seen[order[i]];
    at[order[i]] = i;
  }
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    EXPECT_EQ(seen[i], 1) << i;
    if (t.nodes[i].parent) {
      EXPECT_LT(at[static_cast<std::size_t>(*t.nodes[i].parent)], at[i]) << i;
    }
  }
}

TEST(Footnotes, ANoteNothingCallsStaysAtThePagesFoot) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      // The number stands alone, or inside a larger number, or in a list of figures.
      {"a number of its own", "The gauge read 1 metre on Monday."},
      {"a larger number", "The flood of 1947 was worse."},
      {"a figure in a list", "The readings were 3, 1 and 4."},
  };
  // None of these texts glues a 1 to the word or stop before it, so the note keeps its place after
  // the last paragraph.
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    Tree t;
    t.paragraph(text);
    t.paragraph("The survey ended.");
    t.note("1 The loss was measured against the fence posts.");
    EXPECT_EQ(t.read(Footnotes::readingOrder(t.nodes)),
              (std::vector<std::string>{text, "The survey ended.", "1 The loss was measured against the fence posts."}));
  }
}

TEST(Footnotes, AMarkIsCalledWhereItIsGluedToTheTextBeforeIt) {
  struct Case {
    const char* text;
    bool calls;
  };
  const std::vector<Case> cases = {
      {"in one winter.1 The west", true},   {"in one winter1 and", true},    {"at the end.1", true},
      {"\u201cquoted\u201d1 then", true},   {"the bank 1 metre", false},     {"in 1947 and", false},
      {"item 21, again", false},            {"the bank.12 Then", false},     {"", false},
  };
  // A mark is called only when it is glued to the text before it and no digit stands on either
  // side, so 21 and 12 do not call 1, while 12 does call 12.
  for (const auto& c : cases) EXPECT_EQ(Footnotes::calls(c.text, "1"), c.calls) << c.text;
  EXPECT_TRUE(Footnotes::calls("the bank.12 Then", "12"));
}

TEST(Footnotes, TheMarksATextCallsAreNumbersGluedToTheWordOrStopBefore) {
  struct Case {
    const char* text;
    std::vector<std::string> marks;
  };
  const std::vector<Case> cases = {
      {"in one winter.1 The west bank.2", {"1", "2"}},
      {"the silt12, then the sand3; and\u201d4 done", {"12", "3", "4"}},
      {"version 7.4 is out, 1,000 samples at 10:30", {}},
      {"in 1947 the CO2 rose 3 metres", {}},
      {"a mark too long.12345 here", {}},
      {"winter.1a", {}},
  };
  // The rejects cover a decimal, a thousands group, a clock time, a year, a chemical formula, a
  // spaced number, a run of five digits and digits followed by a letter.
  for (const auto& c : cases) EXPECT_EQ(Footnotes::marksCalled(c.text), c.marks) << c.text;
}

TEST(Footnotes, ANoteReadAlreadyIsLeftOutWithItsParagraphs) {
  Tree t;
  t.paragraph("The survey ended in March.");
  t.note("Two gauges were still out.", "Footnote 2");
  t.note("Fence posts.", "Footnote 3");
  // Passing mark 2 as read leaves out that note and its paragraph; no text calls the third note,
  // so it stays at the foot.
  EXPECT_EQ(t.read(Footnotes::readingOrder(t.nodes, {"2"})),
            (std::vector<std::string>{"The survey ended in March.", "Fence posts."}));
  // The marks of both notes come back in tree order, the one already read included.
  EXPECT_EQ(Footnotes::marksShown(t.nodes), (std::vector<std::string>{"2", "3"}));
}

TEST(Footnotes, TheMarkComesFromTheNotesNameElseItsText) {
  Tree t;
  const auto named = t.note("The loss was measured.", "Footnote 3");
  const auto numbered = t.note("4 The loss was measured.");
  const auto neither = t.note("The loss was measured.");
  const auto nameless = t.note("The loss was measured.", "Footnote");
  // A title of Footnote 3 gives 3; with no title, a leading number in the note's text gives 4;
  // unnumbered text, or a title with no number, gives none.
  EXPECT_EQ(Footnotes::markOf(t.nodes, static_cast<std::size_t>(named)), "3");
  EXPECT_EQ(Footnotes::markOf(t.nodes, static_cast<std::size_t>(numbered)), "4");
  EXPECT_EQ(Footnotes::markOf(t.nodes, static_cast<std::size_t>(neither)), std::nullopt);
  EXPECT_EQ(Footnotes::markOf(t.nodes, static_cast<std::size_t>(nameless)), std::nullopt);
}

TEST(Footnotes, ACallInsideATableCellMovesTheNoteAfterTheWholeTable) {
  Tree t;
  t.paragraph("Before the table.");
  const auto table = t.add(0, Role::table, std::nullopt);
  const auto cell = t.add(table, Role::cell, std::nullopt);
  t.add(cell, Role::staticText, "North gauge1");
  const auto other = t.add(table, Role::cell, std::nullopt);
  t.add(other, Role::staticText, "zero point nine");
  t.paragraph("After the table.");
  t.note("1 Moved in May.");
  // The call sits in the first cell, yet the note waits until the table's last cell is read, so
  // the table is not split by it.
  EXPECT_EQ(t.read(Footnotes::readingOrder(t.nodes)),
            (std::vector<std::string>{"Before the table.", "North gauge1", "zero point nine", "1 Moved in May.",
                                      "After the table."}));
}

}  // namespace
}  // namespace orvak
