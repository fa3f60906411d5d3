#include "app/highlight/highlighter.h"

#include <gtest/gtest.h>

#include "app/highlight/saved_ranges.h"
#include "core/library/notes_store.h"
#include "tests/app/capture/capture_test_support.h"
#include "tests/support/log_tail.h"
#include "tests/support/rect_print.h"
#include "tests/support/temp_home.h"
#include "tests/support/workspace_over.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

using test::Json;

struct Shown {
  std::vector<ax::Rect> bands;
  std::optional<ax::Rect> word;
  std::optional<ax::Rect> focus;
  std::vector<ax::Rect> saved;
};

class RecordingOverlay final : public HighlightOverlay {
 public:
  std::vector<Shown> shown;
  bool closed = false;
  void show(const std::vector<ax::Rect>& bands, const std::optional<ax::Rect>& word,
            const std::optional<ax::Rect>& focusArea, const std::vector<ax::Rect>& saved) override {
    shown.push_back({bands, word, focusArea, saved});
  }
  void close() override { closed = true; }
};

const std::string kText =
    "No river runs straight for long. A small bend, once "
    "started, feeds itself.";

// One paragraph of 74 characters on one line at `top`, in a window at the top
// of the screen.
Json scene(double top) {
  Json p = {{"ref", "p"}, {"role", "AXStaticText"}, {"value", kText}, {"frame", {100, top, 800, 18}}};
  Json other = {{"ref", "other"}, {"pid", 200}, {"name", "Other"}};
  Json s = test::sceneWith(Json::object(), {test::webArea(Json::array({p}))});
  s["applications"].push_back(other);
  return s;
}

// The simulated desktop, with its windows' coordinates counted from `origin` as a Wayland
// window's are from its own corner (none: the compositor does not tell where that is).
class PlacedWorkspace final : public test::WorkspaceOver {
 public:
  PlacedWorkspace(std::shared_ptr<platform::Workspace> inner, std::optional<ax::Point> origin)
      : WorkspaceOver(std::move(inner)), origin_(origin) {}
  std::optional<ax::Point> accessibilityOrigin(pid_t, const std::optional<std::string>&) override {
    ++asked;
    return origin_;
  }
  int asked = 0;

 private:
  std::optional<ax::Point> origin_;
};

struct Harness : test::CaptureHarness {
  std::shared_ptr<RecordingOverlay> overlay = std::make_shared<RecordingOverlay>();
  std::optional<text::GraphemeRange> sentence{text::GraphemeRange{0, 32}};
  std::optional<text::GraphemeRange> word;
  Capture capture;
  std::shared_ptr<Highlighter> h;

  std::shared_ptr<PlacedWorkspace> workspace;

  explicit Harness(double top = 300, bool words = false, std::optional<ax::Point> origin = ax::Point{})
      : Harness(scene(top), words, origin) {}
  Harness(const Json& scene, bool words, std::optional<ax::Point> origin) : CaptureHarness(scene) {
    capture = page();
    workspace = std::make_shared<PlacedWorkspace>(std::make_shared<sim::SimWorkspace>(desktop), origin);
    h = Highlighter::make(
        capture, [this] { return sentence; }, workspace, [this](bool) { return overlay; });
    if (words) h->wordNow = [this] { return word; };
    h->spokenText = std::make_shared<const text::GraphemeText>(capture.clean.text);
    h->start();
  }
  const Shown& last() const { return overlay->shown.back(); }
};

TEST(HighlighterTest, PollingMeasuresOnChangeForceAndRefreshOnly) {
  Harness t;
  ASSERT_EQ(t.capture.clean.text, kText);
  t.vt.advance(0.12);
  ASSERT_EQ(t.overlay->shown.size(), 1u);
  EXPECT_EQ(t.last().bands, (std::vector<ax::Rect>{{100, 300, 256, 18}}));
  EXPECT_EQ(t.h->why().changed, 1);

  t.vt.advance(0.36);  // three more polls, the same sentence, under 0.5 s since the pass
  EXPECT_EQ(t.h->stats().updates, 1);
  t.vt.advance(0.24);  // 0.6 s since: a refresh
  EXPECT_EQ(t.h->why().stale, 1);

  t.h->tick(true);
  t.h->tick(true);  // the first pass is still in flight: at most one at a time
  t.vt.drain();
  EXPECT_EQ(t.h->why().force, 1);

  t.sentence = text::GraphemeRange{33, 74};
  t.vt.advance(0.12);
  EXPECT_EQ(t.h->why().changed, 2);
  EXPECT_EQ(t.last().bands, (std::vector<ax::Rect>{{364, 300, 328, 18}}));
  EXPECT_EQ(t.h->stats().updates, 4);
}

