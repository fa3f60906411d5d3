// The walk through the AT-SPI backend over programs that keep a text object's runs in its own text
// (Gecko, GTK, Qt), served by a stand-in program on a private bus: both ways of walking (the tree
// fetched ahead, and element by element) cut the same texts into the same runs.
#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/page_selection.h"
#include "core/base/json.h"
#include "core/page/cleaner.h"
#include "core/page/profiles/profiles.h"
#include "core/page/reading_profile.h"
#include "platform/linux/atspi_element.h"
#include "tests/app/capture/fake_atspi_peer.h"

namespace orvak {
namespace {

using testing::FakeAtspiPeer;
using testing::FakeObject;

const std::string kObj = "\uFFFC";
const std::vector<std::uint32_t> kShown = {ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING};

FakeObject object(std::string path, std::uint32_t role, std::array<std::int32_t, 4> extents,
                  std::vector<std::string> children = {}, std::optional<std::string> text = std::nullopt) {
  FakeObject o;
  o.path = std::move(path);
  o.role = role;
  o.states = kShown;
  o.extents = extents;
  o.children = std::move(children);
  o.text = std::move(text);
  return o;
}

// The window "/win" of the stand-in program, asked over a connection of its own.
ax::Element windowOf(const FakeAtspiPeer& peer) {
  return atspi::AtspiElement::window(std::make_shared<atspi::AtspiBus>(peer.address()), {peer.busName(), "/win"});
}

// The active browser window titled `title` and its document, holding the elements `children`.
std::vector<FakeObject> browserWindow(std::string title, std::vector<std::string> children) {
  auto window = object("/win", ATSPI_ROLE_FRAME, {0, 0, 1000, 800}, {"/doc"});
  window.name = std::move(title);
  window.states.push_back(ATSPI_STATE_ACTIVE);
  std::string embedded;
  for (std::size_t i = 0; i < children.size(); ++i) embedded += kObj;
  auto doc = object("/doc", ATSPI_ROLE_DOCUMENT_WEB, {0, 80, 1000, 720}, std::move(children), embedded);
  doc.uri = "file:///ferrymen.html";
  return {window, doc};
}

// A window showing a page as Gecko exposes it: a paragraph's text holds its runs with one U+FFFC
// for its link, which is its one child; a list item's text begins with its generated marker.
std::vector<FakeObject> geckoPage() {
  std::vector<FakeObject> page = browserWindow("Ferrymen — Mozilla Firefox", {"/byline", "/story", "/list"});
  page.push_back(object("/byline", ATSPI_ROLE_PARAGRAPH, {10, 100, 600, 20}, {"/author"},
                        "By " + kObj + " on Tuesday, the fourth of June"));
  page.push_back(object("/author", ATSPI_ROLE_LINK, {34, 100, 64, 20}, {}, "Jane Doe"));
  // A paragraph whose geometry the program does not know yet: it answers "nowhere" for a while.
  page.push_back(object("/story", ATSPI_ROLE_PARAGRAPH, {-1, -1, -1, -1}, {"/ferrymen"},
                        "Each bend of the river has a name the " + kObj + " still use when the water runs high."));
  page.push_back(object("/ferrymen", ATSPI_ROLE_LINK, {330, 140, 64, 20}, {}, "ferrymen"));
  page.push_back(object("/list", ATSPI_ROLE_LIST, {10, 180, 600, 40}, {"/bullet", "/number"}, kObj + kObj));
  auto bullet = object("/bullet", ATSPI_ROLE_LIST_ITEM, {40, 180, 570, 20}, {}, "\u2022 Lamps were lit at dusk");
  bullet.generatedEnd = 2;
  page.push_back(bullet);
  auto number = object("/number", ATSPI_ROLE_LIST_ITEM, {40, 200, 570, 20}, {}, "12. And put out at dawn");
  number.generatedEnd = 4;
  page.push_back(number);
  for (auto& o : page) o.attributes["tag"] = "p";
  return page;
}

std::vector<std::string> texts(const WalkResult& walk) {
  std::vector<std::string> out;
  for (const AXNode& n : walk.nodes) {
    if (n.text && n.role != Role::window) out.push_back(*n.text);
  }
  return out;
}

const AXNode* withText(const WalkResult& walk, std::string_view text) {
  for (const AXNode& n : walk.nodes) {
    if (n.text == text) return &n;
  }
  return nullptr;
}

TEST(AtspiWalk, TextThatEmbedsItsChildrenIsCutIntoRunsTheSameWayByBothWalks) {
  for (const char* toolkit : {"Gecko", "GTK", "Qt"}) {
    SCOPED_TRACE(toolkit);
    FakeAtspiPeer peer(toolkit, geckoPage());
    const ax::Element window = windowOf(peer);

    const WalkResult ahead = AXWalker::walk(window);
    const WalkResult live = AXWalker::walk(window, {.readAhead = false});

    // Headings, links and paragraphs hold their text in runs, as where a browser gives its runs as
    // children of their own.
    const std::vector<std::string> expected = {
        "By ", "Jane Doe", " on Tuesday, the fourth of June",
        "Each bend of the river has a name the ", "ferrymen", " still use when the water runs high.",
        "\u2022 ", "Lamps were lit at dusk", "12. ", "And put out at dawn"};
    EXPECT_EQ(texts(ahead), expected);
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
    ASSERT_EQ(ahead.nodes.size(), live.nodes.size());
    for (std::size_t i = 0; i < live.nodes.size(); ++i) {
      EXPECT_EQ(ahead.nodes[i], live.nodes[i]) << "node " << i << " fetched ahead:\n"
                                               << json::Json(ahead.nodes[i]).dump() << "\nelement by element:\n"
                                               << json::Json(live.nodes[i]).dump();
    }

    // Each run sits where its characters are; a run of an element the program cannot place yet
    // has no frame rather than one at the top left of the screen.
    const AXNode* by = withText(ahead, "By ");
    ASSERT_TRUE(by);
    EXPECT_EQ(by->frame, (Frame{10, 100, 24, 20}));
    const AXNode* unplaced = withText(ahead, "Each bend of the river has a name the ");
    ASSERT_TRUE(unplaced);
    EXPECT_FALSE(unplaced->frame);

    // What a reader hears: the sentence whole, the markers left out as they are where a browser
    // gives them as children of their own.
    const CleanResult clean = Cleaner::clean(ahead.nodes, ahead.windowFrame, orvak::profileFor("firefox-esr", ahead.url), ahead.url);
    EXPECT_NE(clean.text.find("By Jane Doe on Tuesday, the fourth of June"), std::string::npos) << clean.text;
    EXPECT_NE(clean.text.find("Lamps were lit at dusk"), std::string::npos) << clean.text;
    EXPECT_EQ(clean.text.find("\u2022"), std::string::npos) << clean.text;
    EXPECT_EQ(clean.text.find("12."), std::string::npos) << clean.text;
  }
}

// The page's selection, as a browser tells it: each object answers with the part of the selection
// inside it, and a hypertext's link tells which child stands at a replacement character. It is
// followed down from the document to the texts the walk took: a paragraph's runs, a link's run,
// a list item's text after its marker. With no selection, only the document is asked.
TEST(AtspiWalk, ThePagesSelectionIsFollowedDownFromTheDocumentToTheTextsTheWalkTook) {
  using Selections = std::map<std::string, std::pair<std::int32_t, std::int32_t>>;
  struct Case {
    const char* what;
    Selections selections;  // by path
    // Each end: the text of the node the walk holds it in, and that text up to the end.
    std::optional<std::pair<std::string, std::string>> start, end;
  };
  const std::string story = "Each bend of the river has a name the ";
  const std::string after = " still use when the water runs high.";
  const std::vector<Case> cases = {
      {"none", {}, std::nullopt, std::nullopt},
      {"within a paragraph, across its link", {{"/doc", {1, 2}}, {"/story", {5, 45}}},
       std::pair{story, std::string("Each ")}, std::pair{after, std::string(" still")}},
      {"from inside a link to a list item's text", {{"/doc", {1, 3}}, {"/story", {38, 75}}, {"/ferrymen", {3, 8}},
                                                   {"/list", {0, 1}}, {"/bullet", {0, 7}}},
       std::pair{std::string("ferrymen"), std::string("fer")},
       std::pair{std::string("Lamps were lit at dusk"), std::string("Lamps")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FakeObject> page = geckoPage();
    for (auto& o : page) {
      o.hypertext = o.text && o.text->find(kObj) != std::string::npos;
      o.hyperlink = o.path != "/win" && o.path != "/doc";
      if (const auto it = c.selections.find(o.path); it != c.selections.end()) o.selection = it->second;
    }
    FakeAtspiPeer peer("Gecko", page);
    auto bus = std::make_shared<atspi::AtspiBus>(peer.address());
    const WalkResult walk = AXWalker::walk(atspi::AtspiElement::window(bus, {peer.busName(), "/win"}));
    const int askedBefore = peer.answered()["GetSelection"];
    const auto found = PageSelection::find(walk);
    const auto textOf = [&](const PageSelection::Place& p) {
      const std::string t = walk.nodes.at(static_cast<std::size_t>(p.node)).text.value_or("(none)");
      return std::pair{t, t.substr(0, static_cast<std::size_t>(p.utf16))};
    };
    EXPECT_EQ(found ? std::optional(textOf(found->start)) : std::nullopt, c.start);
    EXPECT_EQ(found ? std::optional(textOf(found->end)) : std::nullopt, c.end);
    if (c.selections.empty()) {
      EXPECT_EQ(peer.answered()["GetSelection"] - askedBefore, 1) << "only the document";
    }
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
  }
}

// A browser too busy to answer where its page's selection lies, while it still answers where the
// caret is: the search is cut, to be made again, instead of taking the caret for "nothing selected".
TEST(AtspiWalk, ASelectionLeftUnansweredCutsTheSearchInsteadOfReadingAsNone) {
  for (const bool unanswered : {false, true}) {
    SCOPED_TRACE(unanswered ? "the document's selection unanswered" : "answered");
    std::vector<FakeObject> page = geckoPage();
    for (auto& o : page) {
      o.hypertext = o.text && o.text->find(kObj) != std::string::npos;
      o.hyperlink = o.path != "/win" && o.path != "/doc";
      if (o.path == "/doc") {
        o.selection = {1, 2};
        o.selectionUnanswered = unanswered;
      }
      if (o.path == "/story") o.selection = {5, 45};
    }
    FakeAtspiPeer peer("Gecko", page);
    auto bus = std::make_shared<atspi::AtspiBus>(peer.address());
    const WalkResult walk = AXWalker::walk(atspi::AtspiElement::window(bus, {peer.busName(), "/win"}));
    const PageSelection::Searched searched = PageSelection::search(walk, {});
    EXPECT_EQ(searched.ending, unanswered ? PageSelection::Ending::cut : PageSelection::Ending::found)
        << PageSelection::describe(searched.ending);
    EXPECT_EQ(searched.cut, unanswered);
  }
}

// A page where the program lists the roles and states of the document's elements in a few
// collection queries (both browsers' bridges answer them). Those lists describe the page at one
// moment; a paragraph a script revealed since is still listed as not VISIBLE, and is read all the
// same: an element is left out on its own states only.
TEST(AtspiWalk, AnElementTheDocumentListsAsHiddenIsLeftOutOnlyWhenItsOwnStatesSaySo) {
  std::vector<FakeObject> page = browserWindow("Ferrymen", {"/shown", "/revealed", "/hidden"});
  const struct {
    const char* path;
    const char* text;
    std::vector<std::uint32_t> states;  // what GetState says now
    std::vector<std::uint32_t> queried;  // what the document's queries saw
  } paragraphs[] = {
      {"/shown", "Each bend of the river has a name.", kShown, kShown},
      {"/revealed", "The ferrymen still use them.", kShown, {ATSPI_STATE_SHOWING}},
      {"/hidden", "A note nobody sees.", {}, {}},
  };
  std::int32_t y = 100;
  for (const auto& p : paragraphs) {
    const std::string run = std::string(p.path) + "/run";
    auto paragraph = object(p.path, ATSPI_ROLE_PARAGRAPH, {10, y, 600, 20}, {run}, p.text);
    paragraph.states = p.states;
    paragraph.queriedStates = p.queried;
    page.push_back(paragraph);
    auto text = object(run, ATSPI_ROLE_STATIC, {10, y, 600, 20}, {}, p.text);
    text.states = p.states;
    text.queriedStates = p.queried;
    page.push_back(text);
    y += 40;
  }
  for (const char* toolkit : {"Chromium", "Gecko"}) {
    SCOPED_TRACE(toolkit);
    FakeAtspiPeer peer(toolkit, page);
    const ax::Element window = windowOf(peer);

    const WalkResult ahead = AXWalker::walk(window);
    EXPECT_GT(peer.answered()["GetMatches"], 0) << "the page's roles and states came from its collection queries";
    const WalkResult live = AXWalker::walk(window, {.readAhead = false});

    const std::vector<std::string> expected = {"Each bend of the river has a name.", "The ferrymen still use them."};
    EXPECT_EQ(texts(ahead), expected);
    EXPECT_EQ(texts(live), expected);
  }
}

// A page as Chromium exposes it: runs and a link's run as children of their own, an image, and a
// section that cannot tell where it is (no Component) around a run that can.
std::vector<FakeObject> chromiumPage() {
  std::vector<FakeObject> page = browserWindow("Ferrymen - Chromium", {"/story", "/picture", "/box"});
  page.push_back(object("/story", ATSPI_ROLE_PARAGRAPH, {10, 100, 600, 20}, {"/story/run", "/story/link"},
                        "Each bend of the river has a name. "));
  page.push_back(object("/story/run", ATSPI_ROLE_STATIC, {10, 100, 300, 20}, {}, "Each bend of the river has a name. "));
  auto link = object("/story/link", ATSPI_ROLE_LINK, {310, 100, 80, 20}, {"/story/link/run"}, "Ferrymen");
  link.hyperlink = true;
  page.push_back(link);
  page.push_back(object("/story/link/run", ATSPI_ROLE_STATIC, {310, 100, 80, 20}, {}, "Ferrymen"));
  auto picture = object("/picture", ATSPI_ROLE_IMAGE, {10, 140, 200, 100});
  picture.name = "The river at dusk";
  page.push_back(picture);
  auto box = object("/box", ATSPI_ROLE_SECTION, {-1, -1, -1, -1}, {"/box/run"}, "Lamps were lit at dusk.");
  box.component = false;
  page.push_back(box);
  page.push_back(object("/box/run", ATSPI_ROLE_STATIC, {10, 260, 300, 20}, {}, "Lamps were lit at dusk."));
  return page;
}

// The document's collection queries tell each element's role and interfaces too: none of its
// elements is asked for them, and none is asked anything of an interface it lacks (a picture
// without text, a box that is placed nowhere), while the walk reads what the element-by-element
// walk reads: Chromium's page with its runs as children, Gecko's with its runs in its parents'
// text.
TEST(AtspiWalk, ThePagesElementsAreNotAskedTheirRolesNorInterfacesWhereTheDocumentListsThem) {
  struct Case {
    const char* toolkit;
    std::vector<FakeObject> page;
    const char* read;  // a text the walk must read
  };
  for (const Case& c : {Case{"Chromium", chromiumPage(), "Lamps were lit at dusk."},
                        Case{"Gecko", geckoPage(), "ferrymen"}}) {
    SCOPED_TRACE(c.toolkit);
    FakeAtspiPeer peer(c.toolkit, c.page);
    const ax::Element window = windowOf(peer);

    const WalkResult ahead = AXWalker::walk(window);
    auto asked = peer.answered();
    EXPECT_GT(asked["GetMatches"], 0) << "the page's elements came from its collection queries";
    EXPECT_EQ(asked["GetInterfaces"], 2) << "only the window and its document, which no query lists";
    EXPECT_EQ(asked["GetRole"], 2) << "only the window and its document, which no query lists";
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";

    const WalkResult live = AXWalker::walk(window, {.readAhead = false});
    EXPECT_EQ(texts(ahead), texts(live));
    EXPECT_NE(withText(ahead, c.read), nullptr);
    ASSERT_EQ(ahead.nodes.size(), live.nodes.size());
    for (std::size_t i = 0; i < ahead.nodes.size(); ++i) {
      EXPECT_EQ(ahead.nodes[i].role, live.nodes[i].role) << i;
      EXPECT_EQ(ahead.nodes[i].frame, live.nodes[i].frame) << i;
    }
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
  }
}

// Where a program keeps a page's text in its elements (Gecko, GTK), a paragraph's text stands in a
// run of its own: a run of all the paragraph's text is where the paragraph is, and the walk places
// it from the paragraph's answer instead of asking the same question again; a run beside a link is
// asked where it is. Both walks place every node alike.
TEST(AtspiWalk, ARunOfAllItsParentsTextIsPlacedFromItsParentsAnswer) {
  std::vector<FakeObject> page = browserWindow("Ferrymen", {"/lamps", "/byline"});
  page.push_back(object("/lamps", ATSPI_ROLE_PARAGRAPH, {10, 100, 600, 20}, {}, "Lamps were lit at dusk."));
  page.push_back(object("/byline", ATSPI_ROLE_PARAGRAPH, {10, 140, 600, 20}, {"/author"}, "By " + kObj + " today"));
  page.push_back(object("/author", ATSPI_ROLE_LINK, {34, 140, 64, 20}, {}, "Jane Doe"));
  for (const char* toolkit : {"Gecko", "GTK"}) {
    SCOPED_TRACE(toolkit);
    FakeAtspiPeer peer(toolkit, page);
    const ax::Element window = windowOf(peer);

    const WalkResult ahead = AXWalker::walk(window);
    auto asked = peer.answered();
    EXPECT_EQ(asked["GetExtents"], static_cast<int>(page.size())) << "each element asked where it is once";
    EXPECT_EQ(asked["GetRangeExtents"], 2) << "the runs on either side of the link";
    const AXNode* lamps = withText(ahead, "Lamps were lit at dusk.");
    ASSERT_NE(lamps, nullptr);
    EXPECT_EQ(lamps->frame, (Frame{10, 100, 600, 20}));

    const WalkResult live = AXWalker::walk(window, {.readAhead = false});
    ASSERT_EQ(ahead.nodes.size(), live.nodes.size());
    for (std::size_t i = 0; i < ahead.nodes.size(); ++i) {
      EXPECT_EQ(ahead.nodes[i].text, live.nodes[i].text) << i;
      EXPECT_EQ(ahead.nodes[i].frame, live.nodes[i].frame) << i;
    }
  }
}

// Chromium names a page's text leaves by their text: the leaves are not asked their text, and read
// what the element-by-element walk reads. A leaf named nothing is asked all the same, and the
// program's own labels outside the page, which name what their text does not say (a tab's title
// over an empty text), read as before.
TEST(AtspiWalk, APagesTextLeavesReadTheirTextFromTheirNames) {
  std::vector<FakeObject> page = browserWindow("Ferrymen - Chromium", {"/story", "/list"});
  page[0].children.push_back("/tab");
  auto tab = object("/tab", ATSPI_ROLE_STATIC, {0, 0, 200, 30}, {}, "");
  tab.name = "Untitled - Chromium";
  page.push_back(tab);
  const auto leaf = [](std::string path, std::array<std::int32_t, 4> extents, std::string text) {
    auto o = object(std::move(path), ATSPI_ROLE_STATIC, extents, {}, text);
    o.name = text;
    return o;
  };
  page.push_back(
      object("/story", ATSPI_ROLE_PARAGRAPH, {10, 100, 600, 20}, {"/story/run", "/story/link", "/story/tail"}, ""));
  page.push_back(leaf("/story/run", {10, 100, 300, 20}, "Each bend of the river has a name. "));
  auto link = object("/story/link", ATSPI_ROLE_LINK, {310, 100, 80, 20}, {"/story/link/run"}, "Ferrymen");
  link.hyperlink = true;
  page.push_back(link);
  page.push_back(leaf("/story/link/run", {310, 100, 80, 20}, "Ferrymen"));
  page.push_back(object("/story/tail", ATSPI_ROLE_STATIC, {390, 100, 100, 20}, {}, " on Tuesday."));
  page.push_back(object("/list", ATSPI_ROLE_LIST, {10, 140, 600, 20}, {"/list/item"}, ""));
  page.push_back(object("/list/item", ATSPI_ROLE_LIST_ITEM, {10, 140, 600, 20}, {"/list/marker", "/list/run"}, ""));
  auto marker = leaf("/list/marker", {10, 140, 20, 20}, "1. ");
  marker.attributes["tag"] = "::marker";
  page.push_back(marker);
  page.push_back(leaf("/list/run", {30, 140, 400, 20}, "Lamps were lit at dusk, and put out at dawn."));
  FakeAtspiPeer peer("Chromium", page);
  const ax::Element window = windowOf(peer);

  const WalkResult ahead = AXWalker::walk(window);
  EXPECT_EQ(peer.answered()["GetText"], 2) << "only the leaf named nothing and the program's own label";
  const WalkResult live = AXWalker::walk(window, {.readAhead = false});
  EXPECT_EQ(texts(ahead), texts(live));
  const std::vector<std::string> expected = {"Each bend of the river has a name. ", "Ferrymen", " on Tuesday.", "1. ",
                                             "Lamps were lit at dusk, and put out at dawn."};
  EXPECT_EQ(texts(ahead), expected);
}

// A program's closed menus keep their items in the tree, none of them showing: a walk asks
// nothing of them, however many there are, while the items of the menu that is open are walked.
// A window walked both ways: fetched ahead, then element by element.
struct Walked {
  WalkResult ahead;
  WalkResult live;
  std::map<std::string, int> asked;  // by the walk fetched ahead
  std::vector<std::string> unimplemented;
};

Walked walkedBothWays(std::string toolkit, std::vector<FakeObject> objects, const TreeRules& tree = {}) {
  FakeAtspiPeer peer(std::move(toolkit), std::move(objects));
  const ax::Element window = windowOf(peer);
  Walked w;
  w.ahead = AXWalker::walk(window, {}, tree);
  w.asked = peer.answered();
  w.live = AXWalker::walk(window, {.readAhead = false}, tree);
  w.unimplemented = peer.unimplemented();
  return w;
}

TEST(AtspiWalk, TheItemsOfAClosedMenuAreNotAsked) {
  const auto editor = [](int closedItems) {
    auto window = object("/win", ATSPI_ROLE_FRAME, {0, 0, 800, 600}, {"/bar", "/text"});
    window.name = "Logbook - Editor";
    std::vector<FakeObject> objects = {window, object("/bar", ATSPI_ROLE_MENU_BAR, {0, 0, 800, 24}, {"/file", "/edit"})};
    auto file = object("/file", ATSPI_ROLE_MENU, {0, 0, 40, 24});
    file.name = "File";
    for (int i = 0; i < closedItems; ++i) {
      auto item = object("/file/" + std::to_string(i), ATSPI_ROLE_MENU_ITEM, {0, 24 + 20 * i, 120, 20});
      item.name = "Recent " + std::to_string(i);
      item.states = {ATSPI_STATE_VISIBLE};
      file.children.push_back(item.path);
      objects.push_back(item);
    }
    auto edit = object("/edit", ATSPI_ROLE_MENU, {40, 0, 40, 24}, {"/edit/undo"});
    edit.name = "Edit";
    edit.states.push_back(ATSPI_STATE_SELECTED);
    auto undo = object("/edit/undo", ATSPI_ROLE_MENU_ITEM, {40, 24, 120, 20});
    undo.name = "Undo";
    objects.push_back(file);
    objects.push_back(edit);
    objects.push_back(undo);
    auto text = object("/text", ATSPI_ROLE_TEXT, {0, 30, 800, 570}, {}, "The tide turned at noon.");
    text.states.push_back(ATSPI_STATE_MULTI_LINE);
    objects.push_back(text);
    return objects;
  };
  const auto walked = [&](int closedItems) { return walkedBothWays("GTK", editor(closedItems)); };
  const Walked few = walked(3);
  const Walked many = walked(40);
  for (const Walked* w : {&few, &many}) {
    for (const WalkResult* walk : {&w->ahead, &w->live}) {
      EXPECT_NE(withText(*walk, "Undo"), nullptr) << "the open menu's items are walked";
      EXPECT_NE(withText(*walk, "The tide turned at noon."), nullptr);
      EXPECT_EQ(withText(*walk, "Recent 0"), nullptr);
    }
    EXPECT_EQ(texts(w->ahead), texts(w->live));
  }
  int fewAsked = 0;
  int manyAsked = 0;
  for (const auto& [member, count] : few.asked) fewAsked += count;
  for (const auto& [member, count] : many.asked) manyAsked += count;
  EXPECT_EQ(manyAsked, fewAsked) << "the closed menu's items were asked something";
}

// Gecko gives a paragraph its links a moment before its own text: until the text comes, the
// links are what the paragraph holds, and they are read.
TEST(AtspiWalk, AParagraphWithoutItsTextYetReadsItsLinks) {
  std::vector<FakeObject> page = browserWindow("Ferrymen — Mozilla Firefox", {"/byline"});
  auto byline = object("/byline", ATSPI_ROLE_PARAGRAPH, {10, 100, 600, 20}, {"/author"}, "");
  byline.hypertext = true;
  page.push_back(byline);
  page.push_back(object("/author", ATSPI_ROLE_LINK, {34, 100, 64, 20}, {}, "Jane Doe"));
  FakeAtspiPeer peer("Gecko", page);
  const ax::Element window = windowOf(peer);

  const std::vector<std::string> expected = {"Jane Doe"};
  EXPECT_EQ(texts(AXWalker::walk(window)), expected);
  EXPECT_EQ(texts(AXWalker::walk(window, {.readAhead = false})), expected);
}

// Requests the peer answered in all.
int answeredInAll(const FakeAtspiPeer& peer) {
  int n = 0;
  for (const auto& [member, count] : peer.answered()) n += count;
  return n;
}

// A program whose tree leads back into itself, or lists a child twice, is fetched ahead once
// through each element: a walk costs the requests of the same page told plainly (fetched round
// the loop, it cost thousands), both walks read the same, and only the loop is said to cut it.
TEST(AtspiWalk, ATreeThatLeadsBackIntoItselfCostsWhatThePlainTreeCosts) {
  const auto page = [](std::vector<std::string> firstChildren, std::vector<std::string> secondChildren) {
    std::vector<FakeObject> p = browserWindow("Ring — Mozilla Firefox", {"/first", "/second"});
    p.push_back(object("/first", ATSPI_ROLE_SECTION, {10, 100, 600, 40}, std::move(firstChildren)));
    p.push_back(object("/second", ATSPI_ROLE_SECTION, {10, 140, 600, 40}, std::move(secondChildren)));
    p.push_back(object("/lamps", ATSPI_ROLE_PARAGRAPH, {10, 100, 600, 20}, {}, "Lamps were lit at dusk."));
    p.push_back(object("/dawn", ATSPI_ROLE_PARAGRAPH, {10, 140, 600, 20}, {}, "And put out at dawn."));
    return p;
  };
  const struct {
    const char* name;
    std::vector<FakeObject> objects;
    bool cycle;
  } cases[] = {
      {"told plainly", page({"/lamps"}, {"/dawn"}), false},
      {"a section listing the document above it", page({"/lamps", "/doc"}, {"/dawn"}), true},
      {"a section listing the window above it", page({"/lamps"}, {"/win", "/dawn"}), true},
      {"a paragraph listed twice", page({"/lamps"}, {"/dawn", "/dawn"}), false},
      {"a paragraph listed by both sections", page({"/lamps", "/dawn"}, {"/dawn"}), false},
  };
  std::optional<int> plain;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAtspiPeer peer("Gecko", c.objects);
    const ax::Element window = windowOf(peer);

    const WalkResult ahead = AXWalker::walk(window);
    const int requests = answeredInAll(peer);
    if (!plain) plain = requests;
    EXPECT_EQ(requests, *plain) << "requests of one walk";
    const WalkResult live = AXWalker::walk(window, {.readAhead = false});

    const std::vector<std::string> expected = {"Lamps were lit at dusk.", "And put out at dawn."};
    EXPECT_EQ(texts(ahead), expected);
    EXPECT_EQ(texts(live), expected);
    for (const WalkResult* w : {&ahead, &live}) {
      EXPECT_EQ(w->truncated, c.cycle);
      EXPECT_EQ(w->truncatedReason, c.cycle ? std::optional<std::string>("cycle") : std::nullopt);
    }
  }
}

// A PDF viewer's window as Evince shows it: tool bars of buttons without text, and a document view
// whose pages are text objects holding their links' text themselves (no replacement character),
// the links their only children, a page far from the screen without its text filled in yet. Asked
// of an interface it lacks, or for a page's text before it is filled in, the viewer's bridge
// crashes.
TEST(AtspiWalk, AViewersPagesAreReadWholeAndNothingIsAskedOfAnInterfaceAnElementLacks) {
  const std::string linked = "The council kept the records\nof the work in the harbour of-\nfice archive that anyone may visit.";
  const std::string plain = "Masons cut the new granite blocks\nin a quarry two valleys inland.";
  std::vector<FakeObject> viewer;
  auto window = object("/win", ATSPI_ROLE_FRAME, {0, 0, 800, 600}, {"/bar", "/view"});
  window.name = "harbour.pdf";
  window.states.push_back(ATSPI_STATE_ACTIVE);
  viewer.push_back(window);
  viewer.push_back(object("/bar", ATSPI_ROLE_TOOL_BAR, {0, 0, 800, 40}, {"/zoom"}));
  auto zoom = object("/zoom", ATSPI_ROLE_FILLER, {0, 0, 40, 40});
  zoom.component = false;
  viewer.push_back(zoom);
  viewer.push_back(object("/view", ATSPI_ROLE_DOCUMENT_FRAME, {0, 40, 800, 560}, {"/page1", "/page2", "/page3"}));
  auto page1 = object("/page1", ATSPI_ROLE_PAGE, {100, 50, 300, 400}, {"/link1", "/link2"}, linked);
  page1.hypertext = true;
  viewer.push_back(page1);
  viewer.push_back(object("/link1", ATSPI_ROLE_LINK, {220, 70, 80, 12}));
  viewer.push_back(object("/link2", ATSPI_ROLE_LINK, {100, 82, 80, 12}));
  // A page below the screen: visible, not showing.
  auto page2 = object("/page2", ATSPI_ROLE_PAGE, {100, 620, 300, 400}, {}, plain);
  page2.hypertext = true;
  page2.states = {ATSPI_STATE_VISIBLE};
  viewer.push_back(page2);
  auto page3 = object("/page3", ATSPI_ROLE_PAGE, {100, 1030, 300, 400}, {}, "Text the viewer has not filled in.");
  page3.hypertext = true;
  page3.textPending = true;
  page3.states = {ATSPI_STATE_VISIBLE};
  viewer.push_back(page3);

  FakeAtspiPeer peer("GTK", viewer);
  auto bus = std::make_shared<atspi::AtspiBus>(peer.address());
  const ax::Element root = atspi::AtspiElement::window(bus, {peer.busName(), "/win"});
  const WalkResult ahead = AXWalker::walk(root);
  const WalkResult live = AXWalker::walk(root, {.readAhead = false});

  const std::vector<std::string> expected = {linked, plain};
  EXPECT_EQ(texts(ahead), expected);
  EXPECT_EQ(texts(live), expected);
  EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
  // The page's run sits where the page does.
  const AXNode* page = withText(ahead, linked);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->frame, (Frame{100, 50, 300, 400}));
}

TEST(AtspiWalk, ThePlacesOfATextsRangesAskedTogetherAreThoseAskedOneByOne) {
  // A viewer's page (GTK: its ranges are asked without the character at the text's end) in a
  // window whose corner is away from the screen's.
  const std::string text = "The council kept the records\nof the work in the harbour office.";
  const auto length = static_cast<std::int64_t>(text.size());
  // A line, the next one up to the text's end, one character, the last character alone, an empty
  // range, and ranges that cannot be asked.
  const std::vector<ax::Value> ranges = {ax::Range{0, 28},         ax::Range{29, length - 29}, ax::Range{4, 1},
                                         ax::Range{length - 1, 1}, ax::Range{10, 0},           ax::Range{length + 5, 1},
                                         ax::Value(ax::Point{1, 2})};
  struct Case {
    const char* toolkit;
    bool inWindow;  // asked in window coordinates, moved by the window's corner
  };
  for (const Case c : {Case{"GTK", true}, Case{"Gecko", false}, Case{"Qt", false}}) {
    SCOPED_TRACE(c.toolkit);
    auto window = object("/win", ATSPI_ROLE_FRAME, {40, 30, 800, 600}, {"/page"});
    window.states.push_back(ATSPI_STATE_ACTIVE);
    auto page = object("/page", ATSPI_ROLE_PAGE, {140, 80, 300, 400}, {}, text);
    page.windowCorner = {40, 30};
    FakeAtspiPeer peer(c.toolkit, {window, page});
    auto bus = std::make_shared<atspi::AtspiBus>(peer.address());
    const ax::Element element = atspi::AtspiElement::object(bus, {peer.busName(), "/page"});
    const auto together = element.parameterizedAttributes(ax::query::boundsForRange, ranges);
    ASSERT_EQ(together.size(), ranges.size());
    EXPECT_EQ(peer.answered()["GetRangeExtents in window"] > 0, c.inWindow);
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      SCOPED_TRACE(k);
      const auto alone = element.parameterizedAttribute(ax::query::boundsForRange, ranges[k]);
      EXPECT_EQ(together[k].error, alone.error);
      EXPECT_EQ(together[k].value, alone.value);
    }
    const auto* line = together[1] ? together[1].value.as<ax::Rect>() : nullptr;
    ASSERT_TRUE(line) << "the range up to the text's end is placed";
    EXPECT_EQ(line->x, 140 + 8 * 29) << "on the screen, not in the window";
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{});
  }
}

