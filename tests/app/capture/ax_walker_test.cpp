#include "app/capture/ax_walker.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/page/page_title.h"
#include "platform/sim/sim_desktop.h"

namespace ax = orvak::ax;
namespace json = orvak::json;
using orvak::AXNode;
using orvak::Role;
using orvak::Subrole;
using orvak::subroleNamed;
using orvak::WalkResult;
using orvak::sim::SimDesktop;
namespace AXWalker = orvak::AXWalker;

namespace {

// A desktop with one application (pid 1) whose one window ("win") holds `children`.
std::shared_ptr<SimDesktop> windowWith(const std::string& children, const std::string& windowExtras = "") {
  return SimDesktop::fromJson(json::parse(R"({"applications": [{"pid": 1, "windows": [{"ref": "win", )" +
                                          windowExtras + R"("title": "Window", "frame": [0, 0, 800, 600], "children": )" +
                                          children + "}]}]}"));
}

WalkResult walkWindow(SimDesktop& desktop) { return AXWalker::walk(desktop.element("win")); }

const AXNode* byRole(const WalkResult& r, Role role) {
  for (const auto& n : r.nodes) {
    if (n.role == role) return &n;
  }
  return nullptr;
}

}  // namespace

TEST(AXWalkerTest, ChoosesEachElementsTextByTheRules) {
  struct Case {
    const char* name;
    const char* element;
    std::optional<std::string> text;
    std::optional<std::string> source;
    std::int64_t attrCalls;  // the window's and this element's
    std::size_t nodes;       // in the whole walk
  };
  const Case cases[] = {
      {"text field value wins, children unvisited",
       R"({"role": "AXTextField", "value": "word", "children": [{"role": "AXStaticText", "value": "inner"}]})", "word",
       "value", 3, 2},
      {"blank value and no characters fall to the title",
       R"({"role": "AXStaticText", "value": " \n", "title": " Heading ", "attributes": {"AXNumberOfCharacters": 0}})",
       " Heading ", "title", 3, 2},
      {"text only through ranges counts two more requests", R"({"role": "AXStaticText", "text": "ranged text"})",
       "ranged text", "stringForRange", 5, 2},
      {"blank ranged text is no text", R"({"role": "AXStaticText", "text": "  \n\t"})", std::nullopt, std::nullopt, 3, 2},
      {"attributed value gives its string", R"({"role": "AXStaticText", "attributes": {"AXValue": {"attributed": "styled"}}})",
       "styled", "value", 3, 2},
      {"a number is not text", R"({"role": "AXStaticText", "attributes": {"AXValue": 42}, "desc": "Count"})", "Count",
       "description", 3, 2},
      {"leaf image keeps its description out", R"({"role": "AXImage", "desc": "A photo"})", std::nullopt, std::nullopt, 3,
       2},
      {"leaf button says its description", R"({"role": "AXButton", "desc": "Reload"})", "Reload", "description", 3, 2},
      {"group with children and a title has no text of its own",
       R"({"role": "AXGroup", "title": "Group", "children": [{"role": "AXStaticText", "value": "inside"}]})",
       std::nullopt, std::nullopt, 4, 3},
      {"static text with children and an empty value: no text, children visited",
       R"({"role": "AXStaticText", "children": [{"role": "AXStaticText", "value": "inside"}]})", std::nullopt,
       std::nullopt, 5, 3},
  };
  for (const auto& c : cases) {
    auto desktop = windowWith(std::string("[") + c.element + "]");
    const auto r = walkWindow(*desktop);
    ASSERT_GE(r.nodes.size(), 2u) << c.name;
    EXPECT_EQ(r.nodes[1].text, c.text) << c.name;
    EXPECT_EQ(r.nodes[1].textSource, c.source) << c.name;
    // The window has children, so it costs only its batched read.
    EXPECT_EQ(r.attrCalls, c.attrCalls) << c.name;
    EXPECT_EQ(r.nodes.size(), c.nodes) << c.name;
  }
}

TEST(AXWalkerTest, RecordsTheTreeInPreOrderWithFramesAndWebFields) {
  auto desktop = windowWith(R"([
    {"role": "AXWebArea", "url": "https://first.example/a", "domClasses": ["page", "dark"], "domId": "root",
     "frame": [0, 20, 800, 580], "subrole": "AXLandmarkMain",
     "children": [{"role": "AXStaticText", "value": "One"}, {"role": "AXWebArea", "url": "https://inner.example/"}]},
    {"role": "AXWebArea", "url": "https://second.example/b"},
    {"role": "AXStaticText", "value": "Two", "domId": "  "}
  ])");
  const auto r = walkWindow(*desktop);
  ASSERT_EQ(r.nodes.size(), 6u);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.windowTitle, "Window");
  EXPECT_EQ(r.windowFrame, (orvak::Frame{0, 0, 800, 600}));
  EXPECT_EQ(r.url, "https://first.example/a") << "the first web area in visiting order";

  const std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>> tree = {
      {std::nullopt, 0}, {0, 1}, {1, 2}, {1, 2}, {0, 1}, {0, 1}};
  for (std::size_t i = 0; i < r.nodes.size(); ++i) {
    EXPECT_EQ(r.nodes[i].id, static_cast<std::int64_t>(i));
    EXPECT_EQ(r.nodes[i].parent, tree[i].first) << i;
    EXPECT_EQ(r.nodes[i].depth, tree[i].second) << i;
  }
  EXPECT_EQ(r.nodes[0].role, Role::window);
  EXPECT_EQ(r.nodes[0].childCount, 3);
  EXPECT_EQ(r.nodes[0].subrole, Subrole::standardWindow);
  const AXNode& web = r.nodes[1];
  EXPECT_EQ(web.frame, (orvak::Frame{0, 20, 800, 580}));
  EXPECT_EQ(web.domClasses, (std::vector<std::string>{"page", "dark"}));
  EXPECT_EQ(web.domId, "root");
  EXPECT_EQ(web.subrole, Subrole::landmarkMain);
  EXPECT_EQ(r.nodes[2].text, "One");
  EXPECT_FALSE(r.nodes[2].frame) << "no frame unless both position and size are read";
  EXPECT_EQ(r.nodes[5].text, "Two");
  EXPECT_FALSE(r.nodes[5].domId) << "a blank DOM identifier is absent";
  // The element list runs parallel to the nodes.
  ASSERT_EQ(r.elements.size(), r.nodes.size());
  const auto children = desktop->element("win").attribute(ax::attr::children);
  const auto* top = children.value.as<ax::ElementList>();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(r.elements[0], desktop->element("win"));
  EXPECT_EQ(r.elements[1], (*top)[0]);
  EXPECT_EQ(r.elements[4], (*top)[1]);
  EXPECT_EQ(r.elements[5], (*top)[2]);
}