TEST(HighlighterTest, AnotherProgramInFrontHidesEverythingAndComingBackMeasuresAgain) {
  Harness t;
  t.vt.advance(0.12);
  t.desktop->setFrontmost(200);
  t.vt.advance(0.12);
  EXPECT_TRUE(t.last().bands.empty());
  EXPECT_FALSE(t.last().word);
  t.desktop->setFrontmost(100);
  t.vt.advance(0.12);
  EXPECT_EQ(t.h->why().changed, 2) << "the last range was forgotten";
  EXPECT_EQ(t.last().bands.size(), 1u);

  t.sentence.reset();  // before playback and after it ended: nothing shown
  t.vt.advance(0.12);
  EXPECT_TRUE(t.last().bands.empty());
}

// Where the window server names the window in front, the band stays while that window does: another
// window of the same program coming to the front hides it too.
TEST(HighlighterTest, AnotherWindowOfTheSameProgramInFrontHidesEverything) {
  Json s = scene(300);
  s["activeWindow"] = "win";
  s["applications"][0]["windows"].push_back({{"ref", "win2"}, {"title", "Notes"}, {"frame", {400, 300, 500, 400}}});
  test::CaptureHarness h(s);
  const Capture capture = h.page();
  ASSERT_TRUE(capture.serverWindow);
  auto overlay = std::make_shared<RecordingOverlay>();
  auto highlighter = Highlighter::make(
      capture, [] { return std::optional(text::GraphemeRange{0, 32}); }, std::make_shared<sim::SimWorkspace>(h.desktop),
      [overlay](bool) { return overlay; });
  highlighter->start();
  h.vt.advance(0.12);
  ASSERT_EQ(overlay->shown.back().bands.size(), 1u);
  h.desktop->apply(Json::array({{{"activeWindow", "win2"}}}));
  h.vt.advance(0.12);
  EXPECT_TRUE(overlay->shown.back().bands.empty());
  h.desktop->apply(Json::array({{{"activeWindow", "win"}}}));
  h.vt.advance(0.12);
  EXPECT_EQ(overlay->shown.back().bands.size(), 1u);
  highlighter->stop();
}

TEST(HighlighterTest, WordMarksInsideTheirSentenceOnly) {
  Harness t(300, true);
  t.word = text::GraphemeRange{3, 8};  // "river"
  t.vt.advance(0.03);
  ASSERT_TRUE(t.last().word);
  EXPECT_EQ(*t.last().word, (ax::Rect{124, 300, 40, 18}));
  EXPECT_EQ(t.h->stats().words, 1);

  t.word = text::GraphemeRange{30, 36};  // reaches past the sentence's end: no word
  t.vt.advance(0.03);
  EXPECT_FALSE(t.last().word);
  EXPECT_EQ(t.h->stats().words, 1);
  EXPECT_EQ(t.h->stats().wordMisses, 0);
}

TEST(HighlighterTest, SummaryOnlyAfterAPass) {
  {
    Harness idle;
    EXPECT_EQ(idle.h->summary(), "");
    idle.h->stop();
    EXPECT_TRUE(idle.overlay->closed);
  }
  Harness t;
  t.h->saved = {{0, 2}};
  t.vt.advance(0.12);
  t.h->stop();
  EXPECT_EQ(t.h->summary(),
            "highlight: 1 updates, 1 rects, 0 auto-scrolls, "
            "worst 0 ms (new sentence 1, forced 0, refresh 0)"
            " \u00B7 earlier highlights 1 (1 line rects)");
  const auto shown = t.overlay->shown.size();
  t.vt.advance(1);
  EXPECT_EQ(t.overlay->shown.size(), shown) << "the timer stopped";
}

