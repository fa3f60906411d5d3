#include "core/base/json.h"
#include "core/page/ax_node.h"

#include <gtest/gtest.h>

namespace json = orvak::json;
using orvak::AXNode;
using orvak::Role;
using orvak::Subrole;

TEST(AXNodeTest, BareNodeEncodesOnlyTheFiveAlwaysKeys) {
  AXNode window;
  window.role = Role::window;
  window.childCount = 3;
  EXPECT_EQ(json::encode(window), R"({"childCount":3,"depth":0,"id":0,"role":"AXWindow","secureSkipped":false})");
}

TEST(AXNodeTest, FullNodeRoundTripsWithFrameInOrder) {
  const AXNode n{7, 2, 3, Role::textArea, Subrole::searchField, "hello", "value", " Title ", "Description",
                 orvak::Frame{10.5, 20, 300, 40.25}, std::vector<std::string>{"a", "b"}, "main", 1, false, 12};
  const json::Json j = n;
  EXPECT_EQ(j.at("frame"), json::Json::parse("[10.5,20.0,300.0,40.25]"));
  EXPECT_EQ(j.at("parent"), 2);
  EXPECT_EQ(j.size(), 15u);
  EXPECT_EQ(json::decode<AXNode>(json::encode(n)), n);
}

TEST(AXNodeTest, DecodingDefaultsAndStrictness) {
  const auto minimal = json::decode<AXNode>(R"({"id":4,"role":"AXGroup"})");
  AXNode expected;
  expected.id = 4;
  expected.role = Role::group;
  EXPECT_EQ(minimal, expected);
  EXPECT_FALSE(minimal.parent);
  EXPECT_FALSE(minimal.secureSkipped);

  const char* bad[] = {
      R"({"id":4})",                                        // no role
      R"({"role":"AXGroup"})",                              // no id
      R"({"id":"4","role":"AXGroup"})",                     // id as text
      R"({"id":4,"role":"AXGroup","depth":1.5})",           // depth not an integer
      R"({"id":4,"role":"AXGroup","secureSkipped":1})",     // boolean as number
      R"({"id":4294967297,"role":"AXGroup","caret":-1,"depth":1e400})",  // beyond a double
      R"({"id":4,"role":"AXGroup","domClasses":"a b"})",    // classes as one text
      R"({"id":4,"role":"AXGroup","caret":"12"})",          // caret as text
  };
  for (const char* text : bad) EXPECT_THROW(json::decode<AXNode>(text), json::DecodeError) << text;

  // A frame that is not four numbers is unknown; the node itself still reads.
  for (const char* text : {R"({"id":4,"role":"AXGroup","frame":[1,2,3]})", R"({"id":4,"role":"AXGroup","frame":[1,2,3,"4"]})",
                           R"({"id":4,"role":"AXGroup","frame":"0 0 1 1"})", R"({"id":4,"role":"AXGroup","frame":null})"}) {
    const auto node = json::decode<AXNode>(text);
    EXPECT_FALSE(node.frame) << text;
    EXPECT_EQ(node.id, 4) << text;
  }
}

// Roles are stored by name: every known name is written back as it was read, and a name the
// vocabulary does not hold still reads (as an unknown role, written "?") rather than failing the dump.
TEST(AXNodeTest, RolesAreReadAndWrittenByTheirStoredNames) {
  struct Case {
    const char* json;
    Role role;
    std::optional<Subrole> subrole;
    const char* written;
  };
  const Case cases[] = {
      {R"({"id":1,"role":"AXStaticText"})", Role::staticText, std::nullopt,
       R"({"childCount":0,"depth":0,"id":1,"role":"AXStaticText","secureSkipped":false})"},
      {R"({"id":1,"role":"AXGroup","subrole":"AXApplicationAlertDialog"})", Role::group, Subrole::applicationAlertDialog,
       R"({"childCount":0,"depth":0,"id":1,"role":"AXGroup","secureSkipped":false,"subrole":"AXApplicationAlertDialog"})"},
      {R"({"id":1,"role":"?"})", Role::unknown, std::nullopt,
       R"({"childCount":0,"depth":0,"id":1,"role":"?","secureSkipped":false})"},
      {R"({"id":1,"role":"AXPopover","subrole":"AXFullScreenButton"})", Role::unknown, Subrole::unknown,
       R"({"childCount":0,"depth":0,"id":1,"role":"?","secureSkipped":false,"subrole":"?"})"},
  };
  for (const Case& c : cases) {
    const auto node = json::decode<AXNode>(c.json);
    EXPECT_EQ(node.role, c.role) << c.json;
    EXPECT_EQ(node.subrole, c.subrole) << c.json;
    EXPECT_EQ(json::encode(node), c.written) << c.json;
  }
  EXPECT_THROW(json::decode<AXNode>(R"({"id":1,"role":7})"), json::DecodeError) << "a role is text";
}

// What a walk takes for the part of a page on screen, and what the capture weighs a dialog by:
// frames that do not meet share nothing, and a shared edge is no area.
TEST(AXNodeTest, TwoFramesShareTheirOverlapAndNoAreaWhereTheyDoNotMeet) {
  using orvak::Frame;
  struct Case {
    const char* what;
    Frame a, b, shared;
  };
  const Case cases[] = {
      {"overlapping corners", {0, 0, 100, 50}, {60, 20, 100, 100}, {60, 20, 40, 30}},
      {"one inside the other", {10, 15, 20, 30}, {0, 0, 100, 100}, {10, 15, 20, 30}},
      {"a band across a column", {0, 40, 300, 20}, {100, 0, 50, 400}, {100, 40, 50, 20}},
      {"off the screen's top left", {-50, -20, 80, 60}, {0, 0, 1280, 800}, {0, 0, 30, 40}},
      {"side by side, sharing an edge", {0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 10}},
      {"one above the other, apart", {0, 0, 10, 10}, {0, 30, 10, 5}, {0, 30, 10, 0}},
      {"apart both ways", {0, 0, 10, 10}, {20, 30, 5, 5}, {20, 30, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orvak::intersection(c.a, c.b), c.shared) << c.what;
    EXPECT_EQ(orvak::intersection(c.b, c.a), c.shared) << c.what << ", the other way round";
  }
}