TEST(AXWalkerTest, SecureFieldsAreNeverReadNorEntered) {
  auto desktop = windowWith(R"([
    {"ref": "pw", "role": "AXSecureTextField", "value": "hunter2", "title": "Password",
     "children": [{"role": "AXStaticText", "value": "hunter2"}]},
    {"role": "AXGroup", "subrole": "AXsEcUrEfield", "children": [{"role": "AXStaticText", "value": "pin 1234"}]},
    {"role": "AXTextArea", "subrole": "SecureNote", "value": "secret"}
  ])");
  const auto r = walkWindow(*desktop);
  ASSERT_EQ(r.nodes.size(), 4u) << "nothing below a secure element is visited";
  for (std::size_t i = 1; i < r.nodes.size(); ++i) {
    EXPECT_TRUE(r.nodes[i].secureSkipped) << i;
    EXPECT_FALSE(r.nodes[i].text) << i;
    EXPECT_FALSE(r.nodes[i].textSource) << i;
    EXPECT_FALSE(r.nodes[i].caret) << i;
  }
  EXPECT_EQ(r.nodes[1].title, "Password") << "the label is still recorded";
  EXPECT_EQ(r.nodes[1].childCount, 1);
  EXPECT_EQ(r.attrCalls, 4) << "one batched read each, nothing more";
}

TEST(AXWalkerTest, HiddenElementsAreLeftOutWithEverythingBelowThem) {
  // A closed menu and a popover stay in a toolkit's tree; the walk records neither them nor what
  // they hold, and goes on with their next sibling.
  auto desktop = windowWith(R"([
    {"role": "AXMenu", "title": "File", "attributes": {"AXHidden": true},
     "children": [{"role": "AXMenuItem", "title": "Open Recent"}]},
    {"role": "AXStaticText", "value": "The page itself.", "attributes": {"AXHidden": false}},
    {"role": "AXGroup", "children": [
      {"role": "AXPopover", "attributes": {"AXHidden": true}, "children": [{"role": "AXStaticText", "value": "Tip"}]},
      {"role": "AXStaticText", "value": "Its second paragraph."}]}
  ])");
  const auto r = walkWindow(*desktop);
  std::vector<std::string> texts;
  for (const auto& n : r.nodes) texts.push_back(n.text.value_or(std::string(name(n.role))));
  EXPECT_EQ(texts, (std::vector<std::string>{"AXWindow", "The page itself.", "AXGroup", "Its second paragraph."}));
  EXPECT_EQ(r.nodes[2].childCount, 2) << "the parent still reports every child it has";
  EXPECT_EQ(r.nodes[3].parent, 2);
}

// Pages hide text from the eye but not from the accessibility tree: a one-pixel clipped box, a box
// of no height, a clip that leaves nothing. The walk leaves out what has no area or is not showing
// inside the part of the page on screen, and keeps text scrolled out of view.
TEST(AXWalkerTest, TextAPageHidesFromTheEyeIsLeftOut) {
  // The page shows at 0,100 1000×800; "frame" is where each element says it is.
  const struct {
    const char* name;
    const char* element;
    bool kept;
  } cases[] = {
      {"a paragraph on screen", R"({"role": "AXStaticText", "value": "x", "frame": [20, 200, 700, 40]})", true},
      {"one pixel, clipped", R"({"role": "AXStaticText", "value": "x", "frame": [20, 200, 1, 1]})", false},
      {"no height", R"({"role": "AXStaticText", "value": "x", "frame": [20, 200, 700, 0]})", false},
      {"not showing inside the page on screen",
       R"({"role": "AXStaticText", "value": "x", "frame": [20, 200, 600, 20], "attributes": {"AXShowing": false}})",
       false},
      {"not showing, below the window",
       R"({"role": "AXStaticText", "value": "x", "frame": [20, 2800, 700, 40], "attributes": {"AXShowing": false}})",
       true},
      {"not showing, scrolled above the page",
       R"({"role": "AXStaticText", "value": "x", "frame": [20, -300, 700, 40], "attributes": {"AXShowing": false}})",
       true},
      {"showing", R"({"role": "AXStaticText", "value": "x", "frame": [20, 200, 600, 20], "attributes": {"AXShowing": true}})",
       true},
      // A box of one pixel may hold what shows around it; what it holds is judged for itself.
      {"a one-pixel group holding text on screen",
       R"({"role": "AXGroup", "frame": [20, 200, 1, 1], "children": [{"role": "AXStaticText", "value": "x", "frame": [20, 200, 600, 20]}]})",
       true},
      // Gecko calls a page's main region not showing while its article shows.
      {"a container not showing whose child shows",
       R"({"role": "AXGroup", "frame": [20, 200, 700, 400], "attributes": {"AXShowing": false}, "children": [{"role": "AXGroup", "frame": [20, 200, 700, 400], "attributes": {"AXShowing": true}, "children": [{"role": "AXStaticText", "value": "x", "frame": [20, 200, 600, 20]}]}]})",
       true},
      {"a container not showing whose children say nothing or not showing",
       R"({"role": "AXGroup", "frame": [20, 200, 700, 400], "attributes": {"AXShowing": false}, "children": [{"role": "AXStaticText", "value": "x", "frame": [20, 200, 600, 20]}, {"role": "AXGroup", "frame": [20, 300, 700, 40], "attributes": {"AXShowing": false}, "children": [{"role": "AXStaticText", "value": "y", "frame": [20, 300, 600, 20]}]}]})",
       false},
      // A nested document shows within the page around it: its part below the window is scrolled
      // out of view, not hidden.
      {"not showing in a nested document, below the window",
       R"({"role": "AXWebArea", "frame": [0, 150, 1000, 3000], "children": [{"role": "AXStaticText", "value": "x", "frame": [20, 2800, 700, 40], "attributes": {"AXShowing": false}}]})",
       true},
      {"not showing in a nested document, on screen",
       R"({"role": "AXWebArea", "frame": [0, 150, 1000, 3000], "children": [{"role": "AXStaticText", "value": "x", "frame": [20, 300, 700, 40], "attributes": {"AXShowing": false}}]})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* areaFrame : {"[0, 100, 1000, 800]", "null"}) {
      // A document that gives no frame of its own (Gecko) shows where the element around it is.
      const std::string page = std::string(R"([{"role": "AXScrollArea", "frame": [0, 100, 1000, 800], "children": [)") +
                               R"({"role": "AXWebArea", )" +
                               (std::string(areaFrame) == "null" ? "" : std::string(R"("frame": )") + areaFrame + ", ") +
                               R"("children": [)" + c.element + "]}]}]";
      auto desktop = windowWith(page);
      const auto r = walkWindow(*desktop);
      const bool recorded = std::any_of(r.nodes.begin(), r.nodes.end(), [](const AXNode& n) { return n.text == "x"; });
      EXPECT_EQ(recorded, c.kept) << "document frame " << areaFrame;
    }
  }
  // Outside a page nothing is judged so: a toolkit's own tiny or unshown element is the toolkit's.
  auto desktop = windowWith(R"([{"role": "AXStaticText", "value": "x", "frame": [20, 200, 1, 1]}])");
  const auto r = walkWindow(*desktop);
  EXPECT_TRUE(std::any_of(r.nodes.begin(), r.nodes.end(), [](const AXNode& n) { return n.text == "x"; }));
}