// After a walk, where its elements are now costs one question each, all sent before the first
// answer (what they are, which never changes, is known from the walk): a view its program moved is
// placed anew in one round trip. The places are those asked one by one, where the program moved
// them, an element that cannot tell where it is is asked nothing, and an element gone has no place.
TEST(AtspiWalk, WhereAWalksElementsAreNowIsAskedTogetherWithOneQuestionEach) {
  struct Case {
    const char* toolkit;
    std::vector<FakeObject> page;
  };
  // Runs cut from their parents' text, and elements the document's queries list.
  for (const Case& c : {Case{"Gecko", geckoPage()}, Case{"Chromium", chromiumPage()}}) {
    SCOPED_TRACE(c.toolkit);
    FakeAtspiPeer peer(c.toolkit, c.page);
    auto bus = std::make_shared<atspi::AtspiBus>(peer.address());
    const WalkResult walk = AXWalker::walk(atspi::AtspiElement::window(bus, {peer.busName(), "/win"}));
    ASSERT_GT(walk.nodes.size(), 5U);
    constexpr double kUp = 25;
    for (const FakeObject& o : c.page) {
      peer.change(o.path, [&](FakeObject& moved) {
        if (moved.extents[2] >= 0) moved.extents[1] -= static_cast<std::int32_t>(kUp);
      });
    }

    const auto before = peer.answered();
    const auto together = AXWalker::frames(walk.elements);
    int asked = 0;
    for (const auto& [member, count] : peer.answered()) {
      const int more = count - (before.contains(member) ? before.at(member) : 0);
      if (more == 0) continue;
      EXPECT_NE(member.find("Extents"), std::string::npos) << member << " asked " << more << " times";
      asked += more;
    }
    EXPECT_LE(asked, static_cast<int>(walk.elements.size()));

    ASSERT_EQ(together.size(), walk.elements.size());
    int placed = 0;
    for (std::size_t i = 0; i < together.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(together[i], AXWalker::frame(walk.elements[i]));
      const auto& was = walk.nodes[i].frame;
      EXPECT_EQ(together[i].has_value(), was.has_value());
      if (!was || !together[i]) continue;
      ++placed;
      EXPECT_EQ((*together[i])[1], (*was)[1] - kUp);
      EXPECT_EQ((*together[i])[0], (*was)[0]);
    }
    EXPECT_GT(placed, 5);
    const std::vector<ax::Element> gone = {atspi::AtspiElement::object(bus, {peer.busName(), "/gone"})};
    EXPECT_EQ(AXWalker::frames(gone), std::vector<std::optional<Frame>>{std::nullopt}) << "an element gone has no place";
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
  }
}

