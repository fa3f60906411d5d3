// Node marks, pieces and piece filters.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/page/cleaner_stages.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"
#include "tests/core/page/cleaner_page.h"

namespace detail = orvak::Cleaner::detail;
using orvak::Frame;
using orvak::testing::N;
using orvak::testing::Page;
using orvak::testing::prose;
using orvak::Role;
using orvak::Subrole;

namespace {

// Page modes from the reading profile for the "org.gnome.Epiphany" bundle, with no second input;
// the tests below use them unless a case picks another bundle, as the figure-caption cases do.
detail::PageModes browser() { return detail::PageModes::from(orvak::profileFor("org.gnome.Epiphany"), std::nullopt); }

// Builds a fresh tree from the page's nodes and marks all of it before reading one node's mark, so
// each call starts from an unmarked tree; std::nullopt means the node got no mark.
std::optional<std::string> ownMark(const Page& page, int id, detail::PageModes modes = browser()) {
  detail::NodeTree tree(page.nodes());
  detail::markNodes(tree, modes);
  return tree.mark(id);
}

}  // namespace

TEST(CleanerMarksTest, FirstRuleThatAppliesGivesTheMark) {
  struct Case {
    N node;
    std::optional<std::string> mark;
  };
  // The rows fix the precedence: secure beats role, role beats subrole, and subrole beats class. A
  // matched class keeps its page spelling in the mark ("class:SIDEBAR"). "Sidebar-Left" and the
  // main landmark mark nothing.
  const Case cases[] = {
      {{.role = Role::button, .secure = true}, "secure"},
      {{.role = Role::button, .subrole = Subrole::landmarkNavigation}, "role:AXButton"},
      {{.role = Role::group, .subrole = Subrole::landmarkNavigation, .classes = {{"sidebar"}}}, "subrole:AXLandmarkNavigation"},
      {{.role = Role::group, .classes = {{"intro", "SIDEBAR", "nav"}}}, "class:SIDEBAR"},
      {{.role = Role::group, .classes = {{"Sidebar-Left"}}}, std::nullopt},
      {{.role = Role::group, .classes = {{"story", "ArticleRelatedLinks", "promo-box"}}}, "class:ArticleRelatedLinks"},
      {{.role = Role::group, .subrole = Subrole::landmarkMain}, std::nullopt},
  };
  // Each case gets its own page: a web area holding the node under test, which holds a short text
  // so that no long-text exception applies.
  for (const Case& c : cases) {
    Page page;
    const int web = page.add(0, {.role = Role::webArea});
    const int id = page.add(web, c.node);
    page.text(id, "short text");
    EXPECT_EQ(ownMark(page, id), c.mark) << orvak::name(c.node.role) << " " << c.mark.value_or("none");
  }
}

TEST(CleanerMarksTest, JunkClassHidesOnlySubtreesWithoutALongText) {
  // The box holds texts of 40 and `length` characters. At 149 it is still marked even though 40 +
  // 149 = 189, so the limit applies to a single text and not to the sum; one text of 150 spares
  // the box.
  for (const auto& [length, marked] : {std::pair{149, true}, std::pair{150, false}}) {
    Page page;
    const int box = page.add(0, {.classes = {{"newsletter-signup"}}});
    const int inner = page.add(box, {});
    page.text(inner, prose(40));
    page.text(inner, prose(length, 1));
    EXPECT_EQ(ownMark(page, box).has_value(), marked) << length;
  }
}

TEST(CleanerMarksTest, NestedWebAreaIsAFrameUnlessItHoldsALargeTextArea) {
  // A frame whose text area holds 499 characters is marked "iframe", and 500 spares it. The outer
  // web area has 200 characters of its own, so the bare-wrapper rule tested next does not apply.
  for (const auto& [length, marked] : {std::pair{499, true}, std::pair{500, false}}) {
    Page page;
    const int web = page.add(0, {.role = Role::webArea});
    page.text(web, prose(200, 4));  // a page with a story of its own around the frame
    const int group = page.add(web, {});
    const int frame = page.add(group, {.role = Role::webArea});
    // The long text sits in a text-area node under a plain group inside the frame, not on the
    // frame itself.
    page.text(page.add(frame, {}), prose(length), Role::textArea);
    EXPECT_EQ(ownMark(page, frame), marked ? std::optional<std::string>("iframe") : std::nullopt) << length;
    // The outermost web area is expected to stay unmarked in both rounds.
    EXPECT_EQ(ownMark(page, web), std::nullopt);
  }
}