// A viewer whose boxes clip what they hold (Firefox's PDF viewer: its pages scroll in a box under
// its tool bar): a text not showing outside the box that scrolls it is scrolled out of view, even
// where the page shows its bar; inside that box it is hidden.
TEST(AXWalkerTest, TextScrolledOutOfAClippingBoxIsKeptUnderThePagesBar) {
  const struct {
    const char* name;
    int top;  // of the text; the box shows from 200 down, the page from 100
    bool clipping;
    bool kept;
  } cases[] = {
      {"under the bar, out of the box", 150, true, true},
      {"inside the box", 250, true, false},
      {"under the bar, where boxes do not clip", 150, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto desktop = windowWith(
        std::string(R"([{"role": "AXScrollArea", "frame": [0, 100, 1000, 800], "children": [{"role": "AXWebArea", "children": [)") +
        R"({"role": "AXGroup", "frame": [0, 200, 1000, 700], "children": [{"role": "AXGroup", "frame": [0, -900, 1000, 3000], )" +
        R"("children": [{"role": "AXStaticText", "value": "x", "frame": [20, )" + std::to_string(c.top) +
        R"(, 700, 20], "attributes": {"AXShowing": false}}]}]}]}]}])");
    orvak::TreeRules rules;
    rules.boxesClip = c.clipping;
    const auto r = AXWalker::walk(desktop->element("win"), {}, rules);
    EXPECT_EQ(std::any_of(r.nodes.begin(), r.nodes.end(), [](const AXNode& n) { return n.text == "x"; }), c.kept);
  }
}

TEST(AXWalkerTest, TablesAndOutlinesAreCutToTheirFirstTwelveChildren) {
  std::string rows;
  for (int i = 1; i <= 30; ++i) rows += std::string(i > 1 ? "," : "") + R"({"role": "AXRow", "title": "row )" + std::to_string(i) + "\"}";
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += std::string(i > 1 ? "," : "") + R"({"role": "AXRow"})";
  auto desktop = windowWith(R"([{"role": "AXTable", "children": [)" + rows + R"(]},
                                {"role": "AXOutline", "children": [)" + rows + R"(]},
                                {"role": "AXTable", "children": [)" + twelve + R"(]},
                                {"role": "AXList", "children": [)" + rows + "]}]");
  const auto r = walkWindow(*desktop);
  EXPECT_EQ(r.cappedLists, 2);
  std::vector<std::int64_t> visitedRows(r.nodes.size(), 0);
  for (const auto& n : r.nodes) {
    if (n.parent) ++visitedRows[static_cast<std::size_t>(*n.parent)];
  }
  const AXNode* table = byRole(r, Role::table);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->childCount, 30);
  EXPECT_EQ(visitedRows[static_cast<std::size_t>(table->id)], 12);
  EXPECT_EQ(r.nodes[static_cast<std::size_t>(table->id) + 12].text, "row 12") << "the first twelve, in order";
  EXPECT_EQ(visitedRows[static_cast<std::size_t>(byRole(r, Role::outline)->id)], 12);
  EXPECT_EQ(visitedRows[static_cast<std::size_t>(byRole(r, Role::list)->id)], 30) << "other roles are not cut";
  EXPECT_EQ(r.nodes.size(), 1u + 4 + 12 + 12 + 12 + 30);
}

