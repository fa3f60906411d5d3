// Reading on past what a program shows: a later walk's text placed after what was read.
#include "app/capture/document_more.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/cleaner.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"
#include "platform/ax.h"
#include "platform/sim/numbered_element.h"
#include "tests/core/page/cleaner_page.h"

namespace orvak {
namespace {

// A capture whose text is `paragraphs` joined by blank lines, each paragraph one span of a node
// of its own (numbered from `firstNode`); its elements are numbered by `elements` when given.
Capture captureOf(const std::vector<std::string>& paragraphs, int firstNode = 0, const std::vector<int>& elements = {}) {
  Capture c;
  c.profile.edit().showsPartOfDocument = true;
  int at = 0;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) {
      c.clean.text += "\n\n";
      at += 2;
    }
    const int length = text::graphemeCount(paragraphs[i]);
    c.clean.text += paragraphs[i];
    c.clean.spans.push_back({firstNode + static_cast<int>(i), at, at + length});
    if (paragraphs[i].starts_with("Section")) c.clean.headingStarts.push_back(at);
    c.nodeTexts.push_back(paragraphs[i]);
    if (i < elements.size()) {
      c.elements.push_back(sim::NumberedElement::make(elements[i]));
    } else {
      c.elements.emplace_back();
    }
    at += length;
  }
  c.clean.chars = at;
  return c;
}

TEST(DocumentMore, WhatALaterWalkShowsPastTheLastParagraphReadIsAdded) {
  const struct {
    const char* what;
    std::vector<std::string> later;
    std::optional<std::string> added;  // after what was read; none: nothing to add
    std::vector<std::string> read = {"Section 1", "The river bends.", "Its banks erode."};
  } cases[] = {
      {"scrolled on", {"Its banks erode.", "Section 2", "The flood came."}, "\n\nSection 2\n\nThe flood came."},
      {"the last paragraph cut by the screen's edge comes whole: its rest goes on in it",
       {"The river bends.", "Its banks erode. Slowly.", "The flood came."},
       " Slowly.\n\nThe flood came."},
      {"the rest of the last paragraph opening with a mark set apart, as a viewer may give an accent at a "
       "line's start: it follows a paragraph break, with which it cannot fuse into one character",
       {"The river bends.", "Its banks erode.\r\u0301 Slowly.", "The flood came."},
       "\n\n\u0301 Slowly.\n\nThe flood came."},
      {"the last paragraph was cut after a character that prefixes what follows it, which makes one "
       "with the space after it in the whole paragraph: its rest starts at the word after the space, "
       "and follows a paragraph break, with which the sign cannot fuse",
       {"The river bends.", "Its banks erode\u0600 Slowly.", "The flood came."},
       "\n\nSlowly.\n\nThe flood came.",
       {"Section 1", "The river bends.", "Its banks erode\u0600"}},
      {"a paragraph the document repeats: its last time counts",
       {"Its banks erode.", "Section 2", "Its banks erode.", "The end."}, "\n\nThe end."},
      {"the last one no longer shown: the one before it is found, what was read is passed over",
       {"The river bends.", "The flood came."}, "\n\nThe flood came."},
      {"the document's end", {"The river bends.", "Its banks erode."}, std::nullopt},
      {"a view that went elsewhere", {"Unrelated text.", "More of it."}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto next = DocumentMore::continued(captureOf(c.read), captureOf(c.later));
    ASSERT_EQ(next.has_value(), c.added.has_value()) << c.what;
    if (!next) continue;
    const std::string before = captureOf(c.read).clean.text;
    EXPECT_EQ(next->clean.text, before + *c.added) << c.what;
    EXPECT_EQ(next->clean.chars, text::graphemeCount(next->clean.text)) << c.what;
    // Every added span points at the later walk's node holding that text, past the first walk's nodes.
    for (const TextSpan& s : next->clean.spans) {
      ASSERT_LT(static_cast<std::size_t>(s.node), next->nodeTexts.size()) << c.what;
      const std::string spanned(text::graphemeSubstring(next->clean.text, s.start, s.end - s.start));
      EXPECT_NE(next->nodeTexts[static_cast<std::size_t>(s.node)]->find(spanned), std::string::npos)
          << c.what << ": " << spanned;
    }
    EXPECT_EQ(next->elements.size(), c.read.size() + c.later.size()) << c.what;
  }
}

TEST(DocumentMore, WhatWasReadAlreadyIsNotAddedAgainWhereItNowShowsElsewhere) {
  // A footnote read after the paragraph that calls it; once that paragraph has left the view, the
  // note shows at its page's foot again, after the last paragraph read.
  const Capture read = captureOf({"The bank erodes.1", "1 Fence posts.", "Its banks erode."}, 0, {1, 2, 3});
  const auto next = DocumentMore::continued(read, captureOf({"Its banks erode.", "1 Fence posts.", "Section 2"}, 0, {3, 2, 4}));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->clean.text, read.clean.text + "\n\nSection 2");
  // The same text from another element is the document's own repetition: read.
  const auto again = DocumentMore::continued(read, captureOf({"Its banks erode.", "1 Fence posts.", "Section 2"}, 0, {3, 5, 4}));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->clean.text, read.clean.text + "\n\n1 Fence posts.\n\nSection 2");
}