TEST(HighlighterTest, FocusModeDimsTheCapturedWindow) {
  Harness t;
  t.h->focus = true;
  t.vt.advance(0.12);
  EXPECT_EQ(t.last().focus, (ax::Rect{0, 0, 1000, 800}));
}

TEST(HighlighterTest, AutoScrollAtTheWindowsTopEdge) {
  // The band's top 59 points below the window's top is outside the comfortable
  // zone; 60 is not.
  {
    Harness near(59);
    near.vt.advance(0.12);
    EXPECT_EQ(near.h->stats().scrolls, 1);
    near.vt.advance(0.2);  // the re-poll 0.08 s after the scroll finds the band still there
    EXPECT_EQ(near.h->why().force, 1);
    EXPECT_EQ(near.h->stats().scrolls, 1) << "not again within 0.4 s";
    near.vt.advance(0.3);
    near.h->tick(true);
    near.vt.drain();
    EXPECT_EQ(near.h->stats().scrolls, 2);

    near.h->pauseFollowing(6);
    near.vt.advance(0.5);
    near.h->tick(true);
    near.vt.drain();
    EXPECT_EQ(near.h->stats().scrolls, 2) << "the user scrolled: not within the pause";
  }

  Harness comfortable(60);
  comfortable.vt.advance(0.12);
  EXPECT_EQ(comfortable.h->stats().scrolls, 0);
}

TEST(HighlighterTest, FollowingPutsTheSentenceAQuarterDownTheWindowClearOfThePill) {
  // The pill stands over the window's last lines; the sentence's line starts under it.
  const ax::Rect pill{200, 730, 300, 46};
  const auto clearOfPill = [&](const std::vector<ax::Rect>& bands) {
    return std::none_of(bands.begin(), bands.end(), [&](const ax::Rect& b) {
      return b.x < pill.x + pill.width && pill.x < b.x + b.width && b.y < pill.y + pill.height &&
             pill.y < b.y + b.height;
    });
  };
  {
    Harness t(740);
    t.h->coveredArea = [&] { return std::optional(pill); };
    t.vt.advance(0.12);
    ASSERT_EQ(t.overlay->shown.size(), 1u);
    EXPECT_EQ(t.last().bands, (std::vector<ax::Rect>{{100, 740, 100, 18}})) << "only the part left of the pill";
    t.vt.advance(0.2);  // the scroll, and the re-poll after it
    EXPECT_EQ(t.h->stats().scrolls, 1);
    EXPECT_EQ(t.desktop->performedActions(), (std::vector<std::string>{"p AXScrollToPoint"}));
    EXPECT_EQ(t.desktop->scrollOffset("win"), 540);
    EXPECT_EQ(t.last().bands, (std::vector<ax::Rect>{{100, 200, 256, 18}})) << "a quarter of the way down";
    for (const Shown& s : t.overlay->shown) EXPECT_TRUE(clearOfPill(s.bands));
    t.vt.advance(1);
    EXPECT_EQ(t.h->stats().scrolls, 1) << "where it sits now, it stays";
  }

  // Without the pill the same line is comfortable where it is.
  Harness bare(740);
  bare.vt.advance(0.5);
  EXPECT_EQ(bare.h->stats().scrolls, 0);
  EXPECT_EQ(bare.last().bands, (std::vector<ax::Rect>{{100, 740, 256, 18}}));
}