// A tree that lies about its shape: elements listed under themselves, or listed twice. Each
// element is walked once and the walk ends long before its budget; only a tree that leads back
// into itself is said to be cut, since a child listed twice was read where it came first.
TEST(AXWalkerTest, ATreeThatLeadsBackIntoItselfIsWalkedOnceThroughEachElementAndSaysSo) {
  orvak::dispatch::VirtualTime vt;
  struct Case {
    const char* name;
    const char* children;
    std::size_t nodes;
    bool cycle;
  };
  const Case cases[] = {
      {"an element that lists itself", R"([{"ref": "loop", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["loop"]}}}])", 2, true},
      {"a group that lists itself twice, fanning out without end",
       R"([{"ref": "g", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["g", "g"]}}}])", 2, true},
      {"two groups, each the other's child",
       R"([{"ref": "a", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["b"]}}},
           {"ref": "b", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["a"]}}}])", 3, true},
      {"a child listing the window above it",
       R"([{"ref": "up", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["win", "text"]}}},
           {"ref": "text", "role": "AXStaticText", "value": "Read once."}])", 3, true},
      {"a text its group lists twice",
       R"([{"ref": "twice", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["text", "text"]}}},
           {"ref": "text", "role": "AXStaticText", "value": "Read once."}])", 3, false},
      {"a text listed by two groups side by side",
       R"([{"ref": "left", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["text"]}}},
           {"ref": "right", "role": "AXGroup", "attributes": {"AXChildren": {"elements": ["text"]}}},
           {"ref": "text", "role": "AXStaticText", "value": "Read once."}])", 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto desktop = windowWith(R"([{"role": "AXStaticText", "value": "Before."}, )" + std::string(c.children).substr(1));
    const auto r = walkWindow(*desktop);
    EXPECT_EQ(r.truncated, c.cycle);
    EXPECT_EQ(r.truncatedReason, c.cycle ? std::optional<std::string>("cycle") : std::nullopt);
    EXPECT_EQ(r.nodes.size(), c.nodes + 1);
    EXPECT_LT(r.ms, 1) << "no time is spent going round";
    int readOnce = 0;
    for (const auto& n : r.nodes) readOnce += n.text == "Read once." ? 1 : 0;
    EXPECT_EQ(readOnce, std::string(c.children).find("Read once.") != std::string::npos ? 1 : 0);
    EXPECT_EQ(r.nodes[1].text, "Before.");
  }

  // The same element listed a million times under one parent is one node, and the list is held
  // once, not as a million pending entries; nothing of the page was left out.
  auto wide = windowWith(R"([{"ref": "leaf", "role": "AXStaticText", "value": "x"}])");
  wide->setAttribute("win", ax::attr::children, ax::ElementList(1'000'000, wide->element("leaf")));
  const auto w = walkWindow(*wide);
  EXPECT_FALSE(w.truncated);
  EXPECT_EQ(w.nodes.front().childCount, 1'000'000);
  EXPECT_EQ(w.nodes.size(), 2u);
}

// A chain of 10,000 groups, one inside the other, the text at the bottom: the walk goes 90 levels
// down, says it cut the page there, and still reads what lies beside the chain.
TEST(AXWalkerTest, ATreeDeeperThanNinetyLevelsIsCutThereAndSaysSo) {
  orvak::dispatch::VirtualTime vt;
  constexpr int kDepth = 10'000;
  std::string chain = "[";
  for (int i = 0; i < kDepth; ++i) chain += R"({"ref": "g)" + std::to_string(i) + R"(", "role": "AXGroup"},)";
  chain += R"({"ref": "bottom", "role": "AXStaticText", "value": "The bottom."}, {"ref": "beside", "role": "AXStaticText", "value": "Beside the chain."}])";
  auto desktop = windowWith(chain);
  for (int i = 0; i + 1 < kDepth; ++i) {
    desktop->setAttribute("g" + std::to_string(i), ax::attr::children,
                          ax::ElementList{desktop->element("g" + std::to_string(i + 1))});
  }
  desktop->setAttribute("g" + std::to_string(kDepth - 1), ax::attr::children,
                        ax::ElementList{desktop->element("bottom")});
  desktop->setAttribute("win", ax::attr::children, ax::ElementList{desktop->element("g0"), desktop->element("beside")});
  const auto r = walkWindow(*desktop);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.truncatedReason, "maxDepth");
  ASSERT_EQ(r.nodes.size(), 1u + 90 + 1);
  EXPECT_EQ(r.nodes[90].depth, 90);
  EXPECT_EQ(r.nodes[90].childCount, 1) << "recorded, with its children left unvisited";
  EXPECT_EQ(r.nodes.back().text, "Beside the chain.");

  // Exactly ninety levels is the whole tree: nothing was cut.
  auto ninety = windowWith(chain);
  for (int i = 0; i + 1 < 89; ++i) {
    ninety->setAttribute("g" + std::to_string(i), ax::attr::children,
                         ax::ElementList{ninety->element("g" + std::to_string(i + 1))});
  }
  ninety->setAttribute("g88", ax::attr::children, ax::ElementList{ninety->element("bottom")});
  ninety->setAttribute("win", ax::attr::children, ax::ElementList{ninety->element("g0")});
  const auto whole = walkWindow(*ninety);
  EXPECT_FALSE(whole.truncated);
  ASSERT_EQ(whole.nodes.size(), 1u + 90);
  EXPECT_EQ(whole.nodes.back().depth, 90);
  EXPECT_EQ(whole.nodes.back().text, "The bottom.");
}