TEST(DocumentMore, ATurnedPageFollowsWholeUntilThePageStaysTheSame) {
  // Slides share no paragraph: the next one follows whole, its title first.
  const Capture first = captureOf({"Where the Banks Moved", "The east bank lost soil."});
  const struct {
    const char* what;
    std::vector<std::string> shown;
    std::optional<std::string> added;
  } cases[] = {
      {"the next slide", {"What the Gauges Recorded", "The water rose."},
       "\n\nWhat the Gauges Recorded\n\nThe water rose."},
      {"a slide that repeats the last one's title", {"Where the Banks Moved", "The west bank gained sand."},
       "\n\nWhere the Banks Moved\n\nThe west bank gained sand."},
      {"not turned yet, or the last slide", {"Where the Banks Moved", "The east bank lost soil."}, std::nullopt},
      {"a slide with no text shown yet", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto next = DocumentMore::turned(first, captureOf(c.shown, 2));
    ASSERT_EQ(next.has_value(), c.added.has_value()) << c.what;
    if (!next) continue;
    EXPECT_EQ(next->clean.text, first.clean.text + *c.added) << c.what;
    EXPECT_EQ(next->clean.chars, text::graphemeCount(next->clean.text)) << c.what;
    ASSERT_EQ(next->clean.spans.size(), 4U) << c.what;
    EXPECT_EQ(std::string(text::graphemeSubstring(next->clean.text, next->clean.spans[2].start,
                                                  next->clean.spans[2].end - next->clean.spans[2].start)),
              c.shown.front())
        << c.what;
  }
  // Two slides read, the second shown again: the read has reached the last slide.
  const auto two = DocumentMore::turned(first, captureOf({"What the Gauges Recorded", "The water rose."}, 2));
  ASSERT_TRUE(two);
  EXPECT_FALSE(DocumentMore::turned(*two, captureOf({"What the Gauges Recorded", "The water rose."}, 4)));
}

// A document the program holds whole, read a part at a time: the next part (the pages after the
// last one read) follows, its first sentence going on with the last one read where that is open;
// a part with no text ends the document.
TEST(DocumentMore, TheNextPartOfADocumentHeldWholeFollowsItsLastSentence) {
  Capture before = captureOf({"Section 1", "Nils signed report 70 for the"});
  before.partFollows = true;
  before.profile.edit().showsPartOfDocument = false;
  ASSERT_TRUE(DocumentMore::readsOn(before));
  Capture after = captureOf({"board, which filed it. In March the crane was tested."});
  const auto next = DocumentMore::nextPart(before, after);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->clean.text, "Section 1\n\nNils signed report 70 for the board, which filed it. In March the crane was tested.");
  EXPECT_EQ(next->clean.chars, text::graphemeCount(next->clean.text));
  EXPECT_EQ(next->clean.spans.back().node, 2) << "the part's nodes follow the first part's";
  EXPECT_FALSE(next->partFollows) << "the last part: nothing follows it";

  before = captureOf({"Nils signed report 70 for the board."});
  EXPECT_EQ(DocumentMore::nextPart(before, captureOf({"In March the crane was tested."}))->clean.text,
            "Nils signed report 70 for the board.\n\nIn March the crane was tested.");
  EXPECT_FALSE(DocumentMore::nextPart(before, captureOf({" "})));
}

