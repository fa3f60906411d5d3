// Reading on past what a program shows: a later walk's text placed after what was read.
#include "app/capture/document_more.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/text.h"
#include "platform/ax.h"
#include "platform/sim/numbered_element.h"
#include "core/page/reading_profile.h"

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
  const std::vector<std::string> read = {"Section 1", "The river bends.", "Its banks erode."};
  const struct {
    const char* what;
    std::vector<std::string> later;
    std::optional<std::string> added;  // after what was read; none: nothing to add
  } cases[] = {
      {"scrolled on", {"Its banks erode.", "Section 2", "The flood came."}, "\n\nSection 2\n\nThe flood came."},
      {"the last paragraph cut by the screen's edge comes whole: its rest goes on in it",
       {"The river bends.", "Its banks erode. Slowly.", "The flood came."},
       " Slowly.\n\nThe flood came."},
      {"the rest of the last paragraph opening with a mark set apart, as a viewer may give an accent at a "
       "line's start: it follows a paragraph break, with which it cannot fuse into one character",
       {"The river bends.", "Its banks erode.\r\u0301 Slowly.", "The flood came."},
       "\n\n\u0301 Slowly.\n\nThe flood came."},
      {"a paragraph the document repeats: its last time counts",
       {"Its banks erode.", "Section 2", "Its banks erode.", "The end."}, "\n\nThe end."},
      {"the last one no longer shown: the one before it is found, what was read is passed over",
       {"The river bends.", "The flood came."}, "\n\nThe flood came."},
      {"the document's end", {"The river bends.", "Its banks erode."}, std::nullopt},
      {"a view that went elsewhere", {"Unrelated text.", "More of it."}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto next = DocumentMore::continued(captureOf(read), captureOf(c.later));
    ASSERT_EQ(next.has_value(), c.added.has_value()) << c.what;
    if (!next) continue;
    const std::string before = captureOf(read).clean.text;
    EXPECT_EQ(next->clean.text, before + *c.added) << c.what;
    EXPECT_EQ(next->clean.chars, text::graphemeCount(next->clean.text)) << c.what;
    // Every added span points at the later walk's node holding that text, past the first walk's nodes.
    for (const TextSpan& s : next->clean.spans) {
      ASSERT_LT(static_cast<std::size_t>(s.node), next->nodeTexts.size()) << c.what;
      const std::string spanned(text::graphemeSubstring(next->clean.text, s.start, s.end - s.start));
      EXPECT_NE(next->nodeTexts[static_cast<std::size_t>(s.node)]->find(spanned), std::string::npos)
          << c.what << ": " << spanned;
    }
    EXPECT_EQ(next->elements.size(), read.size() + c.later.size()) << c.what;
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

}  // namespace
}  // namespace orvak