TEST(AXWalkerTest, NodeLimitHoldsAtExactlyThirtyThousand) {
  // The node limit is under test, not the time budget: a loaded machine must not reach it first.
  orvak::dispatch::VirtualTime vt;
  for (const std::size_t reachable : {std::size_t{30'000}, std::size_t{30'001}}) {
    // The window and its leaves.
    std::string leaves = "[";
    for (std::size_t i = 1; i < reachable; ++i) leaves += std::string(i > 1 ? "," : "") + R"({"role": "AXStaticText", "value": "x"})";
    auto desktop = windowWith(leaves + "]");
    const auto r = walkWindow(*desktop);
    if (reachable == 30'000) {
      EXPECT_FALSE(r.truncated);
      EXPECT_FALSE(r.truncatedReason);
      EXPECT_EQ(r.nodes.size(), 30'000u);
    } else {
      EXPECT_TRUE(r.truncated);
      EXPECT_EQ(r.truncatedReason, "maxNodes");
      EXPECT_EQ(r.nodes.size(), 30'000u);
    }
    EXPECT_EQ(r.elements.size(), r.nodes.size());
    EXPECT_EQ(r.rawChars(), static_cast<std::int64_t>(r.nodes.size()) - 1);
  }
}

TEST(AXWalkerTest, TimeBudgetStopsBetweenElements) {
  orvak::dispatch::VirtualTime vt;
  std::string leaves;
  for (int i = 0; i < 100; ++i) leaves += std::string(i ? "," : "") + R"({"role": "AXGroup", "latency": 0.1})";
  auto desktop = windowWith("[" + leaves + "]");
  const auto r = walkWindow(*desktop);
  // Each leaf takes 0.3 s (its batched read, its value, its character count): the 17th has 0.2 s
  // left for its three, is recorded with what came, and the walk stops at the budget.
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.truncatedReason, "timeBudget");
  EXPECT_EQ(r.nodes.size(), 18u);
  EXPECT_DOUBLE_EQ(r.ms, 5000);
}

// An element that answers slowly, or not at all, late in the walk: its request waits only for what
// is left of the budget, not for its whole time-out (6 s here), and the walk says it was cut.
TEST(AXWalkerTest, NoRequestWaitsPastTheBudget) {
  struct Case {
    const char* name;
    const char* stuck;  // after ten leaves that take 0.3 s each
  };
  const Case cases[] = {
      {"a child list that never comes", R"({"ref": "stuck", "role": "AXGroup", "latency": 30, "children": [{"role": "AXStaticText", "value": "x"}]})"},
      {"a text that comes after 5.5 s", R"({"ref": "stuck", "role": "AXStaticText", "text": "late", "latency": 5.5})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orvak::dispatch::VirtualTime vt;
    std::string children = "[";
    for (int i = 0; i < 10; ++i) children += R"({"role": "AXGroup", "latency": 0.1},)";
    children += std::string(c.stuck) + R"(, {"role": "AXStaticText", "value": "never reached"}])";
    auto desktop = windowWith(children);
    const auto r = walkWindow(*desktop);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.truncatedReason, "timeBudget");
    EXPECT_DOUBLE_EQ(r.ms, AXWalker::timeBudgetMs);
    EXPECT_NE(r.nodes.back().text, "never reached");
    EXPECT_EQ(desktop->element("stuck").messagingTimeout(), 6) << "the walk leaves no time-out of its own behind";
  }
}

TEST(AXWalkerTest, OneSlowElementIsBoundedByTheMessagingTimeOut) {
  orvak::dispatch::VirtualTime vt;
  auto desktop = windowWith(R"([{"role": "AXStaticText", "value": "fast"}, {"role": "AXStaticText", "value": "stuck", "latency": 30},
                                {"role": "AXStaticText", "value": "after"}])");
  desktop->systemWide().setMessagingTimeout(1.0);
  const auto r = walkWindow(*desktop);
  ASSERT_EQ(r.nodes.size(), 3u) << "the stuck element's batched read timed out: it is skipped";
  EXPECT_EQ(r.nodes[2].text, "after");
  EXPECT_DOUBLE_EQ(r.ms, 1000);
  // What it held is missing from the page: the walk says it was cut, by a program slow to answer.
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.truncatedReason, "timeBudget");
  EXPECT_EQ(r.slowAnswers, 1);
}

TEST(AXWalkerTest, FailuresAreAbsorbed) {
  auto desktop = windowWith(R"([
    {"role": "AXGroup", "failBatch": "cannotComplete", "children": [{"role": "AXStaticText", "value": "lost"}]},
    {"role": "AXStaticText", "value": "kept", "errors": {"AXTitle": "cannotComplete", "AXSubrole": "unsupported"}},
    {"attributes": {"AXRole": 7, "AXChildren": "not a list", "AXPosition": {"size": [1, 2]}, "AXSize": {"size": [3, 4]}}},
    {"role": "AXStaticText", "value": "gone", "invalid": true},
    {"role": "AXTextArea", "value": "Dear Sam, the caret sits here.", "caret": 12},
    {"role": "AXTextArea", "value": "  "},
    {"role": "AXTextArea", "value": "odd", "attributes": {"AXSelectedTextRange": {"range": [-1, 0]}}}
  ])");
  const auto r = walkWindow(*desktop);
  ASSERT_EQ(r.nodes.size(), 6u) << "the failed batch and the invalid element are skipped with their subtrees";
  EXPECT_EQ(r.nodes[1].text, "kept");
  EXPECT_FALSE(r.nodes[1].subrole);
  EXPECT_EQ(r.nodes[2].role, Role::unknown);
  EXPECT_EQ(r.nodes[2].childCount, 0);
  EXPECT_FALSE(r.nodes[2].frame);
  EXPECT_EQ(r.nodes[3].caret, 12);
  EXPECT_FALSE(r.nodes[4].caret) << "a text area without text gets no caret";
  EXPECT_FALSE(r.nodes[5].caret) << "a negative location is no caret";
  // window 1, failed 1, kept 2, odd-role 2, invalid 1, caret 3, empty area 2, odd caret 3.
  EXPECT_EQ(r.attrCalls, 15);

  // What the desktop was actually asked, for a text area without text: the walk's three reads
  // of the window's title and frame, the two batched reads, the value, the character count and
  // the (blank) range; no selection request.
  auto blank = windowWith(R"([{"role": "AXTextArea", "value": "  "}])");
  const auto before = blank->requestCount();
  const auto b = walkWindow(*blank);
  EXPECT_EQ(b.attrCalls, 3);
  EXPECT_EQ(blank->requestCount() - before, 8u);

  auto gone = windowWith("[]", R"("invalid": true, )");
  const auto empty = walkWindow(*gone);
  EXPECT_TRUE(empty.nodes.empty());
  EXPECT_FALSE(empty.truncated);
  EXPECT_FALSE(empty.windowTitle);
}