TEST(HighlighterTest, BandGeometry) {
  const Frame window{0, 0, 1000, 800};
  const ax::Rect pill{400, 730, 200, 46};
  struct Shift {
    const char* what;
    std::vector<ax::Rect> band;
    std::optional<ax::Rect> covered;
    std::optional<double> shift;
  };
  const Shift shifts[] = {
      {"comfortable", {{100, 300, 800, 18}}, pill, std::nullopt},
      {"just inside the zone above the pill", {{100, 700, 800, 18}}, pill, std::nullopt},
      {"too near the pill", {{100, 701, 800, 18}}, pill, 501},
      {"under the pill", {{100, 740, 800, 18}}, pill, 540},
      {"a short line beside the pill", {{100, 740, 100, 18}}, pill, 540},
      {"near the bottom edge without a pill", {{100, 750, 800, 18}}, std::nullopt, 550},
      {"the same line with the pill below the window", {{100, 700, 800, 18}}, ax::Rect{400, 900, 200, 46},
       std::nullopt},
      {"above the zone", {{100, 20, 800, 18}}, pill, -180},
      {"a second line too near the pill", {{100, 680, 800, 18}, {100, 710, 800, 18}}, pill, 480},
      {"too tall for a quarter down: the zone's top", {{100, 40, 800, 600}}, pill, -20},
      {"nothing to follow", {}, pill, std::nullopt},
  };
  for (const Shift& c : shifts) EXPECT_EQ(band::followShift(c.band, window, c.covered), c.shift) << c.what;

  struct Cut {
    const char* what;
    std::vector<ax::Rect> band;
    std::optional<ax::Rect> covered;
    std::vector<ax::Rect> kept;
  };
  const Cut cuts[] = {
      {"apart", {{100, 300, 800, 18}}, pill, {{100, 300, 800, 18}}},
      {"across", {{100, 740, 800, 18}}, pill, {{100, 740, 300, 18}, {600, 740, 300, 18}}},
      {"from its left", {{100, 740, 400, 18}}, pill, {{100, 740, 300, 18}}},
      {"wholly behind", {{450, 740, 100, 18}}, pill, {}},
      {"no pill", {{450, 740, 100, 18}}, std::nullopt, {{450, 740, 100, 18}}},
  };
  for (const Cut& c : cuts) EXPECT_EQ(band::keptOff(c.band, c.covered), c.kept) << c.what;
}

// A browser's window: its tool bar over the top 100 points, the page below it, 700 wide, a
// sidebar of its own right of it. `p` is where the paragraph's line lies (text the page scrolled
// away keeps a place above the page); `pageFrame` none: a page that tells no place.
Json browserScene(const Json& p, std::optional<Json> pageFrame = Json{0, 100, 700, 700}) {
  Json paragraph = {{"ref", "p"}, {"role", "AXStaticText"}, {"value", kText}, {"frame", p}};
  Json page = test::webArea(Json::array({paragraph}));
  if (pageFrame) page["frame"] = *pageFrame;
  return test::sceneWith(Json::object(), {{{"role", "AXToolbar"}, {"frame", {0, 0, 1000, 100}}}, page});
}

TEST(HighlighterTest, TheMarksStayInsideWhatThePageShows) {
  // The first sentence is 256 points wide from the line's start.
  struct Case {
    const char* what;
    Json line;
    std::optional<Json> pageFrame;
    std::vector<ax::Rect> bands;
  };
  const Case cases[] = {
      {"in view", {100, 300, 800, 18}, Json{0, 100, 700, 700}, {{100, 300, 256, 18}}},
      {"scrolled away above the page: not over the tool bar", {100, 60, 800, 18}, Json{0, 100, 700, 700}, {}},
      {"half under the page's top edge", {100, 91, 800, 18}, Json{0, 100, 700, 700}, {{100, 100, 256, 9}}},
      {"running past the page's edge: not over the sidebar", {500, 300, 800, 18}, Json{0, 100, 700, 700},
       {{500, 300, 200, 18}}},
      {"a page that tells no place: inside the window", {900, 300, 800, 18}, std::nullopt, {{900, 300, 100, 18}}},
      {"a page whose size is nothing: inside the window", {900, 300, 800, 18}, Json{0, 100, 0, 0},
       {{900, 300, 100, 18}}},
  };
  for (const Case& c : cases) {
    Harness t(browserScene(c.line, c.pageFrame), true, ax::Point{});
    t.h->follow = false;
    t.word = text::GraphemeRange{3, 8};  // "river", 28 points from the line's start
    t.vt.advance(0.03);
    ASSERT_FALSE(t.overlay->shown.empty()) << c.what;
    EXPECT_EQ(t.last().bands, c.bands) << c.what;
    EXPECT_EQ(t.last().word.has_value(), !c.bands.empty()) << c.what << ": the word mark goes with its band";
  }
}