TEST(CleanerMarksTest, APageWithTooLittleTextOfItsOwnReadsItsLargestFrame) {
  // The page around the frames holds a line of its own: up to 99 characters it is a bare wrapper
  // whose story lives in a frame; from 100 on, its frames are ads and embeds again.
  for (const auto& [own, spared] : {std::pair{99, true}, std::pair{100, false}}) {
    Page page;
    const int web = page.add(0, {.role = Role::webArea});
    page.text(web, prose(own));
    const int ad = page.add(web, {.role = Role::webArea});
    page.text(ad, prose(60, 1));
    // The story frame sits under a plain group and holds 900 characters against the ad's 60, so it
    // is the largest frame and the one a bare wrapper reads.
    const int story = page.add(page.add(web, {}), {.role = Role::webArea});
    page.text(story, prose(900, 2));
    const int inner = page.add(story, {.role = Role::webArea});
    page.text(inner, prose(80, 3));
    // One tree is marked once and three ids are read from it, so all three marks come from the
    // same pass.
    detail::NodeTree tree(page.nodes());
    detail::markNodes(tree, browser());
    EXPECT_EQ(tree.mark(story), spared ? std::nullopt : std::optional<std::string>("iframe")) << own;
    EXPECT_EQ(tree.mark(ad), "iframe") << own;
    EXPECT_EQ(tree.mark(inner), "iframe") << "the story's own frames are still frames " << own;
  }
}

// A figure holds an image wrapper (a group with an image child) and a caption. The caption is
// marked "figure-caption" only if it has at most 300 characters, the figure has no extra children,
// the wrapper has no text and the profile allows it.
TEST(CleanerMarksTest, FigureCaptions) {
  struct Case {
    const char* what;
    int captionLength;
    int extraChildren;
    bool imageHasText;
    const char* bundle;
    bool marked;
  };
  const Case cases[] = {
      {"caption of 300", 300, 0, false, "org.gnome.Epiphany", true},
      {"caption of 301", 301, 0, false, "org.gnome.Epiphany", false},
      {"five children", 100, 3, false, "org.gnome.Epiphany", false},
      {"image holding text", 100, 0, true, "org.gnome.Epiphany", false},
      {"in Mail", 100, 0, false, "org.mozilla.Thunderbird", false},
      {"in Preview", 100, 0, false, "org.gnome.Evince", false},
  };
  for (const Case& c : cases) {
    Page page;
    const int web = page.add(0, {.role = Role::webArea});
    const int figure = page.add(web, {.role = Role::figure});
    const int image = page.add(figure, {});
    page.add(image, {.role = Role::image});
    if (c.imageHasText) page.text(image, "alt");
    // With three extra children the figure has five: the image wrapper, the three extras and the
    // caption.
    for (int k = 0; k < c.extraChildren; ++k) page.add(figure, {});
    const int caption = page.add(figure, {});
    page.text(caption, prose(c.captionLength));
    // The modes come from each case's bundle, so the two other profiles switch the caption mark
    // off.
    const auto mark = ownMark(page, caption, detail::PageModes::from(orvak::profileFor(c.bundle), std::nullopt));
    // An unmarked caption yields std::nullopt, which compares unequal to the string and so counts
    // as not marked.
    EXPECT_EQ(mark == "figure-caption", c.marked) << c.what;
  }
}

TEST(CleanerMarksTest, PiecesAreCountedUnderTheNearestMarkedAncestor) {
  Page page;
  const int nav = page.add(0, {.subrole = Subrole::landmarkNavigation});
  const int menu = page.add(nav, {.role = Role::menu});  // marked too, and nearer
  page.text(menu, "Sections");
  page.text(nav, "Home page");
  page.text(page.add(0, {.role = Role::button, .secure = true}), "x");
  page.text(page.add(0, {.classes = {{"footer"}}}), "");  // empty text still counts a piece
  const int outside = page.add(0, {});
  page.text(outside, "Outside text");
  const int region = page.add(0, {});
  const int inside = page.text(region, "Inside text");

  detail::NodeTree tree(page.nodes());
  detail::markNodes(tree, browser());
  detail::DropCounters dropped;
  // Only "Inside text" becomes a piece. Every other text is counted as dropped, keyed by the part
  // of its nearest marked ancestor's mark before the colon; a mark wins over lying outside the
  // region. The nav's texts are outside the region but are still counted under their marks.
  const auto pieces = detail::collectPieces(tree, region, browser(), dropped);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].node, inside);
  // Worked numbers: "Sections" gives 8 under role (the menu is nearer than the nav), "Home page"
  // gives 9 under subrole, "x" gives 1 under secure, the empty footer text gives 0, and "Outside
  // text" gives 12.
  EXPECT_EQ(dropped.chars, (std::map<std::string, int>{
                               {"class", 0}, {"outside-region", 12}, {"role", 8}, {"secure", 1}, {"subrole", 9}}));
  EXPECT_EQ(dropped.pieces, (std::map<std::string, int>{
                                {"class", 1}, {"outside-region", 1}, {"role", 1}, {"secure", 1}, {"subrole", 1}}));
}

