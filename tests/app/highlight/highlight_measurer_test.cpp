#include "app/highlight/highlight_measurer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/sim/text_layout.h"
#include "tests/support/rect_print.h"

namespace orvak {
namespace {

using BoundsFn = std::function<std::optional<ax::Rect>(std::int64_t location, std::int64_t length)>;

// An element that answers only bounds queries, from a function, and counts
// them.
class BoundsElement final : public ax::ElementImpl {
 public:
  explicit BoundsElement(BoundsFn fn, std::optional<ax::Rect> frame = std::nullopt)
      : fn_(std::move(fn)), frame_(frame) {}
  mutable int calls = 0;
  bool sameElement(const ax::ElementImpl& other) const override { return &other == this; }
  std::size_t hash() const override { return reinterpret_cast<std::size_t>(this); }
  ax::Result<ax::Value> attribute(ax::Attribute name) const override {
    if (frame_ && name == ax::attr::position) return ax::Value(ax::Point{frame_->x, frame_->y});
    if (frame_ && name == ax::attr::size) return ax::Value(ax::Size{frame_->width, frame_->height});
    return ax::Error::noValue;
  }
  ax::Result<std::vector<ax::Value>> attributes(std::span<const ax::Attribute>) const override {
    return ax::Error::noValue;
  }
  ax::Result<ax::Value> parameterizedAttribute(ax::Query name, const ax::Value& p) const override {
    ++calls;
    const auto* range = p.as<ax::Range>();
    if (name != ax::query::boundsForRange || !range) return ax::Error::noValue;
    if (auto r = fn_(range->location, range->length)) return ax::Value(*r);
    return ax::Error::noValue;
  }
  ax::Error setAttribute(ax::Attribute, const ax::Value&) const override { return ax::Error::noValue; }
  ax::Error performAction(ax::Action) const override { return ax::Error::noValue; }
  ax::Error setMessagingTimeout(double) const override { return ax::Error::success; }
  ax::Result<ax::Element> elementAtPosition(double, double) const override { return ax::Error::noValue; }
  ax::Result<pid_t> pid() const override { return pid_t{1}; }