TEST(AXWalkerTest, AWindowTitleComesInBounded) {
  auto desktop = windowWith("[]");
  const std::string huge(1 << 20, 'T');
  desktop->setAttribute("win", ax::attr::title, huge);
  const auto r = walkWindow(*desktop);
  EXPECT_EQ(r.windowTitle, orvak::PageTitle::bounded(huge));
  desktop->setAttribute("win", ax::attr::title, std::string("Rivers"));
  EXPECT_EQ(walkWindow(*desktop).windowTitle, "Rivers");
}

TEST(AXWalkerTest, RawCharsCountsUserPerceivedCharacters) {
  auto desktop = windowWith(R"([{"role": "AXStaticText", "value": "caf\u00e9"}, {"role": "AXStaticText", "value": "cafe\u0301"},
                                {"role": "AXStaticText", "value": "🇳🇴"}])");
  EXPECT_EQ(walkWindow(*desktop).rawChars(), 9);
  EXPECT_EQ(WalkResult{}.rawChars(), 0);
  auto silent = windowWith(R"([{"role": "AXGroup"}])");
  EXPECT_EQ(walkWindow(*silent).rawChars(), 0);
}

TEST(AXWalkerTest, PicksTheWindowToRead) {
  struct Case {
    const char* name;
    const char* app;  // window keys and the application's choice
    const char* expected;
  };
  const Case cases[] = {
      {"small focused standard window in front of a big main window",
       R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f", "frame": [0, 0, 400, 300]}, {"ref": "m", "frame": [0, 0, 1000, 1000]}])",
       "m"},
      {"focused window of a quarter or more",
       R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f", "frame": [0, 0, 600, 500]}, {"ref": "m", "frame": [0, 0, 1000, 1000]}])",
       "f"},
      {"exactly a quarter",
       R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f", "frame": [0, 0, 500, 500]}, {"ref": "m", "frame": [0, 0, 1000, 1000]}])",
       "f"},
      {"a dialog in front",
       R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f", "subrole": "AXDialog", "frame": [0, 0, 900, 900]}, {"ref": "m", "frame": [0, 0, 1000, 1000]}])",
       "m"},
      {"focused window without subrole",
       R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f", "subrole": null, "frame": [0, 0, 900, 900]}, {"ref": "m", "frame": [0, 0, 1000, 1000]}])",
       "m"},
      {"main window without a frame",
       R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f", "frame": [0, 0, 10, 10]}, {"ref": "m"}])", "f"},
      {"focused window without a frame", R"("focusedWindow": "f", "mainWindow": "m", "windows": [{"ref": "f"}, {"ref": "m", "frame": [0, 0, 10, 10]}])",
       "m"},
      {"focused and main the same", R"("focusedWindow": "f", "mainWindow": "f", "windows": [{"ref": "f", "subrole": "AXDialog"}])",
       "f"},
      {"only a focused window", R"("focusedWindow": "f", "mainWindow": null, "windows": [{"ref": "f", "subrole": "AXDialog"}])", "f"},
      {"only a main window", R"("focusedWindow": null, "mainWindow": "m", "windows": [{"ref": "x", "frame": [0, 0, 900, 900]}, {"ref": "m"}])",
       "m"},
      {"the largest listed window, ties keep the earlier",
       R"("focusedWindow": null, "mainWindow": null, "windows": [{"ref": "a", "frame": [0, 0, 10, 10]}, {"ref": "b", "frame": [0, 0, 10, 30]}, {"ref": "c", "frame": [0, 0, 30, 10]}])",
       "b"},
      {"a window without a frame never wins",
       R"("focusedWindow": null, "mainWindow": null, "windows": [{"ref": "a"}, {"ref": "b"}, {"ref": "c", "frame": [0, 0, 0, 0]}])",
       "a"},
      {"a focused value that is no element", R"("focusedWindow": null, "mainWindow": null, "attributes": {"AXFocusedWindow": "win"}, "windows": [{"ref": "a"}])",
       "a"},
  };
  for (const auto& c : cases) {
    auto desktop = SimDesktop::fromJson(json::parse(std::string(R"({"applications": [{"pid": 1, )") + c.app + "}]}"));
    const auto chosen = AXWalker::pickWindow(desktop->application(1));
    ASSERT_TRUE(chosen) << c.name;
    EXPECT_EQ(*chosen, desktop->element(c.expected)) << c.name;
  }
  auto none = SimDesktop::fromJson(json::parse(R"({"applications": [{"pid": 1}]})"));
  EXPECT_FALSE(AXWalker::pickWindow(none->application(1)));
  EXPECT_FALSE(AXWalker::pickWindow(none->application(2)));
}

// A text told only by ranges is asked for as much as a read takes; a longer one is cut there, and
// the walk says so, though it goes on to what follows.
TEST(AXWalkerTest, ATextLongerThanARangeReadIsCutAndSaysSo) {
  for (const std::int64_t length : {AXWalker::maxRangeRead, AXWalker::maxRangeRead + 5}) {
    SCOPED_TRACE(length);
    json::Json page = json::Json::array(
        {{{"role", "AXStaticText"}, {"text", std::string(static_cast<std::size_t>(length), 'a')}},
         {{"role", "AXStaticText"}, {"value", "after"}}});
    auto desktop = windowWith(page.dump());
    const auto r = walkWindow(*desktop);
    ASSERT_EQ(r.nodes.size(), 3u);
    EXPECT_EQ(r.nodes[1].text->size(), static_cast<std::size_t>(AXWalker::maxRangeRead));
    EXPECT_EQ(r.nodes[2].text, "after");
    const bool cut = length > AXWalker::maxRangeRead;
    EXPECT_EQ(r.truncated, cut);
    EXPECT_EQ(r.truncatedReason, cut ? std::optional<std::string>("maxText") : std::nullopt);
  }
  // A value of megabytes the service cut on the way, though the element counts far more.
  for (const double count : {1.5e6, 5e7}) {
    SCOPED_TRACE(count);
    json::Json page = json::Json::array(
        {{{"role", "AXStaticText"}, {"value", std::string(1'500'000, 'a')}, {"attributes", {{"AXNumberOfCharacters", count}}}}});
    const auto r = walkWindow(*windowWith(page.dump()));
    EXPECT_EQ(r.truncatedReason, count > 1.5e6 ? std::optional<std::string>("maxText") : std::nullopt);
  }
}

