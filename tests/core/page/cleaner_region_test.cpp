// Reading region choice, sidebar and link-dense marks, and the descend rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/page/cleaner.h"
#include "core/page/cleaner_stages.h"
#include "core/page/reading_profile.h"
#include "tests/core/page/cleaner_page.h"

namespace detail = orvak::Cleaner::detail;
using orvak::Frame;
using orvak::testing::N;
using orvak::testing::Page;
using orvak::testing::prose;
using orvak::Role;
using orvak::Subrole;

namespace {

detail::Region regionOf(const Page& page, const std::optional<std::string>& bundle = "org.gnome.Epiphany",
                        const std::optional<Frame>& window = std::nullopt) {
  // Runs the same stages the cleaner runs, in this order: the node tree, the page modes from the
  // profile, the marks, then the region choice; by default under a browser's profile and with no
  // window.
  detail::NodeTree tree(page.nodes());
  const auto modes = detail::PageModes::from(orvak::profileFor(bundle), std::nullopt);
  detail::markNodes(tree, modes);
  return detail::chooseRegion(tree, window, modes);
}

// Adds an article under parent holding a single prose text of the given length, and returns the
// article's id.
int article(Page& page, int parent, int chars, int seed) {
  const int a = page.add(parent, {.subrole = Subrole::documentArticle});
  page.text(a, prose(chars, seed));
  return a;
}

}  // namespace

TEST(CleanerRegionTest, ArticlesAndTheirCommonAncestor) {
  struct Case {
    int first, second;
    std::string strategy;
  };
  // With the first article at 60, a second of 40 still leaves the first as the region, while one
  // of 50 makes the region the column, the lowest node holding both; the number in the strategy is
  // the count of articles.
  for (const Case& c : {Case{60, 0, "article"}, Case{60, 40, "article"}, Case{60, 50, "articles-lca(2)"}}) {
    Page page;
    const int web = page.add(0, {.role = Role::webArea});
    const int column = page.add(web, {});
    // Each article sits in its own empty group under the column, so the column is their nearest
    // common ancestor.
    const int a = article(page, page.add(column, {}), c.first, 1);
    if (c.second) article(page, page.add(column, {}), c.second, 2);
    const auto r = regionOf(page);
    EXPECT_EQ(r.strategy, c.strategy) << c.second;
    EXPECT_EQ(r.node, c.strategy == "article" ? a : column) << c.second;
  }
}

TEST(CleanerRegionTest, LandmarkYieldsToADominantInnerArticle) {
  // The main landmark always holds 1000 characters, the article plus plain text beside it, so 500
  // is half and gives way to the article while 499 keeps the landmark.
  for (const auto& [articleChars, strategy] :
       {std::pair{500, "landmark-main>article"}, std::pair{499, "landmark-main"}}) {
    Page page;
    const int main = page.add(0, {.domId = "Main"});
    const int a = article(page, main, articleChars, 1);
    page.text(main, prose(1000 - articleChars, 2));
    const auto r = regionOf(page);
    EXPECT_EQ(r.strategy, strategy);
    EXPECT_EQ(r.node, std::string(strategy) == "landmark-main" ? main : a);
  }
}

TEST(CleanerRegionTest, RulesInPrecedence) {
  // Each page holds every weaker kind of candidate as well as the one that should win.
  Page page;
  // Two texts each, so that no single child is large enough to descend into.
  const int web1 = page.add(0, {.role = Role::webArea});
  page.text(web1, prose(75, 1));
  page.text(web1, prose(75, 11));
  // With two web areas of equal size, the one added first is chosen.
  const int web2 = page.add(0, {.role = Role::webArea});  // equally large: the first wins
  page.text(web2, prose(75, 2));
  page.text(web2, prose(75, 12));
  EXPECT_EQ(regionOf(page).strategy, "largest-webarea");
  EXPECT_EQ(regionOf(page).node, web1);

  // A node with the id "Content" wins over the web areas.
  const int priority = page.add(web2, {.domId = "Content"});
  page.text(priority, prose(250, 3));
  EXPECT_EQ(regionOf(page).strategy, "priority-class");
  EXPECT_EQ(regionOf(page).node, priority);

  article(page, web1, 60, 4);
  EXPECT_EQ(regionOf(page).strategy, "article");

  const int main = page.add(web2, {.subrole = Subrole::landmarkMain});
  page.text(main, prose(250, 5));
  EXPECT_EQ(regionOf(page).strategy, "landmark-main");

  // A text area titled "Document content" is chosen while its own text has 40 characters; at 39
  // the region falls back to the main landmark.
  const int doc = page.add(web2, {.role = Role::textArea, .text = prose(40, 6), .title = "Document content"});
  EXPECT_EQ(regionOf(page).strategy, "gdocs-document");
  EXPECT_EQ(regionOf(page).node, doc);
  page[doc].text = prose(39, 6);
  EXPECT_EQ(regionOf(page).strategy, "landmark-main");
}