// A program whose accessibility bridge offers a socket of its own is walked there, with no bus
// between; any other answer (none, a socket that is not there, an address that is not a socket of
// this user's: one that would start a program, a network one), a toolkit with an adaptor of its own
// and a browser, which is never asked, leave the walk on the bus. Every way reads the same text.
TEST(AtspiWalk, AProgramsOwnSocketIsWalkedWhereItOffersOneAndTheBusOtherwise) {
  using testing::Offer;
  char folder[] = "/tmp/orvak-walk-offer-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string started = std::string(folder) + "/started";
  struct Case {
    const char* name;
    const char* toolkit;
    Offer offer;
    bool asked;   // whether the program is asked for its socket
    bool direct;  // whether the walk goes there
  };
  const std::vector<Case> cases = {
      {"a socket of its own", "gtk", {Offer::Kind::ownSocket, ""}, true, true},
      {"LibreOffice's socket", "VCL", {Offer::Kind::ownSocket, ""}, true, true},
      {"a bridge without one", "gtk", {}, true, false},
      {"no address", "gtk", {Offer::Kind::address, ""}, true, false},
      {"a socket not there", "gtk", {Offer::Kind::address, std::string("unix:path=") + folder + "/none"}, true, false},
      {"an address that starts a program", "gtk",
       {Offer::Kind::address, "unixexec:path=/usr/bin/touch,argv1=" + started}, true, false},
      {"a network address", "gtk", {Offer::Kind::address, "tcp:host=127.0.0.1,port=9"}, true, false},
      {"GTK 4", "GTK", {Offer::Kind::ownSocket, ""}, false, false},
      {"Qt", "Qt", {Offer::Kind::ownSocket, ""}, false, false},
      {"a browser", "Gecko", {Offer::Kind::ownSocket, ""}, false, false},
  };
  const std::vector<std::string> expected = {
      "By ", "Jane Doe", " on Tuesday, the fourth of June",
      "Each bend of the river has a name the ", "ferrymen", " still use when the water runs high.",
      "\u2022 ", "Lamps were lit at dusk", "12. ", "And put out at dawn"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAtspiPeer peer(c.toolkit, geckoPage(), c.offer);
    auto bus = std::make_shared<atspi::AtspiBus>(peer.address());
    const ax::Element window = atspi::AtspiElement::window(bus, {peer.busName(), "/win"});

    const WalkResult walk = AXWalker::walk(window);

    EXPECT_EQ(texts(walk), expected);
    const auto answered = peer.answered();
    EXPECT_EQ(answered.contains("GetApplicationBusAddress"), c.asked);
    EXPECT_EQ(peer.answeredDirectly() > 0, c.direct) << peer.answeredDirectly() << " answered directly";
    EXPECT_EQ(bus->direct(peer.busName()), c.direct);
    if (c.direct) {
      // All but the few asked before the toolkit was known went there.
      EXPECT_GE(bus->directRequestCount() * 10, bus->requestCount() * 9);
      EXPECT_GT(walk.elements.size(), 5u);
    }
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
  }
  EXPECT_NE(access(started.c_str(), F_OK), 0) << "an offered address started a program";
  rmdir(folder);
}