TEST(HighlighterTest, TheBoundsFollowTheWindowAndThePageWhileTheSentenceIsStillFollowed) {
  Harness t(browserScene({100, 300, 800, 18}), false, ax::Point{});
  t.vt.advance(0.12);
  ASSERT_EQ(t.last().bands, (std::vector<ax::Rect>{{100, 300, 256, 18}}));

  // The window moved right by 400 and down by 50: window, page and text with it, the sentence's
  // line now reaching past the old page's right edge.
  t.desktop->apply(Json::array({{{"set", "win"}, {"attributes", {{"frame", {400, 50, 1000, 800}}}}},
                                {{"set", "page"}, {"attributes", {{"frame", {400, 150, 700, 700}}}}},
                                {{"set", "p"}, {"attributes", {{"frame", {500, 350, 800, 18}}}}}}));
  t.vt.advance(0.6);
  EXPECT_EQ(t.last().bands, (std::vector<ax::Rect>{{500, 350, 256, 18}}));

  // The user scrolled the sentence up under the tool bar: nothing drawn, but once the read goes on
  // (a pass that may follow) it brings the sentence back into view.
  t.desktop->apply(Json::array({{{"set", "p"}, {"attributes", {{"frame", {500, 52, 800, 18}}}}}}));
  t.h->tick(true);
  t.vt.advance(0.01);
  EXPECT_GE(t.h->stats().scrolls, 1) << "followed by where it lies, not by what is drawn";
  bool hidden = false;
  for (const Shown& s : t.overlay->shown) hidden = hidden || s.bands.empty();
  EXPECT_TRUE(hidden) << "the band was drawn over the tool bar";
}

TEST(HighlighterTest, AWindowsOwnCoordinatesArePutWhereTheWindowIs) {
  ax::Rect band, word;
  {
    Harness atScreenOrigin(300, true);
    atScreenOrigin.word = text::GraphemeRange{0, 2};
    atScreenOrigin.vt.advance(0.03);
    ASSERT_FALSE(atScreenOrigin.last().bands.empty());
    band = atScreenOrigin.last().bands.front();
    word = *atScreenOrigin.last().word;
  }

  // The same window as a Wayland window at (427, 120) reports the same coordinates: every mark and
  // the focus area move by its place.
  Harness placed(300, true, ax::Point{427, 120});
  placed.word = text::GraphemeRange{0, 2};
  placed.h->focus = true;
  placed.vt.advance(0.03);
  ASSERT_FALSE(placed.last().bands.empty());
  EXPECT_EQ(placed.last().bands.front(), (ax::Rect{band.x + 427, band.y + 120, band.width, band.height}));
  EXPECT_EQ(*placed.last().word, (ax::Rect{word.x + 427, word.y + 120, word.width, word.height}));
  EXPECT_EQ(placed.last().focus, (ax::Rect{427, 120, 1000, 800}));
  // Asked again with the refresh, not at every word.
  placed.vt.advance(0.3);
  EXPECT_EQ(placed.workspace->asked, 1);
  placed.vt.advance(0.3);
  EXPECT_EQ(placed.workspace->asked, 2) << "a window moved meanwhile is followed";
}

TEST(HighlighterTest, AWindowWhosePlaceIsUnknownGetsNoBandAndSaysSoOnce) {
  test::LogTail log;
  Harness t(300, false, std::nullopt);
  int said = 0;
  t.h->onUnplaced = [&] { ++said; };
  t.vt.advance(0.12);
  t.sentence = text::GraphemeRange{33, 74};
  t.vt.advance(1.2);
  EXPECT_EQ(said, 1);
  EXPECT_EQ(log.count("reading without a band"), 1);
  for (const auto& shown : t.overlay->shown) EXPECT_TRUE(shown.bands.empty() && !shown.word && !shown.focus);
  EXPECT_EQ(t.h->stats().scrolls, 0) << "a sentence in the window's comfortable zone stays where it is";
}

// Without a band the page still follows the read: the sentence and the window are both in the
// window's own coordinates, which is all following needs. Our pill's place on screen cannot be
// compared with them and is left out.
TEST(HighlighterTest, AWindowWhosePlaceIsUnknownStillFollowsTheRead) {
  {
    Harness t(740, false, std::nullopt);
    t.h->coveredArea = [] { return std::optional(ax::Rect{200, 730, 300, 46}); };
    t.vt.advance(0.3);
    EXPECT_EQ(t.h->stats().scrolls, 0) << "near the bottom but inside the zone, whatever stands on screen there";
  }
  Harness low(790, false, std::nullopt);
  low.vt.advance(0.3);
  EXPECT_EQ(low.h->stats().scrolls, 1);
  EXPECT_EQ(low.desktop->performedActions(), (std::vector<std::string>{"p AXScrollToPoint"}));
  EXPECT_EQ(low.desktop->scrollOffset("win"), 590) << "a quarter of the way down the window";
  for (const auto& shown : low.overlay->shown) EXPECT_TRUE(shown.bands.empty());
}

