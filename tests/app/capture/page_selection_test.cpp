/*
 * Checks how a selection, given as a node and UTF-16 offset at each end, is placed in the cleaned
 * page text, and how its raw text is put together from the nodes. A fixture builds one web area
 * over five child texts, with a clean result whose spans tie three of them to ranges of the clean
 * text. Ends that fall in dropped texts move to the nearest kept text, and a selection wholly in
 * dropped text has no place.
 */
#include "app/capture/page_selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvak {
namespace {

using PageSelection::Found;
using PageSelection::Place;

// A page of five texts: a menu and a footer the cleaner dropped, a heading, and two paragraphs,
// the second of which the cleaner read with its white space squeezed.
struct CleanedPage {
  std::vector<AXNode> nodes;
  CleanResult clean;
};

CleanedPage cleanedPage() {
  CleanedPage p;
  const std::vector<std::optional<std::string>> texts = {
      std::nullopt, "Home  News  Contact", "The Ferry", "The river narrows below the mill.",
      "Each  bend has a name.", "All rights reserved"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    AXNode n;
    n.id = static_cast<std::int64_t>(i);
    n.role = i == 0 ? Role::webArea : Role::staticText;
    if (i > 0) n.parent = 0;
    n.depth = i == 0 ? 0 : 1;
    n.text = texts[i];
    p.nodes.push_back(std::move(n));
  }
  p.clean.text = "The Ferry\n\nThe river narrows below the mill.\n\nEach bend has a name.";
  p.clean.chars = static_cast<int>(p.clean.text.size());
  // Each span is a node followed by its start and end in the clean text; the gap of two between
  // spans is the blank line between them. The menu and footer, nodes 1 and 5, have no span, which
  // is what marks them as dropped.
  p.clean.spans = {{2, 0, 9}, {3, 11, 44}, {4, 46, 67}};
  return p;
}

TEST(PageSelectionTest, TheSelectionIsFoundInTheCleanTextWhateverTheCleanerDroppedAtItsEnds) {
  const CleanedPage p = cleanedPage();
  const int river = static_cast<int>(p.clean.text.find("river"));
  const int bend = static_cast<int>(p.clean.text.find("bend"));
  const int name = static_cast<int>(p.clean.text.find("name."));
  struct Case {
    const char* what;
    Found selection;
    std::optional<text::GraphemeRange> inClean;
  };
  // The second case shows the squeezed space: node 4's offset 10 lies just past "bend" in "Each
  // bend", which is bend + 4 in the clean text.
  const std::vector<Case> cases = {
      {"within one paragraph", {{3, 4}, {3, 17}}, text::GraphemeRange{river, river + 13}},
      {"across two paragraphs, the squeezed white space found again", {{3, 4}, {4, 10}},
       text::GraphemeRange{river, bend + 4}},
      {"to a paragraph's very end", {{4, 0}, {4, 22}}, text::GraphemeRange{46, 67}},
      {"from the dropped menu: from the first text kept after it", {{1, 6}, {3, 9}},
       text::GraphemeRange{0, river + 5}},
      {"into the dropped footer: to the last text kept before it", {{4, 17}, {5, 3}},
       text::GraphemeRange{name, 67}},
      {"the whole page, as select all makes it", {{1, 0}, {5, 19}}, text::GraphemeRange{0, 67}},
      {"nothing kept of it: the menu alone", {{1, 0}, {1, 4}}, std::nullopt},
      {"nothing kept of it: the footer alone", {{5, 4}, {5, 10}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageSelection::inClean(c.selection, p.clean, p.nodes, false), c.inClean) << c.what;
  }
}

TEST(PageSelectionTest, TheRawTextHoldsEachNodesPartOnALineOfItsOwn) {
  const CleanedPage p = cleanedPage();
  // Offsets 6 to 10 of "Home  News  Contact" cover "News" alone.
  EXPECT_EQ(PageSelection::rawText({{1, 6}, {1, 10}}, p.nodes), "News");
  EXPECT_EQ(PageSelection::rawText({{1, 12}, {3, 9}}, p.nodes), "Contact\nThe Ferry\nThe river");
  // The web area holds no text of its own; an end past a text's length stops at its end.
  EXPECT_EQ(PageSelection::rawText({{0, 0}, {2, 40}}, p.nodes), "Home  News  Contact\nThe Ferry");
}

}  // namespace
}  // namespace orvak