TEST(DocumentMore, IsWantedNearTheEndOfWhatWasWalkedOfAProgramShowingPartOfItsDocument) {
  Capture c = captureOf({std::string(2000, 'a')});
  EXPECT_FALSE(DocumentMore::wanted(c, 1000));
  EXPECT_TRUE(DocumentMore::wanted(c, 2000 - DocumentMore::kAheadChars + 1));
  c.profile.edit().showsPartOfDocument = false;
  EXPECT_FALSE(DocumentMore::wanted(c, 2000));
}

// A viewer that draws the pages near its view goes on while a page past the text read is left to
// draw; the page to draw after a fetch is the one past what the fetch showed.
TEST(DocumentMore, AViewerDrawingPagesNearItsViewGoesOnWhileAPageIsLeftToDraw) {
  Capture read = captureOf({"Day one.", std::string(700, 'a')}, 0, {1, 2});
  read.profile.edit().drawsPagesNearView = true;
  EXPECT_FALSE(DocumentMore::goesOn(read));
  EXPECT_FALSE(DocumentMore::wanted(read, read.clean.chars));
  read.nextPage = 5;
  EXPECT_TRUE(DocumentMore::goesOn(read));
  EXPECT_TRUE(DocumentMore::wanted(read, read.clean.chars));

  Capture shown = captureOf({std::string(700, 'a'), "Day two."}, 0, {2, 3});
  shown.profile = read.profile;
  shown.nextPage = 1;
  auto more = DocumentMore::continued(read, shown);
  ASSERT_TRUE(more);
  EXPECT_TRUE(more->clean.text.ends_with("\n\nDay two."));
  ASSERT_TRUE(more->nextPage);
  EXPECT_EQ(*more->nextPage, static_cast<std::int64_t>(read.elements.size()) + 1);
  // The fetch drew the last page: the document ends there.
  shown.nextPage.reset();
  more = DocumentMore::continued(read, shown);
  ASSERT_TRUE(more);
  EXPECT_FALSE(DocumentMore::goesOn(*more));
}

// A PDF viewer that gives each printed line as a text of its own, each line's element numbered by
// its place in the document: the read of the lines it has drawn so far. `partly`: the viewer
// shows the document a part at a time.
const Frame kPdfFrame{0, 0, 600, 2000};

testing::Page pdfPage(const std::vector<std::string>& lines) {
  testing::Page page;
  const int layer = page.add(0, {.role = Role::group, .frame = kPdfFrame});
  double y = 10;
  for (const std::string& line : lines) {
    page.add(layer, {.role = Role::staticText, .text = line, .frame = Frame{20, y, 300, 14}});
    y += 14;
  }
  return page;
}

// The read of `nodes` by a PDF viewer with `profile`.
Capture pdfRead(const std::vector<AXNode>& nodes, const ReadingProfile& profile) {
  Capture c;
  c.profile = profile;
  c.windowFrame = kPdfFrame;
  c.clean = Cleaner::clean(nodes, kPdfFrame, *c.profile, std::nullopt);
  for (const AXNode& node : nodes) {
    c.elements.push_back(sim::NumberedElement::make(static_cast<int>(node.id)));
    c.nodeTexts.push_back(node.text);
  }
  return c;
}

Capture pdfLines(const std::vector<std::string>& lines, bool partly = true) {
  ReadingProfile profile = profileFor("org.gnome.Evince");
  profile.showsPartOfDocument = partly;
  return pdfRead(pdfPage(lines).nodes(), profile);
}