TEST(CleanerMarksTest, PieceFilters) {
  struct Case {
    std::string text;
    orvak::Role role;
    const char* reason;  // nullptr: kept
    bool inCell = false;  // held by a table's cell
  };
  // "Show more replies" and "1.2K views" survive where the exact label or a bare count would not.
  // "Jane" three times drops all three copies, while "Tom" twice and "Ann" in text areas stay. The
  // precomposed and decomposed "Été" spellings are counted together as three.
  const Case cases[] = {
      {"Breaking\u0011 news", Role::staticText, "a11y-live"},
      {"\u2022 \u2022 \u2022", Role::staticText, "symbol-only"},
      {" \u200b ", Role::staticText, "symbol-only"},
      {"  Show\u00a0More ", Role::staticText, "ui-label"},
      {"Show more replies", Role::staticText, nullptr},
      {"3:45 PM EST", Role::staticText, "timestamp"},
      {"1.2K", Role::staticText, "count"},
      {"12345678", Role::staticText, "count"},
      {"123456789", Role::staticText, nullptr},  // 9 characters: never tested as a count
      {"1.2K views", Role::staticText, nullptr},
      {"310,000", Role::staticText, nullptr, true},  // a table's data
      {"Jane", Role::staticText, "repeated-short"},
      {"Jane", Role::staticText, "repeated-short"},
      {"Jane", Role::staticText, "repeated-short"},
      {"Tom", Role::staticText, nullptr},
      {"Tom", Role::staticText, nullptr},
      {"Ann", Role::textArea, nullptr},
      {"Ann", Role::textArea, nullptr},
      {"Ann", Role::textArea, nullptr},
      {"\u00c9t\u00e9", Role::staticText, "repeated-short"},  // canonically equal spellings
      {"E\u0301te\u0301", Role::staticText, "repeated-short"},
      {"\u00c9t\u00e9", Role::staticText, "repeated-short"},
  };
  // Each piece a block of its own, as labels and buttons stand on a page.
  Page page;
  std::vector<detail::Piece> pieces;
  for (const Case& c : cases) {
    const int id = page.text(page.add(0, {.role = c.inCell ? Role::cell : Role::group}), c.text, c.role);
    pieces.push_back({id, c.text, {}, orvak::text::graphemeCount(c.text)});
  }
  detail::NodeTree tree(page.nodes());
  detail::DropCounters dropped;
  // Survivors must come back in input order, since the expected ids are gathered in table order.
  const auto kept = detail::filterPieces(pieces, tree, dropped);

  std::map<std::string, int> expectedPieces;
  std::vector<int> expectedKept;
  // Each row with a reason adds one dropped piece under that reason; each row without one must
  // survive.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    if (cases[k].reason) {
      ++expectedPieces[cases[k].reason];
    } else {
      expectedKept.push_back(pieces[k].node);
    }
  }
  std::vector<int> keptIds;
  for (const auto& p : kept) keptIds.push_back(p.node);
  EXPECT_EQ(keptIds, expectedKept);
  // Map equality also proves that reasons which dropped nothing get no zero entry.
  EXPECT_EQ(dropped.pieces, expectedPieces);
  // 12 = two spaces + "Show" + the no-break space + "More" + one space.
  EXPECT_EQ(dropped.chars.at("ui-label"), 12);  // counted before normalising
  // Three "Jane" of 4 characters and three "Été" of 3 graphemes each, the decomposed spelling
  // included: 12 + 9 = 21.
  EXPECT_EQ(dropped.chars.at("repeated-short"), 3 * 4 + 3 * 3);
}