// at-spi2's bridge for ATK toolkits lists all its objects in one request: a window's walk takes
// their roles, states, interfaces and children from the list and reads what a walk that asks each
// object reads. Whatever the list leaves out or however it fails, the object is asked.
TEST(AtspiWalk, AWindowsWalkTakesWhatTheProgramsListOfItsObjectsTellsAndReadsTheSame) {
  using testing::ObjectList;
  // A GTK 3 window whose rules ask for the list: a menu bar whose closed menu keeps its items, a
  // panel, a text area.
  const auto editor = [](const std::vector<std::string>& unlisted) {
    auto window = object("/win", ATSPI_ROLE_FRAME, {0, 0, 800, 600}, {"/bar", "/panel"});
    window.name = "Logbook - Editor";
    auto file = object("/file", ATSPI_ROLE_MENU, {0, 0, 40, 24}, {"/open", "/quit"});
    file.name = "File";
    auto open = object("/open", ATSPI_ROLE_MENU_ITEM, {0, 24, 120, 20});
    open.name = "Open";
    open.states = {ATSPI_STATE_VISIBLE};
    auto quit = object("/quit", ATSPI_ROLE_MENU_ITEM, {0, 44, 120, 20});
    quit.name = "Quit";
    quit.states = {ATSPI_STATE_VISIBLE};
    auto text = object("/text", ATSPI_ROLE_TEXT, {0, 60, 800, 540}, {}, "The tide turned at noon.");
    text.states.push_back(ATSPI_STATE_MULTI_LINE);
    auto label = object("/label", ATSPI_ROLE_LABEL, {0, 30, 200, 20}, {}, "Logbook of the Heron");
    std::vector<FakeObject> objects = {window,
                                       object("/bar", ATSPI_ROLE_MENU_BAR, {0, 0, 800, 24}, {"/file"}),
                                       file,
                                       open,
                                       quit,
                                       object("/panel", ATSPI_ROLE_PANEL, {0, 30, 800, 570}, {"/label", "/text"}),
                                       label,
                                       text};
    for (auto& o : objects) o.unlisted = std::find(unlisted.begin(), unlisted.end(), o.path) != unlisted.end();
    return objects;
  };
  struct Walked {
    WalkResult walk;
    std::map<std::string, int> asked;
  };
  TreeRules viewer;
  viewer.asksForItsObjects = true;
  const auto walked = [&](ObjectList list, const std::vector<std::string>& unlisted, const TreeRules& rules) {
    FakeAtspiPeer peer("gtk", editor(unlisted), {}, list);
    const ax::Element window = windowOf(peer);
    Walked w;
    w.walk = AXWalker::walk(window, {}, rules);
    w.asked = peer.answered();
    EXPECT_EQ(peer.unimplemented(), std::vector<std::string>{}) << "asked of an interface the element lacks";
    return w;
  };
  const Walked asking = walked(ObjectList::unknown, {}, viewer);
  ASSERT_EQ(texts(asking.walk), (std::vector<std::string>{"File", "Logbook of the Heron", "The tide turned at noon."}));

  const TreeRules other;
  struct Case {
    const char* name;
    ObjectList list;
    std::vector<std::string> unlisted;
    TreeRules rules;
    bool listAsked;
    // Objects asked their role, and objects asked their children.
    int rolesAsked;
    int childrenAsked;
  };
  const int allRoles = asking.asked.at("GetRole");
  const int allChildren = asking.asked.at("GetChildren");
  const std::vector<Case> cases = {
      {"every object listed", ObjectList::placed, {}, viewer, true, 0, 0},
      {"an older bridge's list", ObjectList::withChildren, {}, viewer, true, 0, 0},
      // Its parent's listed children fall one short of the two it counts.
      {"the text left out", ObjectList::placed, {"/text"}, viewer, true, 1, 1},
      {"the text left out of an older list", ObjectList::withChildren, {"/text"}, viewer, true, 1, 0},
      {"a list of another form", ObjectList::otherForm, {}, viewer, true, allRoles, allChildren},
      {"a failing list", ObjectList::failing, {}, viewer, true, allRoles, allChildren},
      {"a program whose list is long", ObjectList::placed, {}, other, false, allRoles, allChildren},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked w = walked(c.list, c.unlisted, c.rules);
    EXPECT_EQ(w.asked.contains("GetItems"), c.listAsked);
    ASSERT_EQ(w.walk.nodes.size(), asking.walk.nodes.size());
    for (std::size_t i = 0; i < w.walk.nodes.size(); ++i) {
      EXPECT_EQ(w.walk.nodes[i], asking.walk.nodes[i]) << "node " << i << "\n" << json::Json(w.walk.nodes[i]).dump();
    }
    const auto count = [&](const char* member) { return w.asked.contains(member) ? w.asked.at(member) : 0; };
    EXPECT_EQ(count("GetRole"), c.rolesAsked);
    EXPECT_EQ(count("GetInterfaces"), c.rolesAsked);
    EXPECT_EQ(count("GetChildren"), c.childrenAsked);
    if (c.rolesAsked == 0) {
      // The closed menu's items: hidden by their listed states, asked nothing.
      EXPECT_EQ(count("GetState"), 0);
    }
  }
}