// A sentence runs from one page, past the footnote at that page's foot, onto the next. Read on
// from the first page, it is read whole, the note after its end.
TEST(DocumentMore, ASentenceRunningPastAPagesFootnoteOntoTheNextIsReadWhole) {
  const std::vector<std::string> first = {"In the autumn of year 10 the dairy", "by the elm was repaired by Kai.",
                                          "Record 10 says three workers spent", "1 The ledger of that year is",
                                          "kept in the estate office,", "bound in green leather."};
  std::vector<std::string> both = first;
  for (const char* line : {"six days on it before the lime trees", "were cut back. Pia wrote entry 10",
                           "of the review."}) {
    both.push_back(line);
  }
  const std::string note = "The ledger of that year is kept in the estate office, bound in green leather.";
  const Capture before = pdfLines(first);
  const auto next = DocumentMore::continued(before, pdfLines(both));
  ASSERT_TRUE(next) << before.clean.text;
  EXPECT_EQ(next->clean.text,
            "In the autumn of year 10 the dairy by the elm was repaired by Kai. Record 10 says three workers spent "
            "six days on it before the lime trees were cut back. " + note + " Pia wrote entry 10 of the review.");
  EXPECT_EQ(next->clean.chars, text::graphemeCount(next->clean.text));
  // A viewer showing the whole document has nothing past the text: the note is read at its end.
  EXPECT_TRUE(pdfLines(first, false).clean.text.ends_with("spent " + note));
}

// The document really ends in a sentence cut by its footnote: the note, held back for a part to
// come, is read at the end, after the sentence's first half, once the viewer shows there is none.
TEST(DocumentMore, AFootnoteHeldForAPartToComeIsReadWhereTheDocumentEnds) {
  const std::vector<std::string> lines = {"In the autumn of year 10 the dairy", "by the elm was repaired by Kai.",
                                          "Record 10 says three workers spent", "1 The ledger of that year is",
                                          "kept in the estate office,", "bound in green leather."};
  const std::string note = "The ledger of that year is kept in the estate office, bound in green leather.";
  const std::string read = "In the autumn of year 10 the dairy by the elm was repaired by Kai. Record 10 says three "
                           "workers spent";

  // A viewer that adds its pages as it loads: a later walk shows nothing past the text read.
  const testing::Page page = pdfPage(lines);
  const Capture before = pdfLines(lines);
  ASSERT_EQ(before.clean.text, read);
  const auto ended = DocumentMore::atEnd(before, pdfLines(lines), page.nodes());
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->clean.text, read + " " + note);
  EXPECT_EQ(ended->clean.chars, text::graphemeCount(ended->clean.text));
  // Read already, or never held: nothing is added.
  EXPECT_FALSE(DocumentMore::atEnd(*ended, pdfLines(lines, false), page.nodes()));
  const std::vector<std::string> whole(lines.begin(), lines.begin() + 2);
  EXPECT_FALSE(DocumentMore::atEnd(pdfLines(whole), pdfLines(whole), pdfPage(whole).nodes()));

  // A viewer that draws the pages near its view: its last page drawn, the walk holds the end.
  ReadingProfile drawing = profileFor("org.gnome.Evince");
  drawing.showsPartOfDocument = true;
  drawing.drawsPagesNearView = true;
  for (const bool lastDrawn : {true, false}) {
    SCOPED_TRACE(lastDrawn ? "the last page drawn" : "a page left to draw");
    testing::Page pages;
    const int viewer = pages.add(0, {.role = Role::group, .frame = kPdfFrame});
    const std::vector<std::string>* shown[] = {&whole, &lines};
    for (int k = 0; k < (lastDrawn ? 2 : 3); ++k) {
      const std::string name = "Page " + std::to_string(k + 1);
      const int p = pages.add(viewer, {.role = Role::group, .text = name, .title = name, .classes = {{"page"}}});
      if (k == 2) continue;
      for (const std::string& line : *shown[k]) pages.text(p, line);
    }
    const std::string text = pdfRead(pages.nodes(), drawing).clean.text;
    EXPECT_EQ(text.ends_with("spent " + note), lastDrawn) << text;
    EXPECT_EQ(text.ends_with("spent"), !lastDrawn) << text;
  }
}

