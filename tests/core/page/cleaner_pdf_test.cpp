// The text of a PDF as the viewers give it, read as the document's words: each viewer's way of
// giving it (Evince: one text per page; Chromium: a text per paragraph; Firefox: a text per line,
// a link's area named by its address) in the table's nodes, the reader's text in the table.
#include <gtest/gtest.h>

#include "core/page/cleaner.h"
#include "core/page/reading_profile.h"
#include "core/page/drawn_pages.h"
#include "tests/core/page/cleaner_page.h"

namespace {

using orvak::Frame;
using orvak::Role;
using orvak::testing::N;
using orvak::testing::Page;

// A node of the page: its text, and whether it is a link's area (named by its address).
struct Text {
  const char* text;
  bool link = false;
};

struct Case {
  const char* what;
  std::vector<Text> nodes;  // one after another, each a line below the last
  const char* read;
};

std::string readAsEvince(const std::vector<Text>& nodes) {
  Page page;
  const int view = page.add(0, {.role = Role::group, .frame = Frame{0, 0, 600, 800}});
  double y = 10;
  for (const Text& t : nodes) {
    N n{.role = t.link ? Role::link : Role::staticText, .text = t.text, .frame = Frame{20, y, 300, 14}};
    if (t.link) n.title = t.text;
    page.add(view, n);
    y += 14;
  }
  return orvak::Cleaner::clean(page.nodes(), Frame{0, 0, 600, 800}, orvak::profileFor("org.gnome.Evince"), std::nullopt).text;
}

TEST(CleanerPdfTest, AViewersLinesReadAsTheDocumentsSentences) {
  const Case cases[] = {
      {"a word hyphenated over two lines of one text",
       {{"The old light was re-\nbuilt in the spring."}},
       "The old light was rebuilt in the spring."},
      {"a word hyphenated over two texts",
       {{"The old light was re-"}, {"built in the spring."}},
       "The old light was rebuilt in the spring."},
      {"a compound the text writes whole elsewhere",
       {{"A well-known painting hangs in the"}, {"hall. The well-"}, {"known painter made it."}},
       "A well-known painting hangs in the hall. The well-known painter made it."},
      {"a capitalised second half", {{"The Anglo-"}, {"Saxon poem is old."}}, "The Anglo-Saxon poem is old."},
      {"Chromium's hyphen and ligature characters",
       {{"The harbour of\u0002fice keeps the \u001Cshing records."}},
       "The harbour office keeps the fishing records."},
      {"ligature characters", {{"The \uFB01shing o\uFB03ce opened."}}, "The fishing office opened."},
      {"Chromium's hyphen at the end of a link's text",
       {{"The council kept the records in the"}, {" harbour of\u0002"}, {"fice archive."}},
       "The council kept the records in the harbour office archive."},
      {"line ends inside a sentence",
       {{"Boats far out on the water saw\nthe beam sweep across the waves."}},
       "Boats far out on the water saw the beam sweep across the waves."},
      {"a sentence over lines of their own",
       {{"Boats far out on the water saw"}, {"the beam sweep across the waves."}},
       "Boats far out on the water saw the beam sweep across the waves."},
      {"a link's address placed in the middle of a sentence",
       {{"The council kept the records in the harbour"},
        {"https://example.org/harbour/records", true},
        {"office archive on the quay."}},
       "The council kept the records in the harbour office archive on the quay."},
      {"a footnote at a page's end inside a sentence, the page number after it",
       {{"The keeper kept a diary.1 Work began again after a pause of\n1\nHer diary is now in the "
         "library.\n-2-\nnine days. The lantern came later."}},
       "The keeper kept a diary. Work began again after a pause of nine days. Her diary is now in the library. "
       "The lantern came later."},
      {"a footnote as lines of their own",
       {{"Work began again after a pause of"},
        {"1"},
        {"Her diary is now"},
        {"in the library."},
        {"-2-"},
        {"nine days."},
        {"The lantern came later."}},
       "Work began again after a pause of nine days. Her diary is now in the library. The lantern came later."},
      {"a footnote with its mark on its line",
       {{"Work began again after a pause of"}, {"1 Her diary is now in the library."}, {"nine days."}},
       "Work began again after a pause of nine days. Her diary is now in the library."},
      {"words of a sentence given apart, some of them a button's words",
       {{"The fishing fleet came"}, {"home"}, {"safely. Salt wears the side that faces the"}, {"open"}, {"sea."}},
       "The fishing fleet came home safely. Salt wears the side that faces the open sea."},
      {"a table's figures, given a column after another as Evince gives them",
       {{"The table gives the rents."}, {"Farms"}, {"12"}, {"14"}, {"17"}, {"Rent"}, {"340"}, {"385"}, {"455"}},
       "The table gives the rents. Farms 12 14 17 Rent 340 385 455"},
      {"a number that is text stays",
       {{"The tower is 42 metres tall."}, {"It was built in 1890 by masons."}},
       "The tower is 42 metres tall. It was built in 1890 by masons."},
  };
  for (const Case& c : cases) EXPECT_EQ(readAsEvince(c.nodes), c.read) << c.what;
}

// pdf.js gives a footnote's mark apart from its line, in smaller type: it is left out, and a
// table's figure beside its row's label, in the text's own type, is read.
TEST(CleanerPdfTest, AMarkInSmallerTypeOnItsLineIsLeftOut) {
  Page page;
  const int layer = page.add(0, {.role = Role::group, .frame = Frame{0, 0, 600, 800}});
  const auto line = [&](const char* text, double x, double y, double h) {
    page.add(layer, {.role = Role::staticText, .text = text, .frame = Frame{x, y, 200, h}});
  };
  line("The steward noted the cost in the ledger.", 20, 100, 17);
  line("1", 240, 97, 12);
  line("Record 7 says ten workers came.", 20, 120, 17);
  line("First", 20, 200, 17);
  line("12", 240, 200, 17);
  EXPECT_EQ(orvak::Cleaner::clean(page.nodes(), Frame{0, 0, 600, 800}, orvak::profileFor("org.gnome.Evince"), std::nullopt).text,
            "The steward noted the cost in the ledger. Record 7 says ten workers came. First 12");
}

// Firefox's viewer draws the pages near its view only; the others are empty pages named by their
// number. Those names are not read, and the first of them after the text read, or a page drawn
// whose lines are still to come, is the page to bring into view to read on.
TEST(CleanerPdfTest, PagesFirefoxsViewerHasNotDrawnAreNotRead) {
  Page page;
  const Frame view{0, 100, 1200, 800};
  const int viewer = page.add(0, {.role = Role::group, .frame = Frame{0, 100, 1200, 4000}, .classes = {{"pdfViewer"}}});
  std::vector<int> pages;
  int lastLine = 0;
  for (int p = 1; p <= 4; ++p) {
    const std::string name = "Page " + std::to_string(p);
    const double top = 100 + (p - 1) * 720.0;
    pages.push_back(page.add(viewer, {.role = Role::group, .subrole = orvak::Subrole::landmarkRegion,
                                      .text = p > 3 ? std::optional(name) : std::nullopt, .title = name,
                                      .frame = Frame{340, top, 510, 710}, .classes = {{"page"}}}));
    if (p > 3) continue;
    const int layer = page.add(pages.back(), {.role = Role::group, .frame = Frame{350, top, 490, 700},
                                              .classes = {{"textLayer"}}});
    // Page 3 is drawn, its lines not put in yet.
    if (p == 3) continue;
    for (int line = 0; line < 3; ++line) {
      lastLine = page.add(layer, {.role = Role::staticText,
                                  .text = "On day " + std::to_string(p * 3 + line) + " the keeper lit the lamp.",
                                  .frame = Frame{360, top + 20 + line * 14, 300, 14}});
    }
  }
  const auto clean = orvak::Cleaner::clean(page.nodes(), view, orvak::profileFor("firefox-esr", "file:///home/a/logbook.pdf"), "file:///home/a/logbook.pdf");
  EXPECT_EQ(clean.text,
            "On day 3 the keeper lit the lamp. On day 4 the keeper lit the lamp. On day 5 the keeper lit the lamp.\n\n"
            "On day 6 the keeper lit the lamp. On day 7 the keeper lit the lamp. On day 8 the keeper lit the lamp.");
  EXPECT_EQ(orvak::DrawnPages::firstUndrawnAfter(page.nodes(), lastLine), pages[2]);
  EXPECT_FALSE(orvak::DrawnPages::isUndrawn(page.nodes()[std::size_t(pages[1])]));
  // In a browser's page that is no PDF, a region so named is read.
  EXPECT_NE(orvak::Cleaner::clean(page.nodes(), view, orvak::profileFor("firefox-esr", "https://example.org/log"), "https://example.org/log").text.find("Page 4"),
            std::string::npos);
}

}  // namespace