TEST(CleanerRegionTest, MailMessageNeedsAWebArea) {
  Page page;
  // Under the mail profile, a header text area alone gives no subject.
  const int header = page.add(0, {.role = Role::textArea, .text = "From: Ann\nLunch plans\nTo: Bob"});
  (void)header;
  EXPECT_EQ(regionOf(page, "org.mozilla.Thunderbird").mailSubject, std::nullopt);

  const int body = page.add(0, {.role = Role::webArea});
  page.text(body, prose(60, 1));
  page.text(body, prose(60, 2));
  const auto r = regionOf(page, "org.mozilla.Thunderbird");
  EXPECT_EQ(r.strategy, "mail-message");
  EXPECT_EQ(r.node, body);
  // The subject comes from the header's second line.
  EXPECT_EQ(r.mailSubject, "Lunch plans");
  // The same page under a browser's profile is read as a web area, not as a mail message.
  EXPECT_EQ(regionOf(page, "org.gnome.Epiphany").strategy, "largest-webarea");
}

TEST(CleanerRegionTest, SidebarGeometry) {
  struct Case {
    double windowWidth;
    double sidebarWidth;
    bool marked;
  };
  const Case cases[] = {
      {1000, 279, true},
      {1000, 280, false},  // exactly 0.28 of the window
      {600, 100, false},   // no sidebar test on narrow windows
      {601, 100, true},
  };
  for (const Case& c : cases) {
    Page page;
    const int web = page.add(0, {.role = Role::webArea});
    const int body = page.add(web, {.subrole = Subrole::landmarkMain});
    page.text(body, prose(400, 1));
    // The side column is put against the window's right edge, with the given width.
    const int side = page.add(web, {.frame = Frame{c.windowWidth - c.sidebarWidth, 0, c.sidebarWidth, 500}});
    page.text(side, prose(150, 2));
    detail::NodeTree tree(page.nodes());
    const auto modes = detail::PageModes::from(orvak::profileFor("org.gnome.Epiphany"), std::nullopt);
    detail::markNodes(tree, modes);
    detail::chooseRegion(tree, Frame{0, 0, c.windowWidth, 800}, modes);
    EXPECT_EQ(tree.mark(side) == "geometry:sidebar", c.marked) << c.windowWidth << " " << c.sidebarWidth;
  }
}

TEST(CleanerRegionTest, LinkDenseLists) {
  struct Case {
    int links;
    int linkChars;
    int plainChars;
    bool marked;
  };
  const Case cases[] = {
      {3, 105, 45, true},    // 70 % link text, 35 per link
      {3, 104, 46, false},   // just under 70 %
      {2, 105, 45, false},   // too few links
      {3, 120, 0, false},    // 40 characters per link
      {75, 2925, 75, false}, // 3,000 characters: never
  };
  for (const Case& c : cases) {
    Page page;
    const int main = page.add(0, {.subrole = Subrole::landmarkMain});
    page.text(main, prose(500, 9));
    const int list = page.add(0, {.role = Role::list});
    for (int k = 0; k < c.links; ++k) {
      // Splits the link characters evenly and gives the remainder to the first links: 104 over 3
      // gives 35, 35, 34.
      const int each = c.linkChars / c.links + (k < c.linkChars % c.links ? 1 : 0);
      page.text(page.add(list, {.role = Role::link}), prose(each, k));
    }
    // Plain text is added beside the links in the list, so the share of link text falls below all.
    if (c.plainChars) page.text(list, prose(c.plainChars, 99));
    detail::NodeTree tree(page.nodes());
    const auto modes = detail::PageModes::from(orvak::profileFor("org.gnome.Epiphany"), std::nullopt);
    detail::markNodes(tree, modes);
    detail::chooseRegion(tree, std::nullopt, modes);
    // The list sits beside the main landmark under the root; the mark is read after both marking
    // and region choice have run.
    EXPECT_EQ(tree.mark(list) == "link-dense", c.marked) << c.links << " " << c.linkChars;
  }
}