TEST(AXWalkerTest, SingleReadHelpersAcceptOnlyTheirKinds) {
  auto desktop = windowWith(R"([
    {"ref": "u1", "attributes": {"AXURL": "https://text.example/"}},
    {"ref": "u2", "attributes": {"AXURL": 5}},
    {"ref": "big", "role": "AXStaticText", "text": "abc", "attributes": {"AXNumberOfCharacters": 1e12}},
    {"ref": "nan", "role": "AXStaticText", "text": "abc", "attributes": {"AXNumberOfCharacters": "3"}}
  ])");
  EXPECT_EQ(AXWalker::url(desktop->element("u1")), "https://text.example/");
  EXPECT_FALSE(AXWalker::url(desktop->element("u2")));
  // A huge count asks for at most 300,000 units, which this short text cannot give.
  EXPECT_FALSE(AXWalker::stringForRange(desktop->element("big")));
  EXPECT_FALSE(AXWalker::stringForRange(desktop->element("nan")));
  desktop->setAttribute("big", ax::attr::numberOfCharacters, 3);
  EXPECT_EQ(AXWalker::stringForRange(desktop->element("big")), "abc");
  EXPECT_EQ(AXWalker::string(desktop->element("win"), ax::attr::title), "Window");
  EXPECT_FALSE(AXWalker::string(desktop->element("win"), ax::attr::size));
  // Broken UTF-8 from another process is repaired where it enters.
  desktop->setAttribute("u1", ax::attr::value, std::string("ok\xff\xfe end"));
  EXPECT_EQ(AXWalker::stringValue(desktop->element("u1")), "ok\uFFFD\uFFFD end");
  EXPECT_TRUE(AXWalker::isSecure(Role::textField, subroleNamed("AXSecureField")));
  EXPECT_FALSE(AXWalker::isSecure(Role::textField, std::nullopt));
  EXPECT_TRUE(AXWalker::isSecure(Role::secureTextField, std::nullopt));
}

TEST(AXWalkerTest, WalksTheExampleArticle) {
  auto desktop = SimDesktop::load("tests/fixtures/scenes/article.scene.json");
  const auto window = AXWalker::pickWindow(desktop->application(desktop->frontmost()->pid));
  ASSERT_TRUE(window);
  const auto r = AXWalker::walk(*window);
  EXPECT_EQ(r.windowTitle, "Why Rivers Meander — The Field Notes");
  EXPECT_EQ(r.url, "https://fieldnotes.example.org/rivers/meander");
  EXPECT_FALSE(r.truncated);
  std::vector<std::string> texts;
  for (const auto& n : r.nodes) {
    if (n.text) texts.push_back(*n.text);
    EXPECT_NE(n.text, "hunter2");
  }
  ASSERT_GE(texts.size(), 6u);
  EXPECT_EQ(texts[0], "Back");
  EXPECT_EQ(texts[2], "https://fieldnotes.example.org/rivers/meander");
  EXPECT_EQ(byRole(r, Role::secureTextField)->secureSkipped, true);
  EXPECT_FALSE(byRole(r, Role::image)->text);
  EXPECT_FALSE(byRole(r, Role::heading)->text) << "the heading's words are its child's";
}

TEST(AXWalkerTest, AWindowHoldingMoreTextThanAReadCanUseIsCutWhereThatTextEndsAndSaysSo) {
  // Numbered lines, each ending in a line feed as JSON writes it.
  const auto lineOf = [](std::size_t i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Night %07zu: the keeper trimmed the wick.\\n", i);
    return std::string(buf);
  };
  const std::size_t lineBytes = lineOf(0).size() - 1;
  const std::size_t perParagraph = AXWalker::maxTextBytes * 2 / 5 / lineBytes;
  std::string paragraph;
  for (std::size_t i = 0; i < perParagraph; ++i) paragraph += lineOf(i);
  const std::string p = R"({"role": "AXStaticText", "value": ")" + paragraph + R"("})";
  const std::string last = R"({"role": "AXStaticText", "value": "The last words of the page."})";
  struct Case {
    int paragraphs;
    bool cut;
  };
  for (const Case c : {Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.paragraphs);
    std::string children = "[";
    for (int i = 0; i < c.paragraphs; ++i) children += p + ",";
    children += last + "]";
    auto desktop = windowWith(children);
    const auto r = walkWindow(*desktop);
    std::size_t bytes = 0;
    for (const auto& n : r.nodes) bytes += n.text ? n.text->size() : 0;
    EXPECT_LE(bytes, AXWalker::maxTextBytes);
    EXPECT_EQ(r.truncated, c.cut);
    if (!c.cut) {
      EXPECT_FALSE(r.truncatedReason);
      EXPECT_TRUE(r.nodes.back().text == "The last words of the page.") << r.nodes.size() << " nodes, " << bytes << " bytes";
      continue;
    }
    EXPECT_EQ(r.truncatedReason, "maxText");
    ASSERT_EQ(r.nodes.size(), 4u) << "the walk ends at the paragraph that passes the bound";
    const std::string& cut = *r.nodes[3].text;
    EXPECT_EQ(cut.back(), '\n') << "cut after a line";
    EXPECT_GT(bytes, AXWalker::maxTextBytes - 2 * lineBytes);
  }
}