// A word processor's window as LibreOffice shows it through at-spi2's bridge for ATK: its tool
// bar keeps items that do not fit, hidden; its document lies at the end of a chain of panels, one
// of them hidden; each paragraph is a text of its own, and the caret may be in any of them.
std::vector<FakeObject> wordProcessorWindow(int hiddenToolItems) {
  auto window = object("/win", ATSPI_ROLE_FRAME, {0, 0, 800, 600}, {"/popup", "/root"});
  window.name = "river-report.odt - LibreOffice Writer";
  auto popup = object("/popup", ATSPI_ROLE_WINDOW, {0, 0, 200, 300});
  popup.states = {};
  std::vector<FakeObject> objects = {window, popup,
                                     object("/root", ATSPI_ROLE_PANEL, {0, 0, 800, 600}, {"/bar", "/deck"})};
  auto bar = object("/bar", ATSPI_ROLE_TOOL_BAR, {0, 0, 800, 30}, {"/bold"});
  auto bold = object("/bold", ATSPI_ROLE_PUSH_BUTTON, {0, 0, 30, 30});
  bold.name = "Bold";
  objects.push_back(bold);
  for (int i = 0; i < hiddenToolItems; ++i) {
    auto item = object("/bar/" + std::to_string(i), ATSPI_ROLE_PUSH_BUTTON, {0, 0, 30, 30});
    item.name = "Overflow " + std::to_string(i);
    item.states = {};
    bar.children.push_back(item.path);
    objects.push_back(item);
  }
  objects.push_back(bar);
  objects.push_back(object("/deck", ATSPI_ROLE_PANEL, {0, 30, 800, 570}, {"/folded", "/pane"}));
  auto folded = object("/folded", ATSPI_ROLE_PANEL, {0, 30, 200, 570});
  folded.states = {};
  objects.push_back(folded);
  // The pane answers its states only once asked its role: a walk that waits for the states before
  // asking the rest waits out its time.
  auto pane = object("/pane", ATSPI_ROLE_FILLER, {0, 30, 800, 570}, {"/doc"});
  pane.answerHeldUntil["GetState"] = "GetRole";
  objects.push_back(pane);
  objects.push_back(object("/doc", ATSPI_ROLE_DOCUMENT_TEXT, {0, 30, 800, 570}, {"/p1", "/p2", "/empty"}));
  // Likewise the first paragraph's text comes only once its selection is asked.
  auto first = object("/p1", ATSPI_ROLE_PARAGRAPH, {10, 40, 780, 20}, {}, "The tide turned at noon.");
  first.answerHeldUntil["GetText"] = "GetSelection";
  objects.push_back(first);
  auto second = object("/p2", ATSPI_ROLE_PARAGRAPH, {10, 60, 780, 20}, {}, "Gulls followed the ferry home.");
  second.selection = std::pair{6, 14};
  objects.push_back(second);
  objects.push_back(object("/empty", ATSPI_ROLE_PARAGRAPH, {10, 80, 780, 20}, {}, ""));
  return objects;
}