// A short text recurring more than twice is furniture only where it stands as a block of its own:
// inside a paragraph that holds other text it is part of a sentence, and cutting it out would leave
// the sentence with a hole.
TEST(CleanerMarksTest, RepeatedShortTextIsDroppedOnlyAsABlockOfItsOwn) {
  // One block: its runs in reading order on one line, each either a text of the block itself or
  // the text of an inline element (a link, an emphasis) inside it.
  struct Run {
    std::string text;
    std::optional<orvak::Role> inside;  // the inline element's role
  };
  struct Case {
    const char* what;
    std::vector<Run> block;  // repeated three times, one block under another
    std::string repeated;
    bool dropped;
  };
  const Case cases[] = {
      {"a link text inside three sentences",
       {{"Each bend of the river has a name the ", std::nullopt},
        {"ferrymen", Role::link},
        {" still use when the water runs high.", std::nullopt}},
       "ferrymen",
       false},
      {"an emphasised word inside three sentences",
       {{"By the second week the mornings were ", std::nullopt},
        {"very", Role::group},
        {" cold on the upper decks.", std::nullopt}},
       "very",
       false},
      {"a speaker label at the start of three paragraphs",
       {{"Anna:", Role::group}, {" We kept the lamps lit through the whole of that winter.", std::nullopt}},
       "Anna:",
       false},
      {"three separate buttons", {{"Gift this article", Role::button}}, "Gift this article", true},
      {"three separate buttons with a label of the interface", {{"Share", Role::button}}, "Share", true},
      {"a name beside a time and nothing else",
       {{"Jane Doe", Role::link}, {"3 hours ago", std::nullopt}},
       "Jane Doe",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    std::vector<detail::Piece> pieces;
    std::vector<int> repeatedNodes;
    for (int copy = 0; copy < 3; ++copy) {
      // The copies stand 80 points apart (y = 100, 180, 260), each in a 600 by 20 block frame.
      const double y = 100.0 + 80.0 * copy;
      const int block = page.add(0, {.frame = Frame{10, y, 600, 20}});
      double x = 10;
      for (const Run& run : c.block) {
        // Each byte is 8 points wide, so "ferrymen" takes 64; runs are laid left to right from x =
        // 10.
        const double w = 8.0 * double(run.text.size());
        const Frame f{x, y, w, 20};
        // A run with a role gets a holder element of that role sharing its frame; otherwise its
        // text sits directly in the block.
        const int holder = run.inside ? page.add(block, {.role = *run.inside, .frame = f}) : block;
        const int id = page.add(holder, {.role = Role::staticText, .text = run.text, .frame = f});
        pieces.push_back({id, run.text, {}, orvak::text::graphemeCount(run.text)});
        if (run.text == c.repeated) repeatedNodes.push_back(id);
        x += w;
      }
    }
    // The repeated text must occur exactly once per block for the count below to mean all or none.
    ASSERT_EQ(repeatedNodes.size(), 3u);
    detail::NodeTree tree(page.nodes());
    detail::DropCounters dropped;
    const auto kept = detail::filterPieces(pieces, tree, dropped);
    const auto keptRepeated = std::count_if(kept.begin(), kept.end(), [&](const detail::Piece& p) {
      return std::find(repeatedNodes.begin(), repeatedNodes.end(), p.node) != repeatedNodes.end();
    });
    // The three copies share one fate: all are dropped when the block holds only short texts such
    // as buttons or a name and a time, and all are kept when the block also holds sentence text,
    // whether the short text comes first or sits in a link or a group.
    EXPECT_EQ(keptRepeated, c.dropped ? 0 : 3);
    // What the sentences held besides is kept whatever happens to the short text.
    for (const auto& p : pieces) {
      // "3 hours ago" also recurs three times, so its fate is left unchecked; every other run must
      // survive.
      const bool furniture = p.text == "3 hours ago" || p.text == c.repeated;
      if (!furniture) {
        EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const detail::Piece& k) { return k.node == p.node; }))
            << p.text;
      }
    }
  }
}

// Two copies standing alone and a third inside a sentence: only blocks are counted, so the label
// recurs twice and stays.
TEST(CleanerMarksTest, TextInsideASentenceDoesNotCountTowardsARepeatedLabel) {
  Page page;
  std::vector<detail::Piece> pieces;
  // Adds a framed static text under `parent` and records it as a piece in the same order.
  const auto add = [&](int parent, const std::string& text, Frame f) {
    const int id = page.add(parent, {.role = Role::staticText, .text = text, .frame = f});
    pieces.push_back({id, text, {}, orvak::text::graphemeCount(text)});
  };
  add(page.add(0, {.role = Role::button, .frame = Frame{10, 100, 80, 20}}), "Listen", Frame{10, 100, 80, 20});
  add(page.add(0, {.role = Role::button, .frame = Frame{10, 200, 80, 20}}), "Listen", Frame{10, 200, 80, 20});
  const int paragraph = page.add(0, {.frame = Frame{10, 300, 600, 20}});
  add(paragraph, "You can ", Frame{10, 300, 60, 20});
  add(page.add(paragraph, {.role = Role::link, .frame = Frame{70, 300, 50, 20}}), "Listen", Frame{70, 300, 50, 20});
  add(paragraph, " to the whole interview on the radio tonight.", Frame{120, 300, 300, 20});
  detail::NodeTree tree(page.nodes());
  detail::DropCounters dropped;
  const auto kept = detail::filterPieces(pieces, tree, dropped);
  EXPECT_EQ(kept.size(), pieces.size());
  // The key must be absent, not merely zero, because only the two standalone "Listen" blocks count
  // as repeats.
  EXPECT_FALSE(dropped.pieces.contains("repeated-short"));
}