// The viewer draws the pages in its view, then the one after them: until each of those holds its
// text, it is still drawing near its view, whatever it has drawn elsewhere.
TEST(CleanerPdfTest, TheViewerIsStillDrawingUntilThePagesInViewAndTheNextHoldText) {
  struct Case {
    const char* what;
    double viewTop;             // the view is 800 high; each page 710, one every 720
    std::vector<bool> drawn;    // whether each page holds its text
    bool drawing;
  };
  const Case cases[] = {
      {"the first page alone drawn, the second showing in part", 0, {true, false, false, false}, true},
      {"the pages in view drawn, not the next", 0, {true, true, false, false}, true},
      {"the pages in view and the next drawn", 0, {true, true, true, false}, false},
      {"a page in view not drawn, those around it drawn", 1440, {true, true, false, true}, true},
      {"pages far from the view undrawn", 1500, {false, false, true, true}, false},
      {"the last page in view: no page after it", 2200, {false, false, true, true}, false},
      {"no page in view", 5000, {true, false, false, false}, false},
  };
  for (const Case& c : cases) {
    Page page;
    const int viewer = page.add(0, {.role = Role::group, .frame = Frame{0, 0, 1200, 4000}, .classes = {{"pdfViewer"}}});
    for (std::size_t p = 0; p < c.drawn.size(); ++p) {
      const double top = double(p) * 720;
      const std::string name = "Page " + std::to_string(p + 1);
      const int at = page.add(viewer, {.role = Role::group, .text = c.drawn[p] ? std::nullopt : std::optional(name),
                                       .title = name, .frame = Frame{340, top, 510, 710}, .classes = {{"page"}}});
      if (!c.drawn[p]) continue;
      const int layer = page.add(at, {.role = Role::group, .frame = Frame{350, top, 490, 700}, .classes = {{"textLayer"}}});
      page.add(layer, {.role = Role::staticText, .text = "The keeper lit the lamp.", .frame = Frame{360, top + 20, 300, 14}});
    }
    EXPECT_EQ(orvak::DrawnPages::drawingNearView(page.nodes(), Frame{0, c.viewTop, 1200, 800}), c.drawing) << c.what;
  }
}