TEST(AtspiWalk, AWordProcessorsElementsAreAskedAllAtOnceOutsideItsBarsAndItsCaretsWithTheirTexts) {
  const TreeRules& writer = profiles::Rules::kLibreOfficeWriter.profile.tree;
  const auto walked = [&](int hiddenToolItems) {
    Walked w = walkedBothWays("gtk", wordProcessorWindow(hiddenToolItems), writer);
    EXPECT_EQ(w.unimplemented, std::vector<std::string>{}) << "asked of an interface the element lacks";
    return w;
  };
  const Walked few = walked(2);
  const Walked many = walked(12);
  for (const Walked* w : {&few, &many}) {
    EXPECT_FALSE(w->ahead.truncated) << w->ahead.truncatedReason.value_or("");
    EXPECT_EQ(texts(w->ahead),
              (std::vector<std::string>{"Bold", "The tide turned at noon.", "Gulls followed the ferry home."}));
    EXPECT_EQ(texts(w->ahead), texts(w->live));
    ASSERT_TRUE(w->ahead.selection.has_value());
    const AXNode* gulls = withText(w->ahead, "Gulls followed the ferry home.");
    ASSERT_NE(gulls, nullptr);
    EXPECT_EQ(w->ahead.selection->first, gulls->id);
    EXPECT_EQ(w->ahead.selection->second, (ax::Range{6, 8}));
    EXPECT_EQ(gulls->caret, 6);
    ASSERT_TRUE(w->live.selection.has_value());
    EXPECT_EQ(w->live.selection->second, w->ahead.selection->second);
    // Asked with the text, not once more by the walk: one selection for each text that has one.
    EXPECT_EQ(w->asked.at("GetSelection"), 2);
  }
  // A tool bar's hidden items cost their states and nothing more.
  for (const auto& [member, count] : many.asked) {
    const int fewer = few.asked.contains(member) ? few.asked.at(member) : 0;
    EXPECT_EQ(count - fewer, member == "GetState" ? 10 : 0) << member;
  }
}