// Writer's view moved on along the flow may no longer show what was read last: a picture, a page's
// foot or a column fills the view above the text shown. What follows starts at the first of the
// texts along the flow the later walk shows; a paragraph a page cut goes on with its rest.
TEST(DocumentMore, WhatFollowsStartsAtTheTextTheFlowNamesWhereTheLastReadNoLongerShows) {
  const auto along = [](std::vector<int> numbers) {
    std::vector<ax::Element> out;
    for (int n : numbers) out.push_back(sim::NumberedElement::make(n));
    return out;
  };
  const struct {
    const char* what;
    std::vector<std::string> read;         // elements 1, 2 ...
    std::vector<std::string> shown;        // elements 10, 11 ...
    std::vector<int> flow;                 // the texts after the last read, in flow order
    std::optional<std::string> added;      // none: nothing to add
  } cases[] = {
      {"past a picture: the text after it", {"The wall.", "The steps."}, {"Figure 1: The gauge.", "The lamp.", "The gate."},
       {11, 12}, "\n\nThe lamp.\n\nThe gate."},
      {"the text shown left out of the walk: the next one along", {"The wall."}, {"The lamp.", "The gate."},
       {9, 11}, "\n\nThe gate."},
      {"a paragraph cut at a wrap by the page's end goes on with its rest",
       {"The wall.", "The crew mapped the steps under a grey "}, {"November sky. They left.", "The gate."},
       {10, 11}, " November sky. They left.\n\nThe gate."},
      {"a sentence left open goes on in a rest starting in lower case", {"The crew mapped the steps"},
       {"under a grey sky.", "The gate."}, {10}, " under a grey sky.\n\nThe gate."},
      {"a blank at the end of a paragraph past which a text was left out does not join",
       {"The crew mapped the steps under a grey "}, {"November sky.", "The gate."}, {9, 11}, "\n\nThe gate."},
      {"none of the flow shown", {"The wall."}, {"The lamp."}, {20, 21}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<int> readElements, shownElements;
    for (std::size_t i = 0; i < c.read.size(); ++i) readElements.push_back(1 + static_cast<int>(i));
    for (std::size_t i = 0; i < c.shown.size(); ++i) shownElements.push_back(10 + static_cast<int>(i));
    Capture read = captureOf(c.read, 0, readElements);
    read.profile.edit().cutTextsEndAtWraps = true;
    Capture shown = captureOf(c.shown, 0, shownElements);
    const auto next = DocumentMore::continuedAt(read, shown, along(c.flow));
    ASSERT_EQ(next.has_value(), c.added.has_value()) << c.what;
    if (!next) continue;
    EXPECT_EQ(next->clean.text, read.clean.text + *c.added) << c.what;
    EXPECT_EQ(next->clean.chars, text::graphemeCount(next->clean.text)) << c.what;
  }
}

// A view shows the top of a page's second column beside the top of its first, whose rest lies
// below the view: the read stops where the flow leaves the walk, and reading on fetches the rest.
TEST(DocumentMore, AReadStopsAtTheFirstTextWhoseSuccessorTheWalkDidNotReach) {
  // Elements 1..4 in walk order; the flow: 1 → 2 → 7 (not walked), 3 → 4.
  const auto flowOf = [](const ax::Element& e) -> std::optional<ax::Element> {
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{1, 2}, {2, 7}, {3, 4}}) {
      if (e == sim::NumberedElement::make(from)) return sim::NumberedElement::make(to);
    }
    return std::nullopt;
  };
  const std::vector<std::string> texts = {"Section 6", "Column one starts.", "Column two starts.", "It goes on."};
  Capture c = captureOf(texts, 0, {1, 2, 3, 4});
  DocumentMore::cutAtFlowGap(c, 0, flowOf);
  EXPECT_EQ(c.clean.text, "Section 6\n\nColumn one starts.");
  EXPECT_EQ(c.clean.chars, text::graphemeCount(c.clean.text));
  EXPECT_EQ(c.clean.spans.size(), 2U);
  // From the second column on (a read started there), nothing is cut; nor where the last text's
  // successor lies past the walk, as it always does at the foot of the view.
  Capture fromTwo = captureOf(texts, 0, {1, 2, 3, 4});
  const int second = static_cast<int>(fromTwo.clean.text.find("Column two"));
  DocumentMore::cutAtFlowGap(fromTwo, second, flowOf);
  EXPECT_EQ(fromTwo.clean.text, captureOf(texts).clean.text);
  Capture whole = captureOf({"Section 6", "Column one starts."}, 0, {1, 2});
  DocumentMore::cutAtFlowGap(whole, 0, flowOf);
  EXPECT_EQ(whole.clean.text, "Section 6\n\nColumn one starts.");
}

}  // namespace
}  // namespace orvak
