// A PDF page a viewer gives as one text, put in reading order by where its lines stand: the order
// it reads in, that every line was placed, and that the viewer is asked in a few rounds of
// questions (each round a round trip to the viewer, where a question each was a round trip each).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/page_columns.h"
#include "core/base/timing.h"

namespace orvak {
namespace {

// A line of the page as the viewer gives it: its text, where it starts (x, and the row: 14
// points a row) and whether the viewer glued it to the line before without a line break.
struct Piece {
  std::string text;
  double x = 0;
  int row = 0;
  bool glued = false;
};

// A viewer's page: the pieces' text, each character 6 points wide and 12 high where its piece
// stands. Counts the questions asked one by one and the rounds asked together; `unplaced` is a
// piece the viewer tells no place for.
class PageElement final : public ax::ElementImpl {
 public:
  explicit PageElement(const std::vector<Piece>& pieces, std::optional<std::size_t> unplaced = std::nullopt) {
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      if (p > 0 && !pieces[p].glued) {
        text_ += '\n';
        places_.emplace_back();
      }
      for (std::size_t i = 0; i < pieces[p].text.size(); ++i) {
        text_ += pieces[p].text[i];
        if (unplaced == p) {
          places_.emplace_back();
        } else {
          places_.push_back(ax::Rect{pieces[p].x + 6.0 * static_cast<double>(i), 100.0 + 14 * pieces[p].row, 6, 12});
        }
      }
    }
    asked_.resize(places_.size());
  }
  const std::string& text() const { return text_; }
  // Whether a question covered a character of every line (a line break's own place counts not).
  bool everyLineAsked() const {
    bool line = false;
    for (std::size_t k = 0; k <= text_.size(); ++k) {
      if (k == text_.size() || text_[k] == '\n') {
        if (!line) return false;
        line = false;
      } else if (asked_[k]) {
        line = true;
      }
    }
    return true;
  }
  mutable int singles = 0;
  mutable int rounds = 0;

  bool sameElement(const ax::ElementImpl& other) const override { return &other == this; }
  std::size_t hash() const override { return reinterpret_cast<std::size_t>(this); }
  ax::Result<ax::Value> attribute(ax::Attribute) const override { return ax::Error::noValue; }
  ax::Result<std::vector<ax::Value>> attributes(std::span<const ax::Attribute>) const override {
    return ax::Error::noValue;
  }
  ax::Result<ax::Value> parameterizedAttribute(ax::Query name, const ax::Value& p) const override {
    ++singles;
    return placeOf(name, p);
  }
  std::vector<ax::Result<ax::Value>> parameterizedAttributes(ax::Query name,
                                                             std::span<const ax::Value> ps) const override {
    ++rounds;
    std::vector<ax::Result<ax::Value>> out;
    for (const ax::Value& p : ps) out.push_back(placeOf(name, p));
    return out;
  }
  ax::Error setAttribute(ax::Attribute, const ax::Value&) const override { return ax::Error::unsupported; }
  ax::Error performAction(ax::Action) const override { return ax::Error::unsupported; }
  ax::Error setMessagingTimeout(double) const override { return ax::Error::success; }
  ax::Result<ax::Element> elementAtPosition(double, double) const override { return ax::Error::noValue; }
  ax::Result<pid_t> pid() const override { return pid_t{1}; }

 private:
  // The union of the characters' places (a line break has none); none when one is unplaced.
  ax::Result<ax::Value> placeOf(ax::Query name, const ax::Value& p) const {
    const auto* r = p.as<ax::Range>();
    if (name != ax::query::boundsForRange || !r) return ax::Error::unsupported;
    std::optional<ax::Rect> box;
    for (auto k = r->location; k < r->location + r->length; ++k) {
      asked_.at(static_cast<std::size_t>(k)) = true;
      const auto& at = places_.at(static_cast<std::size_t>(k));
      if (!at) {
        if (text_[static_cast<std::size_t>(k)] == '\n') continue;
        return ax::Error::noValue;
      }
      if (!box) {
        box = at;
        continue;
      }
      const double right = std::max(box->x + box->width, at->x + at->width);
      const double bottom = std::max(box->y + box->height, at->y + at->height);
      box->x = std::min(box->x, at->x);
      box->y = std::min(box->y, at->y);
      box->width = right - box->x;
      box->height = bottom - box->y;
    }
    if (!box) return ax::Error::noValue;
    return ax::Value(*box);
  }