// A page as WebKitGTK shows it once scrolled `scrolled` pixels down: the holders of its page (the
// toolkit's around it, the page's root and scroll pane) say neither VISIBLE nor SHOWING, and the
// page's own are placed as though it had not scrolled, `scrolled` pixels above where they are; a
// screen down the document says it is not SHOWING. Its text: a paragraph scrolled above the view,
// one on it, and a note the page hides from the eye on it.
std::vector<FakeObject> scrolledWebKitPage(std::int32_t scrolled, bool documentShowing) {
  constexpr std::int32_t kTop = 80, kHeight = 720;
  auto window = object("/win", ATSPI_ROLE_FRAME, {0, 0, 1000, 800}, {"/view"});
  window.name = "Ferrymen";
  window.states.push_back(ATSPI_STATE_ACTIVE);
  auto holder = object("/holder", ATSPI_ROLE_FILLER, {0, kTop, 1000, kHeight}, {"/root"});
  auto root = object("/root", ATSPI_ROLE_FILLER, {0, kTop - scrolled, 1000, kHeight}, {"/pane"});
  auto pane = object("/pane", ATSPI_ROLE_SCROLL_PANE, {0, kTop - scrolled, 1000, kHeight}, {"/doc"});
  for (FakeObject* unmarked : {&holder, &root, &pane}) unmarked->states = {};
  auto doc = object("/doc", ATSPI_ROLE_DOCUMENT_WEB, {0, kTop - scrolled, 1000, 5000}, {"/above", "/shown", "/note"},
                    kObj + kObj + kObj);
  doc.uri = "file:///ferrymen.html";
  doc.states = documentShowing ? kShown : std::vector<std::uint32_t>{ATSPI_STATE_VISIBLE};
  auto above = object("/above", ATSPI_ROLE_PARAGRAPH, {10, kTop - 50, 600, 20}, {}, "Each bend of the river has a name.");
  above.states = {ATSPI_STATE_VISIBLE};
  auto shown = object("/shown", ATSPI_ROLE_PARAGRAPH, {10, kTop + 200, 600, 20}, {}, "The ferrymen still use them.");
  auto note = object("/note", ATSPI_ROLE_PARAGRAPH, {10, kTop + 300, 600, 20}, {}, "A note nobody sees.");
  note.states = {ATSPI_STATE_VISIBLE};
  return {window, object("/view", ATSPI_ROLE_PANEL, {0, kTop, 1000, kHeight}, {"/holder"}), holder, root, pane, doc,
          above, shown, note};
}