TEST(CleanerRegionTest, DescendsIntoADominantChild) {
  for (const auto& [childChars, descends] : {std::pair{80, true}, std::pair{79, false}}) {
    Page page;
    const int wrapper = page.add(0, {});
    const int child = page.add(wrapper, {});
    // Two texts, as in RulesInPrecedence, so the child holds no single text large enough to
    // descend into.
    page.text(child, prose(40, 1));
    page.text(child, prose(childChars - 40, 3));
    page.text(wrapper, prose(100 - childChars, 2));
    const auto r = regionOf(page);
    // The window always hands down to the wrapper, which holds everything.
    EXPECT_EQ(r.strategy, "window+descend");
    // 80 of the wrapper's 100 characters makes the child the region; 79 leaves it at the wrapper.
    EXPECT_EQ(r.node, descends ? child : wrapper);
  }
  const auto empty = regionOf(Page());
  EXPECT_EQ(empty.strategy, "window");
  EXPECT_EQ(empty.node, 0);
}

TEST(CleanerRegionTest, APresentationReadsTheSlideShownNotThePanesBesideIt) {
  // As an office suite shows a slide: the slides' list and a pane of layouts, with more text than
  // the slide, beside the slide's document; on the slide, the slide's shape named, then the title
  // and the points in their boxes.
  Page page;
  const int panes = page.add(0, {.frame = Frame{0, 0, 1200, 800}});
  const int slides = page.add(panes, {.role = Role::webArea, .frame = Frame{0, 0, 180, 800}});
  // The slides' list is a web area of short names; the layouts pane holds twelve texts, more than
  // the slide.
  for (const char* name : {"Slide 1", "Slide 2", "Slide 3"}) page.text(slides, name, Role::group);
  const int layouts = page.add(panes, {.frame = Frame{800, 0, 400, 800}});
  for (int k = 0; k < 12; ++k) page.text(layouts, "Title, Content and 2 Content " + std::to_string(k));
  const int slide = page.add(panes, {.subrole = Subrole::presentation, .frame = Frame{180, 0, 620, 800}});
  const int shape = page.add(slide, {.title = "PageShape: Slide 1", .frame = Frame{190, 200, 600, 340}});
  page[shape].text = "PageShape: Slide 1";
  // The shape's name is its text, taken from its title, and is dropped as a shape name; the points
  // below give their text as a value and are read.
  page[shape].textSource = "title";
  const std::vector<std::string> words = {"Surveying the River", "The team walked the river.", "Six gauges were read."};
  double y = 220;
  for (const auto& text : words) {
    const int box = page.add(slide, {.frame = Frame{200, y, 500, 40}});
    const int paragraph = page.add(box, {.text = text, .frame = Frame{200, y, 500, 40}});
    page[paragraph].textSource = "value";
    y += 60;
  }
  EXPECT_EQ(regionOf(page, "libreoffice-impress").strategy, "presentation");
  const auto r = orvak::Cleaner::clean(page.nodes(), Frame{0, 0, 1200, 800}, orvak::profileFor(std::optional<std::string>("libreoffice-impress")), {});
  // Each text box on the slide becomes its own paragraph, joined by a blank line.
  EXPECT_EQ(r.text, "Surveying the River\n\nThe team walked the river.\n\nSix gauges were read.");
  EXPECT_TRUE(r.droppedCharsByReason.contains("shape-name"));
}