// A page that places its elements but not yet their text (Gecko before it has drawn that part of
// the page) still follows the read, by the element the sentence starts in. A view as tall as the
// window tells nothing of where in it the sentence is, and an element with no place tells
// nothing at all: either is asked to come into view itself.
TEST(HighlighterTest, ASentenceWithoutAPlaceIsFollowedByTheElementItStartsIn) {
  const struct {
    const char* name;
    double height;  // the paragraph's
    std::optional<ax::Point> origin;
    bool elementPlaced;
    std::vector<std::string> actions;
  } cases[] = {
      {"the window's place known", 18, ax::Point{}, true, {"p AXScrollToPoint"}},
      {"the window's place unknown", 18, std::nullopt, true, {"p AXScrollToPoint"}},
      {"a view of the whole text", 700, std::nullopt, true, {"p AXScrollToVisible"}},
      {"nothing placed", 18, std::nullopt, false, {"p AXScrollToVisible"}},
  };
  for (const auto& c : cases) {
    Json s = scene(790);
    Json& p = s["applications"][0]["windows"][0]["children"][0]["children"][0];
    ASSERT_EQ(p["ref"], "p") << s.dump();
    p["frame"][3] = c.height;
    p["errors"] = {{"AXBoundsForRange", "noValue"}};
    if (!c.elementPlaced) p["errors"]["AXPosition"] = "noValue";
    Harness t(s, false, c.origin);
    t.vt.advance(0.3);
    EXPECT_EQ(t.h->stats().scrolls, 1) << c.name;
    EXPECT_EQ(t.desktop->performedActions(), c.actions) << c.name;
    if (c.actions.front() == "p AXScrollToPoint") {
      EXPECT_EQ(t.desktop->scrollOffset("win"), 590) << c.name << ": a quarter of the way down the window";
    }
    for (const auto& shown : t.overlay->shown) EXPECT_TRUE(shown.bands.empty()) << c.name;
  }
}

// A text view scrolled away from its text, showing it again only once its caret is put in it (as
// KDE's editor and GTK 4's text view scroll to their caret); one that does not scroll ignores it.
class CaretScrolledView final : public ax::ElementImpl {
 public:
  explicit CaretScrolledView(bool scrolls) : scrolls_(scrolls) {}
  mutable std::vector<ax::Range> carets;  // every caret put
  bool sameElement(const ax::ElementImpl& other) const override { return &other == this; }
  std::size_t hash() const override { return reinterpret_cast<std::size_t>(this); }
  ax::Result<ax::Value> attribute(ax::Attribute name) const override {
    if (name == ax::attr::position) return ax::Value(ax::Point{100, 300});
    if (name == ax::attr::size) return ax::Value(ax::Size{800, 100});
    return ax::Error::noValue;
  }
  ax::Result<std::vector<ax::Value>> attributes(std::span<const ax::Attribute>) const override {
    return ax::Error::noValue;
  }
  ax::Result<ax::Value> parameterizedAttribute(ax::Query name, const ax::Value& p) const override {
    const auto* r = p.as<ax::Range>();
    if (name != ax::query::boundsForRange || !r || !scrolls_ || carets.empty()) return ax::Error::noValue;
    return ax::Value(ax::Rect{100.0 + 8.0 * static_cast<double>(r->location), 300,
                              8.0 * static_cast<double>(std::max<std::int64_t>(r->length, 1)), 18});
  }
  ax::Error setAttribute(ax::Attribute name, const ax::Value& value) const override {
    const auto* r = value.as<ax::Range>();
    if (name != ax::attr::selectedTextRange || !r) return ax::Error::unsupported;
    carets.push_back(*r);
    return ax::Error::success;
  }
  ax::Error performAction(ax::Action) const override { return ax::Error::unsupported; }
  ax::Error setMessagingTimeout(double) const override { return ax::Error::success; }
  ax::Result<ax::Element> elementAtPosition(double, double) const override { return ax::Error::noValue; }
  ax::Result<pid_t> pid() const override { return pid_t{100}; }

