// The view a read's text shows in: the band is kept inside it.
#include "core/page/document_view.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orvak {
namespace {

// A walk's nodes from (role, parent) pairs, in walk order; node 0 is the window.
std::vector<AXNode> tree(const std::vector<std::pair<Role, std::optional<std::int64_t>>>& shape) {
  std::vector<AXNode> nodes;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    AXNode n;
    n.id = static_cast<std::int64_t>(i);
    n.role = shape[i].first;
    n.parent = shape[i].second;
    n.depth = n.parent ? nodes[static_cast<std::size_t>(*n.parent)].depth + 1 : 0;
    nodes.push_back(n);
  }
  return nodes;
}

std::vector<TextSpan> spansIn(const std::vector<int>& nodes) {
  std::vector<TextSpan> spans;
  int at = 0;
  for (int node : nodes) {
    spans.push_back({node, at, at + 10});
    at += 11;
  }
  return spans;
}

TEST(DocumentView, TheInnermostViewHoldingEveryTextRead) {
  // 0 window, 1 tool bar, 2 its button, 3 the browser's pane (a scrolled view around the page),
  // 4 the page, 5 and 6 its paragraphs, 7 a frame's page inside it, 8 its paragraph,
  // 9 a text field on the page, 10 a second pane beside the first, 11 its text.
  const auto nodes = tree({{Role::window, std::nullopt},
                           {Role::toolbar, 0},
                           {Role::button, 1},
                           {Role::scrollArea, 0},
                           {Role::webArea, 3},
                           {Role::staticText, 4},
                           {Role::staticText, 4},
                           {Role::webArea, 4},
                           {Role::staticText, 7},
                           {Role::textArea, 4},
                           {Role::scrollArea, 0},
                           {Role::staticText, 10}});
  struct Case {
    const char* what;
    std::vector<int> spans;
    std::optional<std::int64_t> view;
  };
  const Case cases[] = {
      {"the page's paragraphs", {5, 6}, 4},
      {"a paragraph of the page and one of a frame on it", {5, 8}, 4},
      {"a frame's text alone", {8}, 7},
      {"a text field's text alone: it scrolls its own text", {9}, 9},
      {"the page and a text field on it", {6, 9}, 4},
      {"texts of two panes side by side: no view holds both", {5, 11}, std::nullopt},
      {"a text in no view", {2}, std::nullopt},
      {"nothing read", {}, std::nullopt},
      {"a span naming no node of the walk", {5, 40}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DocumentView::holding(spansIn(c.spans), nodes), c.view) << c.what;
}

TEST(DocumentView, AParentThatLoopsBackEndsTheClimb) {
  // A node naming itself or a later node as its parent would lead the climb round for ever.
  auto nodes = tree({{Role::window, std::nullopt}, {Role::webArea, 0}, {Role::staticText, 1}});
  nodes[1].parent = 2;
  EXPECT_EQ(DocumentView::holding(spansIn({2}), nodes), 1);
  nodes[2].parent = 2;
  EXPECT_EQ(DocumentView::holding(spansIn({2}), nodes), std::nullopt);
}

}  // namespace
}  // namespace orvak