TEST(AtspiWalk, AWebKitPageScrolledDownReadsItsTextAboveTheViewAndLeavesOutWhatItHidesOnIt) {
  // A copy: the optionals made for the call are temporaries, and GCC 14 takes a reference returned
  // through them for one that may dangle.
  const ReadingProfile webKit = profileFor("org.gnome.Epiphany");
  ASSERT_EQ(webKit.name, "web-webkit");
  const struct {
    const char* name;
    std::int32_t scrolled;
    bool documentShowing;
  } cases[] = {
      {"less than a screen down: its holders still meet the view", 300, true},
      {"screens down: the document says it does not show", 4000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAtspiPeer peer("WebKitGTK", scrolledWebKitPage(c.scrolled, c.documentShowing));
    const ax::Element window = windowOf(peer);
    const std::vector<std::string> expected = {"Each bend of the river has a name.", "The ferrymen still use them."};
    EXPECT_EQ(texts(AXWalker::walk(window, {}, webKit.tree)), expected);
    EXPECT_EQ(texts(AXWalker::walk(window, {.readAhead = false}, webKit.tree)), expected);
  }
}

// A stretch of a paragraph's text brought to a point of the screen, as the band's follow asks.
// WebKitGTK takes that point off by as far as the stretch lies down its page: there the paragraph
// itself is scrolled, to where the stretch's move takes it. Elsewhere the stretch is asked.
TEST(AtspiWalk, AStretchOfTextIsScrolledToAPointByItsParagraphWhereTheProgramMisplacesStretches) {
  const std::string run = " on Tuesday, the fourth of June";
  // The byline paragraph sits at (10, 100); the run after its link at (42, 100), 8 pixels a
  // character on from the paragraph's corner.
  constexpr int kParagraphX = 10, kRunX = 42, kToX = 300, kToY = 500;
  const struct {
    const char* desktopId;
    std::string scrolled;
  } cases[] = {
      {"firefox-esr", "/byline ScrollSubstringToPoint 4-35 " + std::to_string(kToX) + "," + std::to_string(kToY)},
      {"org.gnome.Epiphany",
       "/byline ScrollToPoint " + std::to_string(kParagraphX + kToX - kRunX) + "," + std::to_string(kToY)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desktopId);
    FakeAtspiPeer peer("Gecko", geckoPage());
    const auto walk = AXWalker::walk(windowOf(peer), {}, profileFor(c.desktopId).tree);
    const auto at = std::find_if(walk.nodes.begin(), walk.nodes.end(), [&](const AXNode& n) { return n.text == run; });
    ASSERT_NE(at, walk.nodes.end()) << "no run \"" << run << "\" in the walk";
    const ax::Element& element = walk.elements[static_cast<std::size_t>(at - walk.nodes.begin())];
    const auto place = element.attribute(ax::attr::position);
    ASSERT_TRUE(place.ok());
    ASSERT_EQ(place.value.as<ax::Point>()->x, kRunX);
    EXPECT_EQ(element.scrollTo({kToX, kToY}), ax::Error::success);
    EXPECT_EQ(peer.scrolls(), std::vector<std::string>{c.scrolled});
  }
}

}  // namespace
}  // namespace orvak