 private:
  bool scrolls_;
};

TEST(HighlighterTest, ASentenceOffScreenIsBroughtIntoViewByTheCaretWhereTheViewFollowsIt) {
  // The wave takes two UTF-16 units and one character: the caret goes where the sentence starts
  // in the view's own text.
  const std::string text = "Waves \U0001F30A roll in. A small bend, once started, feeds itself.";
  const int sentence = text::graphemeCount(text.substr(0, text.find("A small")));
  struct Case {
    const char* what;
    bool profileSays, scrolls, paused;
    std::size_t carets;
    bool band;
  };
  for (const Case& c : std::vector<Case>{
           {"a view that scrolls to its caret", true, true, false, 1, true},
           {"a view that does not: tried once", true, false, false, 1, false},
           {"the user scrolled away meanwhile", true, true, true, 0, false},
           {"a program whose view does not follow its caret", false, true, false, 0, false}}) {
    SCOPED_TRACE(c.what);
    test::CaptureHarness harness(test::sceneWith(Json::object(), {test::webArea(Json::array({test::para(text, "p")}))}));
    Capture capture = harness.page();
    ASSERT_EQ(capture.clean.text, text);
    ASSERT_EQ(capture.clean.spans.size(), 1u);
    auto view = std::make_shared<CaretScrolledView>(c.scrolls);
    capture.elements[static_cast<std::size_t>(capture.clean.spans.front().node)] = ax::Element(view);
    capture.profile.edit().caretScrollsIntoView = c.profileSays;
    auto overlay = std::make_shared<RecordingOverlay>();
    auto h = Highlighter::make(
        capture, [&] { return std::optional(text::GraphemeRange{sentence, text::graphemeCount(text)}); },
        std::make_shared<sim::SimWorkspace>(harness.desktop), [overlay](bool) { return overlay; });
    h->spokenText = std::make_shared<const text::GraphemeText>(capture.clean.text);
    if (c.paused) h->pauseFollowing(6);
    h->start();
    harness.vt.advance(2);  // the first pass, its re-poll and three refreshes
    EXPECT_EQ(view->carets.size(), c.carets);
    for (const auto& caret : view->carets) EXPECT_EQ(caret, (ax::Range{sentence + 1, 0}));
    ASSERT_FALSE(overlay->shown.empty());
    EXPECT_EQ(overlay->shown.back().bands.empty(), !c.band);
    EXPECT_EQ(h->stats().scrolls, static_cast<int>(c.carets)) << "each caret put counts as a scroll";
  }
}

TEST(HighlighterTest, SavedRangesFromTheLibrary) {
  test::CaptureHarness harness(scene(300));
  const Capture capture = harness.page();
  NotesStore notes(test::freshDir("highlights") / "notes.sqlite", std::nullopt);
  auto save = [&](ResearchItem::Kind kind, std::string quote, std::optional<std::string> url) {
    ResearchItem item;
    item.kind = kind;
    item.quote = std::move(quote);
    item.app = "Reader";
    item.url = std::move(url);
    item.windowTitle = "Rivers";
    notes.save(item);
  };
  const std::string url = *capture.url;
  save(ResearchItem::Kind::highlight, "A small bend", url + "#part");
  save(ResearchItem::Kind::note, "No river", url);
  save(ResearchItem::Kind::highlight, "a quote edited away since", url);
  save(ResearchItem::Kind::highlight, "No river runs", url);
  save(ResearchItem::Kind::highlight, "A small bend", "https://elsewhere.example/");

  EXPECT_EQ(savedRanges(capture, &notes), (std::vector<text::GraphemeRange>{{33, 46}, {0, 13}}));
  EXPECT_TRUE(savedRanges(capture, nullptr).empty());
  Capture hidden = capture;
  hidden.isPrivate = true;
  EXPECT_TRUE(savedRanges(hidden, &notes).empty());
  Capture keyless = capture;
  keyless.url.reset();
  keyless.windowTitle.reset();
  EXPECT_TRUE(savedRanges(keyless, &notes).empty());
}

}  // namespace
}  // namespace orvak