  std::string text_;
  std::vector<std::optional<ax::Rect>> places_;  // by character
  mutable std::vector<bool> asked_;  // by character: a question covered it
};

// Two columns of twelve rows, the viewer giving them a row of each in turn; `glue` glues the right
// column's first line to the left column's line before it, as Evince does at a sentence's end.
std::vector<Piece> sideBySide(bool glue = false) {
  std::vector<Piece> out;
  for (int row = 0; row < 6; ++row) {
    out.push_back({"left line " + std::string(1, static_cast<char>('a' + row)), 40, row});
    out.push_back({"right line " + std::string(1, static_cast<char>('a' + row)), 200, row, glue && row == 0});
  }
  if (glue) out[0].text = "left line a.";
  if (glue) out[1].text = "Right line a";
  return out;
}

std::string columnsRead(bool glue = false) {
  std::string left, right;
  for (int row = 0; row < 6; ++row) {
    left += (row ? "\n" : "") + std::string("left line ") + static_cast<char>('a' + row);
    right += "\n" + std::string(glue && row == 0 ? "Right line " : "right line ") + static_cast<char>('a' + row);
  }
  if (glue) left.insert(left.find('\n'), ".");
  return left + right;
}

std::vector<Piece> oneColumn() {
  std::vector<Piece> out;
  for (int row = 0; row < 12; ++row) {
    out.push_back({"a line of prose running across the whole width of the page " + std::to_string(row), 40, row});
  }
  return out;
}

struct ColumnsCase {
  const char* what;
  std::vector<Piece> pieces;
  std::optional<std::size_t> unplaced;
  std::optional<std::string> read;  // none: left as the viewer gave it
  int maxRounds;                      // a batching that needs fewer is as right
};

TEST(PageColumns, APagesLinesAreAskedTheirPlacesInAFewRoundsAndReadInColumnOrder) {
  const ColumnsCase cases[] = {
      {"two columns given a row of each in turn: the middle line, then every line", sideBySide(), std::nullopt,
       columnsRead(), 2},
      {"a line glued to the one beside it: the middle line, the seam's two sides, every line", sideBySide(true),
       std::nullopt, columnsRead(true), 3},
      {"one column: its middle line's width alone tells", oneColumn(), std::nullopt, std::nullopt, 1},
      {"a line the viewer does not place leaves the page as given", sideBySide(), 5, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto page = std::make_shared<PageElement>(c.pieces, c.unplaced);
    WalkResult walk;
    AXNode node;
    node.role = Role::staticText;
    node.text = page->text();
    node.frame = Frame{0, 0, 400, 800};
    walk.nodes.push_back(node);
    walk.elements.emplace_back(page);
    const auto ordered = PageColumns::inReadingOrder(walk, Clock::now() + 60'000'000'000ULL);
    const std::optional<std::string> read = ordered ? ordered->front().text : std::nullopt;
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(page->singles, 0) << "a place asked by itself";
    if (c.read) {
      EXPECT_TRUE(page->everyLineAsked()) << "a line read in order without its place";
    }
    EXPECT_GE(page->rounds, 1);
    EXPECT_LE(page->rounds, c.maxRounds);
  }
}

// A long document in two columns, scrolled deep into it: the questions a capture may ask run out
// long before the document's end, and the pages they reach are the one in view and those after it.
TEST(PageColumns, ADeepDocumentsPagesAreOrderedFromThePageInViewOn) {
  // Thirteen questions a page: 300 pages ask more than a capture may.
  constexpr int kPages = 300;
  constexpr int kInView = 250;
  WalkResult walk;
  walk.windowFrame = Frame{0, 0, 400, 800};
  std::vector<std::shared_ptr<PageElement>> pages;
  for (int k = 0; k < kPages; ++k) {
    pages.push_back(std::make_shared<PageElement>(sideBySide()));
    AXNode node;
    node.id = k;
    node.role = Role::staticText;
    node.text = pages.back()->text();
    node.frame = Frame{0, 800.0 * (k - kInView), 400, 800};
    walk.nodes.push_back(node);
    walk.elements.emplace_back(pages.back());
  }
  const auto order = PageColumns::byNearnessToView(walk.nodes, walk.windowFrame);
  ASSERT_EQ(order.size(), std::size_t{kPages});
  EXPECT_EQ(order[0], std::size_t{kInView});
  EXPECT_EQ(order[kPages - kInView - 1], std::size_t{kPages - 1}) << "down to the last page";
  EXPECT_EQ(order[kPages - kInView], std::size_t{kInView - 1}) << "then the nearest page above";
  EXPECT_EQ(order.back(), 0U);

  const auto ordered = PageColumns::inReadingOrder(walk, Clock::now() + 60'000'000'000ULL);
  ASSERT_TRUE(ordered);
  for (const int k : {kInView, kInView + 1, kPages - 1}) {
    EXPECT_EQ((*ordered)[std::size_t(k)].text, columnsRead()) << "page " << k;
  }
  EXPECT_EQ((*ordered)[0].text, pages[0]->text()) << "the first page, far above the view, is past the questions' limit";
}

}  // namespace
}  // namespace orvak