// A viewer holding every page of a long document, scrolled to its thirtieth page: the first part's
// walk takes the texts from the page reaching the window's top on, as far as the part's bytes,
// and the next part's from the page after the last one read; the texts outside are never asked.
TEST(AXWalkerTest, APartOfALongDocumentsTextIsTakenFromTheViewOrFromAPageOn) {
  constexpr int kPages = 60;
  constexpr double kPageHeight = 400;
  const auto pageText = [](int k) { return "Page " + std::to_string(k) + " of the ledger, its text written out."; };
  std::string children = R"([{"role": "AXStaticText", "value": "Zoom 100%", "frame": [0, 0, 80, 20]})";
  for (int k = 0; k < kPages; ++k) {
    // The window shows from y 0; page 30 lies across its top.
    const double y = kPageHeight * (k - 30) + 100;
    children += R"(, {"ref": "page)" + std::to_string(k) + R"(", "role": "AXStaticText", "text": ")" + pageText(k) +
                R"(", "frame": [0, )" + std::to_string(y) + R"(, 600, 400]})";
  }
  children += "]";
  auto desktop = windowWith(children);
  const auto pagesWithText = [&](const WalkResult& r) {
    std::vector<int> pages;
    for (const auto& n : r.nodes) {
      for (int k = 0; k < kPages && n.text; ++k) {
        if (*n.text == pageText(k)) pages.push_back(k);
      }
    }
    return pages;
  };
  const std::size_t threePages = 3 * pageText(30).size();
  AXWalker::WalkOptions first;
  first.part = AXWalker::TextPart{threePages, std::nullopt};
  const auto r = AXWalker::walk(desktop->element("win"), first);
  EXPECT_EQ(pagesWithText(r), (std::vector<int>{29, 30, 31})) << "page 29's foot reaches below the window's top";
  EXPECT_EQ(r.truncatedReason, "part");
  EXPECT_EQ(r.nodes[1].text, "Zoom 100%") << "what the window shows below its top is the part's";

  AXWalker::WalkOptions next;
  next.part = AXWalker::TextPart{threePages, desktop->element("page31")};
  EXPECT_EQ(pagesWithText(AXWalker::walk(desktop->element("win"), next)), (std::vector<int>{32, 33, 34}));

  next.part = AXWalker::TextPart{threePages, desktop->element("page57")};
  const auto end = AXWalker::walk(desktop->element("win"), next);
  EXPECT_EQ(pagesWithText(end), (std::vector<int>{58, 59}));
  EXPECT_FALSE(end.truncated) << "the document's end";

  EXPECT_EQ(pagesWithText(AXWalker::walk(desktop->element("win"))).size(), std::size_t{kPages}) << "no part: every text";
}

// A viewer that places its pages as Poppler viewers do, each as though the view had not scrolled
// and its offset counted twice: scrolled deep, the page placed at the window's top is one about
// half as deep as the page shown. The document names its page in view, and the first part starts
// there, at the top, in the middle and at the end of the document; what lies outside the document
// (a tool bar's zoom, a status line) is still the part's by where it is placed. Where the document
// names no page of its own (none, or past its last), the places decide, as for any program.
TEST(AXWalkerTest, TheFirstPartStartsAtThePageTheDocumentNamesInView) {
  constexpr int kPages = 60;
  constexpr double kPageHeight = 400;
  const auto pageText = [](int k) { return "Leaf " + std::to_string(k) + " of the tide tables, set out in full."; };
  struct Case {
    const char* name;
    int shown;                // the page scrolled to the window's top (from 0), where the window shows from
    const char* pageInView;   // what the document answers
    bool placedTwice;         // pages placed as the Poppler viewers place them
    std::vector<int> pages;   // those the first part reads
    bool documentGoesOn;
  };
  const Case cases[] = {
      {"the top of the document", 0, "1", true, {0, 1, 2}, true},
      {"the middle", 30, "31", true, {30, 31, 32}, true},
      {"the end", 59, "60", true, {59}, false},
      {"the page before the last", 58, "59", true, {58, 59}, false},
      {"no page named", 30, "null", false, {30, 31, 32}, true},
      {"a page past the last", 30, "61", false, {30, 31, 32}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pages;
    const double scroll = c.shown * kPageHeight;
    for (int k = 0; k < kPages; ++k) {
      const double y = (c.placedTwice ? 2 * k * kPageHeight : k * kPageHeight) - scroll;
      pages += std::string(k ? ", " : "") + R"({"ref": "page)" + std::to_string(k) + R"(", "role": "AXStaticText", "text": ")" +
               pageText(k) + R"(", "frame": [0, )" + std::to_string(y) + R"(, 600, 400]})";
    }
    auto desktop = windowWith(R"([{"role": "AXStaticText", "value": "Zoom 100%", "frame": [0, 0, 80, 20]},
        {"role": "AXWebArea", "frame": [0, 40, 800, 540], "attributes": {"AXPageInView": )" +
                              std::string(c.pageInView) + R"(}, "children": [)" + pages + R"(]},
        {"role": "AXStaticText", "value": "Page 31 of 60", "frame": [0, 580, 800, 20]}])");
    AXWalker::WalkOptions first;
    first.part = AXWalker::TextPart{3 * pageText(30).size(), std::nullopt};
    const auto r = AXWalker::walk(desktop->element("win"), first);
    std::vector<int> read;
    std::vector<std::string> outside;
    for (const auto& n : r.nodes) {
      if (!n.text) continue;
      bool aPage = false;
      for (int k = 0; k < kPages; ++k) {
        if (*n.text == pageText(k)) {
          read.push_back(k);
          aPage = true;
        }
      }
      if (!aPage) outside.push_back(*n.text);
    }
    EXPECT_EQ(read, c.pages);
    EXPECT_EQ(r.truncated, c.documentGoesOn);
    ASSERT_FALSE(outside.empty());
    EXPECT_EQ(outside.front(), "Zoom 100%") << "the tool bar below the window's top is the part's";
    if (!c.documentGoesOn) {
      EXPECT_EQ(outside.back(), "Page 31 of 60") << "the status line after the document";
    }
  }
}