 private:
  BoundsFn fn_;
  std::optional<ax::Rect> frame_;
};

std::u16string u16(const std::string& s) {
  const auto u = text::toUtf16(s);
  return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::shared_ptr<const text::GraphemeText> chars(const std::string& s) {
  return std::make_shared<const text::GraphemeText>(s);
}

// A fixed-pitch layout (8 × 18 per unit) of `text` in a frame `width` wide.
BoundsFn laidOut(const std::string& text, double width) {
  auto layout = std::make_shared<sim::TextLayout>(u16(text), ax::Rect{100, 200, width, 400}, sim::LayoutMetrics{});
  return [layout](std::int64_t loc, std::int64_t len) { return layout->boundsForRange({loc, len}); };
}

struct Measured {
  std::vector<ax::Rect> rects;
  int calls = 0;
};

// Measures cleaned-text range [from, to) of one element whose raw and cleaned
// text are `text`.
Measured measureOne(const std::string& text, BoundsFn fn, int from, int to, bool pdf = false,
                    std::optional<std::string> spoken = std::nullopt) {
  auto impl = std::make_shared<BoundsElement>(std::move(fn));
  const int count = text::graphemeCount(spoken ? *spoken : text);
  HighlightMeasurer m({ax::Element(impl)}, {text}, {{0, 0, count}}, pdf);
  m.setSpokenText(chars(spoken ? *spoken : text));
  return {m.measure({from, to}), impl->calls};
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string("w") + std::to_string(i % 10);
  return s;
}

TEST(HighlightMeasurerTest, GeneralPathCases) {
  const std::string oneLine = "No river runs straight for long.";
  const std::string wrapped =
      "No river runs straight for long. A small bend, "
      "once started, feeds itself.";
  struct Case {
    std::string name;
    std::string text;
    BoundsFn fn;
    int from, to;
    std::vector<ax::Rect> rects;
    int calls;
  };
  std::vector<ax::Rect> fifteenLines;  // 120 words of "wN " at 8 a line
  for (int i = 0; i < 15; ++i) fifteenLines.push_back({100, 200 + 18.0 * i, 184, 18});
  const std::vector<Case> cases = {
      // Whole range and its first character: same height, one line.
      {"one line", oneLine, laidOut(oneLine, 800), 0, 32, {{100, 200, 256, 18}}, 2},
      // 200 points hold 25 units: four lines, each the union of its words
      // (spaces at line ends left out).
      {"four lines from words",
       wrapped,
       laidOut(wrapped, 200),
       0,
       74,
       {{100, 200, 176, 18}, {100, 218, 184, 18}, {100, 236, 152, 18}, {100, 254, 56, 18}},
       2 + 13},
      // 121 words on several lines: their one bounding rectangle, no word
      // queries.
      {"over 120 words",
       words(121),
       laidOut(words(121), 200),
       0,
       text::graphemeCount(words(121)),
       {{100, 200, 192, 18 * 16}},
       2},
      {"120 words are still measured by word", words(120), laidOut(words(120), 200), 0, text::graphemeCount(words(120)),
       fifteenLines, 2 + 120},
      {"one line of many words", words(120), laidOut(words(120), 200), 0, 2, {{100, 200, 16, 18}}, 2},
      // Rectangles one point thin vanish.
      {"thin rectangle dropped",
       oneLine,
       [](auto, auto) {
         return ax::Rect{10, 10, 40, 1};
       },
       0,
       5,
       {},
       2},
      {"narrow rectangle dropped",
       oneLine,
       [](auto, auto) {
         return ax::Rect{10, 10, 1, 20};
       },
       0,
       5,
       {},
       2},
      {"no bounds at all", oneLine, [](auto, auto) { return std::optional<ax::Rect>(); }, 0, 5, {}, 1},
  };
  for (const auto& c : cases) {
    const auto got = measureOne(c.text, c.fn, c.from, c.to);
    EXPECT_EQ(got.rects, c.rects) << c.name;
    EXPECT_EQ(got.calls, c.calls) << c.name;
  }
}

TEST(HighlightMeasurerTest, SpanLocationInTheElementsText) {
  const std::string raw = "Menu  Home\nNo river runs straight for long.";
  auto fn = laidOut(raw, 800);
  // The cleaned text kept only the sentence; its characters are found after the
  // menu.
  auto impl = std::make_shared<BoundsElement>(fn);
  const std::string cleaned = "No river runs straight for long.";
  HighlightMeasurer found({ax::Element(impl)}, {raw}, {{0, 0, 32}}, false);
  found.setSpokenText(chars(cleaned));
  EXPECT_EQ(found.measure({0, 2}), (std::vector<ax::Rect>{{100, 218, 16, 18}})) << "\"No\" on the second line";

  // Without the cleaned text the span is taken to start at the element's first
  // character.
  HighlightMeasurer blind({ax::Element(impl)}, {raw}, {{0, 0, 32}}, false);
  EXPECT_EQ(blind.measure({0, 2}), (std::vector<ax::Rect>{{100, 200, 16, 18}}));

  // A span whose first characters are not in the element any more gives
  // nothing.
  HighlightMeasurer gone({ax::Element(impl)}, {raw}, {{0, 0, 32}}, false);
  gone.setSpokenText(chars("Edited away since the capture ran."));
  EXPECT_TRUE(gone.measure({0, 5}).empty());

  // A span pointing at no element, or at one without text, is skipped.
  HighlightMeasurer dangling({ax::Element(impl)}, {std::nullopt}, {{0, 0, 32}, {3, 0, 32}}, false);
  EXPECT_TRUE(dangling.measure({0, 5}).empty());
}

// A document viewer gives a PDF page as one text with a line break wherever the page breaks a line;
// the cleaner joined those lines into the sentence that is spoken. The measurer finds that sentence
// in the page's text only when it joins the lines the same way.
TEST(HighlightMeasurerTest, ADocumentViewersPageIsFoundWithItsLinesJoined) {
  const std::string raw = "Chapter One\nThe ferry runs twice a day\nwhile the river is high.";
  const std::string spoken = "The ferry runs twice a day while the river is high.";
  auto impl = std::make_shared<BoundsElement>(laidOut(raw, 800));
  const int count = text::graphemeCount(spoken);
  HighlightMeasurer viewer({ax::Element(impl)}, {raw}, {{0, 0, count}}, false, true);
  viewer.setSpokenText(chars(spoken));
  // "The ferry" on the page's second line, "while" on its third.
  EXPECT_EQ(viewer.measure({0, 9}), (std::vector<ax::Rect>{{100, 218, 72, 18}}));
  EXPECT_EQ(viewer.measure({27, 32}), (std::vector<ax::Rect>{{100, 236, 40, 18}}));

  HighlightMeasurer asPlainText({ax::Element(impl)}, {raw}, {{0, 0, count}}, false, false);
  asPlainText.setSpokenText(chars(spoken));
  EXPECT_TRUE(asPlainText.measure({0, 9}).empty()) << "the line break inside the sentence hides it";
}

TEST(HighlightMeasurerTest, MergeLinesJoinsNeighboursOnOneLineOnly) {
  using R = std::vector<ax::Rect>;
  EXPECT_EQ(HighlightMeasurer::mergeLines({{0, 0, 20, 18}, {100, 0, 20, 18}}), (R{{0, 0, 120, 18}})) << "gap of 80";
  EXPECT_EQ(HighlightMeasurer::mergeLines({{0, 0, 20, 18}, {101, 0, 20, 18}}), (R{{0, 0, 20, 18}, {101, 0, 20, 18}}))
      << "gap of 81";
  EXPECT_EQ(HighlightMeasurer::mergeLines({{0, 0, 20, 18}, {10, 18, 20, 18}, {40, 2, 20, 18}}),
            (R{{0, 0, 60, 20}, {10, 18, 20, 18}}))
      << "a later piece of an earlier line joins that line";
}

// A block-measured page: every character of a block answers the block's box top
// and height, lines showing only as left edges jumping back.
struct BlockPage {
  std::string text;
  double y = 300, h = 36;
  std::function<double(std::int64_t)> width = [](std::int64_t) { return 6.0; };
  int columns = 10;
  BoundsFn fn() const {
    return [*this](std::int64_t loc, std::int64_t len) -> std::optional<ax::Rect> {
      if (len != 1 || loc < 0 || loc >= static_cast<std::int64_t>(text.size())) return std::nullopt;
      const auto col = loc % columns;
      return ax::Rect{50 + 6.0 * static_cast<double>(col), y, width(loc), h};
    };
  }
};

TEST(HighlightMeasurerTest, BlockPathRebuildsLinesFromCharacters) {
  BlockPage page{std::string(30, 'x')};  // three lines of ten
  auto got = measureOne(page.text, page.fn(), 0, 30, true);
  EXPECT_EQ(got.rects, (std::vector<ax::Rect>{{50, 300, 60, 12}, {50, 312, 60, 12}, {50, 324, 60, 12}}));

  // The block is measured once; a second range inside it costs no more
  // requests.
  auto impl = std::make_shared<BoundsElement>(page.fn());
  HighlightMeasurer m({ax::Element(impl)}, {page.text}, {{0, 0, 30}}, true);
  m.setSpokenText(chars(page.text));
  EXPECT_EQ(m.measure({12, 15}), (std::vector<ax::Rect>{{62, 312, 18, 12}}));
  const int calls = impl->calls;
  EXPECT_EQ(m.measure({21, 23}), (std::vector<ax::Rect>{{56, 324, 12, 12}}));
  EXPECT_EQ(impl->calls, calls);

  // A character far wider than the rest starts no line and widens nothing.
  BlockPage wide{std::string(20, 'x')};
  wide.width = [](std::int64_t at) { return at == 15 ? 40.0 : 6.0; };
  EXPECT_EQ(measureOne(wide.text, wide.fn(), 10, 20, true).rects, (std::vector<ax::Rect>{{50, 318, 60, 18}}));
}

TEST(HighlightMeasurerTest, BlockPathProbesAreBounded) {
  BlockPage huge{std::string(30000, 'x')};
  huge.columns = 30000;  // one endless line
  auto impl = std::make_shared<BoundsElement>(huge.fn());
  HighlightMeasurer m({ax::Element(impl)}, {huge.text}, {{0, 0, 30000}}, true);
  m.setSpokenText(chars(huge.text));
  const auto block = m.pdfBlock(ax::Element(impl), 0, 20000, u16(huge.text));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->start, 20000 - HighlightMeasurer::kBackProbes);
  EXPECT_EQ(impl->calls, HighlightMeasurer::kBlockProbes);
  // The scan stopped at its limit before reaching the anchor's end; the block
  // still covers it.
  EXPECT_EQ(block->end, 20001);
}

// A text view like KDE's editor component, showing four lines. Asked for a character alone (a
// range of no length), it answers the top of the character's line with no height, 40 points right
// of where it draws it (the width of its line numbers' margin), and
// a character off screen just above and left of the view; the last character of a line, measured
// against the first of the next, has no rectangle.
BoundsFn characterTops(const std::string& text, const ax::Rect& view) {
  auto drawn = std::make_shared<sim::TextLayout>(u16(text), ax::Rect{view.x, view.y, view.width, 400},
                                                 sim::LayoutMetrics{});
  const auto size = static_cast<std::int64_t>(u16(text).size());
  return [drawn, view, size](std::int64_t loc, std::int64_t len) -> std::optional<ax::Rect> {
    if (len != 0) return ax::Rect{view.x - 1, view.y - 1, 3, 3};  // a range: useless, never asked
    const auto cell = drawn->boundsForRange({loc, 1});
    if (!cell || cell->y >= view.y + view.height) return ax::Rect{view.x - 1, view.y - 1, 0, 0};
    if (loc + 1 >= size || drawn->lineForIndex(loc + 1) != drawn->lineForIndex(loc)) return std::nullopt;
    return ax::Rect{cell->x + 40, cell->y, cell->width, 0};
  };
}

// The two ways of measuring a view that answers characters, not ranges, against where the view
// draws the text: the same bands for a sentence over two lines, one from a line's middle and a word,
// and none for a sentence below the view.
struct CharacterView {
  std::string text =
      "No river runs straight for long. A small bend, once started, feeds itself.\n\n"
      "It grows on the outside of every curve.\n\nThe last line lies below the view.";
  ax::Rect view{100, 200, 200, 72};  // four lines of 18
  int count = text::graphemeCount(text);
};

// Where the view draws the text: the same layout, answering ranges right.
std::vector<ax::Rect> drawnBands(const CharacterView& v, int from, int to) {
  auto impl = std::make_shared<BoundsElement>(laidOut(v.text, v.view.width));
  HighlightMeasurer m({ax::Element(impl)}, {v.text}, {{0, 0, v.count}}, false);
  m.setSpokenText(chars(v.text));
  return m.measure({from, to});
}

void expectBandsWhereTheViewDrawsThem(const CharacterView& v,
                                      const std::function<std::vector<ax::Rect>(int, int)>& measured) {
  const auto drawn = [&](int from, int to) { return drawnBands(v, from, to); };
  struct Case {
    const char* what;
    int from, to;
  };
  for (const Case& c : std::vector<Case>{{"a sentence over two lines", 0, 32},
                                         {"a sentence from the middle of a line", 33, 74},
                                         {"a word", 3, 8}}) {
    SCOPED_TRACE(c.what);
    const auto want = drawn(c.from, c.to);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(measured(c.from, c.to), want);
  }
  const int last = static_cast<int>(v.text.find("The last line"));
  EXPECT_TRUE(measured(last, v.count).empty()) << "a sentence below the view has no band";
}

TEST(HighlightMeasurerTest, CharacterTopPathPlacesEachLineWhereTheViewDrawsIt) {
  const CharacterView v;
  expectBandsWhereTheViewDrawsThem(v, [&](int from, int to) {
    auto impl = std::make_shared<BoundsElement>(characterTops(v.text, v.view), v.view);
    HighlightMeasurer m({ax::Element(impl)}, {v.text}, {{0, 0, v.count}}, false);
    m.setMeasuresByCharacterTops(true);
    m.setSpokenText(chars(v.text));
    return m.measure({from, to});
  });
}

// A text view like GTK 4.8's: it measures a character alone (a range of no length) where it draws
// it, lines below the view included (where the view does not show them), and refuses any range.
BoundsFn charactersOnly(const std::string& text, const ax::Rect& view) {
  auto drawn = std::make_shared<sim::TextLayout>(u16(text), ax::Rect{view.x, view.y, view.width, 400},
                                                 sim::LayoutMetrics{});
  return [drawn](std::int64_t loc, std::int64_t len) -> std::optional<ax::Rect> {
    if (len != 0) return std::nullopt;
    return drawn->boundsForRange({loc, 1});
  };
}

TEST(HighlightMeasurerTest, CharacterPathMeasuresWhatTheViewShowsWordByWord) {
  const CharacterView v;
  const std::string& text = v.text;
  const ax::Rect& view = v.view;
  const int count = v.count;
  const auto measured = [&](int from, int to) {
    auto impl = std::make_shared<BoundsElement>(charactersOnly(text, view), view);
    HighlightMeasurer m({ax::Element(impl)}, {text}, {{0, 0, count}}, false);
    m.setMeasuresByCharacters(true);
    m.setSpokenText(chars(text));
    return m.measure({from, to});
  };
  expectBandsWhereTheViewDrawsThem(v, measured);
  // A stretch running out of the view: only its lines the view shows.
  auto want = drawnBands(v, 33, count);
  std::erase_if(want, [&](const ax::Rect& r) { return r.y + r.height / 2 > view.y + view.height; });
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(measured(33, count), want);
}

}  // namespace
}  // namespace orvak