// Evince gives each page as one text, and a long document is read a part at a time: a part may hold
// one page alone, its head and foot known from the parts before. The page counts among the pages
// beside it (the thirteenth here), so the foot's number follows the pages as it did before.
TEST(CleanerPdfTest, APageReadAloneInAPartOfItsOwnKnowsTheHeadAndFootThePartsBeforeShowed) {
  const auto pageText = [](int page) {
    std::string text = page > 1 ? "Annual Report of the Harbour Board\n" : "";
    text += "In June of season " + std::to_string(page * 3) + " the dredger was relit by Boris.\n";
    text += "Ticket " + std::to_string(page) + " shows seven crews worked there while ships\n";
    text += "waited at berth " + std::to_string(page) + ".\n";
    // A page holds many lines: a text of a few is a paragraph's, not a page's.
    for (int line = 0; line < 8; ++line) text += "Mark " + std::to_string(page * 10 + line) + " was logged.\n";
    return text + "Northport Harbour Board \u2014 Page " + std::to_string(page) + " \u2014 Internal use only";
  };
  // The pages the walk gave text for (1 to 13), the others in the tree without.
  const auto walkOf = [&](int from, int to) {
    Page page;
    const int view = page.add(0, {.role = Role::group, .frame = Frame{0, 0, 600, 800}});
    for (int p = 1; p <= 13; ++p) {
      N n{.role = Role::staticText, .frame = Frame{20, 800.0 * (p - 1), 500, 780}};
      if (p >= from && p <= to) n.text = pageText(p);
      page.add(view, n);
    }
    return page;
  };
  const auto evince = orvak::profileFor("org.gnome.Evince");
  const auto first = orvak::Cleaner::clean(walkOf(1, 12).nodes(), Frame{0, 0, 600, 800}, evince, std::nullopt);
  ASSERT_EQ(first.text.find("Northport"), std::string::npos) << first.text;
  ASSERT_FALSE(first.runningLines.empty());
  const auto last = orvak::Cleaner::clean(walkOf(13, 13).nodes(), Frame{0, 0, 600, 800}, evince, std::nullopt,
                                          first.runningLines);
  EXPECT_TRUE(last.text.starts_with("In June of season 39 the dredger")) << last.text;
  EXPECT_TRUE(last.text.ends_with("Mark 137 was logged.")) << last.text;
  // Knowing nothing of the pages before, the page alone still drops its foot, which names it.
  const auto alone = orvak::Cleaner::clean(walkOf(13, 13).nodes(), Frame{0, 0, 600, 800}, evince, std::nullopt);
  EXPECT_NE(alone.text.find("Annual Report"), std::string::npos) << "a head on one page is text as far as it shows";
  EXPECT_EQ(alone.text.find("Northport"), std::string::npos) << alone.text;
}
