// The walk begun at the first tap is the double tap's walk, in every program a read is made of,
// unless the program told of a change since or its text moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using test::Json;

struct Program {
  const char* kind;
  Json app;
  Json children;
};

Json placed(const std::string& text, const std::string& ref, double y) {
  Json p = test::para(text, ref);
  p["frame"] = {40, y, 800, 40};
  return p;
}

Json paragraphs() {
  return Json::array({placed(test::kRiver, "first", 100), placed(test::kLake, "second", 160),
                      placed(test::kRiver + " Again.", "third", 220)});
}

std::vector<Program> programs() {
  Json page = test::webArea(paragraphs());
  page["frame"] = {0, 80, 1000, 700};
  Json document = {{"role", "AXTextArea"}, {"frame", {0, 80, 1000, 700}}, {"children", paragraphs()}};
  Json terminal = {{"role", "AXTextArea"}, {"ref", "rows"}, {"frame", {0, 0, 1000, 800}},
                   {"value", test::kRiver + "\n" + test::kLake}};
  return {
      {"web page", test::chromium(), Json::array({page})},
      {"document", {{"name", "Writer"}, {"bundleId", "libreoffice-writer"}}, Json::array({document})},
      {"editor", {{"name", "Text Editor"}, {"bundleId", "org.gnome.TextEditor"}}, Json::array({document})},
      {"terminal", {{"name", "Terminal"}, {"bundleId", "xfce4-terminal"}}, Json::array({terminal})},
  };
}

// The program's window, with a part it keeps hidden (a closed panel), beside a small window of its
// own (a tooltip) that a read never walks.
Json withTooltip(const Program& p) {
  Json children = p.children;
  children.push_back({{"ref", "panel"}, {"role", "AXGroup"}, {"attributes", {{"AXHidden", true}}},
                      {"children", Json::array({test::para("Panel", "panel-text")})}});
  Json scene = test::sceneWith(p.app, children, {{"activeWindow", "win"}});
  scene["applications"][0]["windows"].push_back(
      {{"ref", "tipwin"}, {"frame", {500, 500, 200, 30}}, {"children", Json::array({test::para("Tip", "tip")})}});
  return scene;
}

struct Kept {
  test::CaptureHarness h;
  explicit Kept(const Program& p) : h(withTooltip(p)) {
    h.desktop->tellChanges(true);
    h.capturer->keepWalk = true;
  }
  // A double tap: its first tap walks, the program does `between`, the capture follows.
  Capture doubleTap(const std::function<void()>& between = {}) {
    h.capturer->firstTap(0.45);
    h.vt.advance(0.1);
    if (between) between();
    return h.page();
  }
  int walks() const { return h.desktop->walkCount("win"); }
};

// `read` is what a walk of the window reads now (the kept walk is let alone from here on).
void expectReadsAsAWalk(Kept& k, const Capture& read) {
  k.h.capturer->keepWalk = false;
  const Capture walked = k.h.page();
  EXPECT_EQ(read.clean.text, walked.clean.text) << "the read is not what a walk now reads";
  EXPECT_EQ(read.clean.start, walked.clean.start);
}

TEST(KeptWalk, TheFirstTapsWalkIsTheDoubleTapsInEveryProgram) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    const Capture read = k.doubleTap();
    EXPECT_EQ(read.attempts, 0) << "the double tap walked again";
    EXPECT_EQ(k.walks(), 1);
    EXPECT_NE(read.clean.text.find("Oxbow lakes"), std::string::npos) << read.clean.text;
  }
}

TEST(KeptWalk, AChangeSinceTheFirstTapIsWalkedAgainAndRead) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    const std::string target = std::string(p.kind) == "terminal" ? "rows" : "second";
    const Capture read =
        k.doubleTap([&] { k.h.desktop->setAttribute(target, ax::attr::value, ax::Value("Meanders migrate downstream.")); });
    EXPECT_GE(read.attempts, 1) << "a stale walk was read";
    EXPECT_NE(read.clean.text.find("Meanders migrate"), std::string::npos) << read.clean.text;
  }
}

// Before the first read there is no program read last: the one in front is walked as soon as it
// holds still, so the first read after a start needs no walk of its own.
TEST(KeptWalk, BeforeTheFirstReadTheProgramInFrontIsWalkedAheadOfTheTap) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    k.h.capturer->prepare();
    k.h.vt.advance(1);
    EXPECT_EQ(k.walks(), 1) << "not walked ahead of the tap";
    const Capture read = k.doubleTap();
    EXPECT_EQ(read.attempts, 0) << "the first read walked";
    EXPECT_EQ(k.walks(), 1);
    expectReadsAsAWalk(k, read);
  }
}

// A page that changes on its own while nobody reads it (a ticker, a clock) costs a walk or two,
// then none until it settles; once settled, the tap finds it walked as it now is.
TEST(KeptWalk, APageThatKeepsChangingIsWalkedAgainOnlyOnceItSettles) {
  Kept k(programs().front());
  k.doubleTap();
  const int afterRead = k.walks();
  for (int tick = 1; tick <= 75; ++tick) {
    const std::string text = "Tick " + std::to_string(tick) + ": the harbour clock strikes again over the bay.";
    k.h.desktop->setAttribute("second", ax::attr::value, ax::Value(text));
    k.h.vt.advance(0.8);
  }
  EXPECT_LE(k.walks() - afterRead, 2) << "walked while it kept changing, a minute long";
  k.h.vt.advance(Capturer::kMaxQuietBeforeRewalk + 1);
  const int settled = k.walks();
  EXPECT_GT(settled, afterRead) << "never walked once it settled";
  const Capture read = k.doubleTap();
  EXPECT_EQ(read.attempts, 0) << "the tap walked a page that had settled";
  EXPECT_NE(read.clean.text.find("Tick 75: the harbour clock"), std::string::npos) << read.clean.text;
  expectReadsAsAWalk(k, read);
}

// A program ends elements it made for earlier questions, and tells of each: that changes only a
// walk that holds one.
TEST(KeptWalk, AnElementThatEndedMakesOnlyAWalkHoldingItStale) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    const Capture aside = k.doubleTap([&] { k.h.desktop->tellEnded("app"); });
    EXPECT_EQ(aside.attempts, 0) << "an element no walk holds made the walk stale";
    const std::string held = std::string(p.kind) == "terminal" ? "rows" : "second";
    const Capture inWalk = k.doubleTap([&] { k.h.desktop->tellEnded(held); });
    EXPECT_GE(inWalk.attempts, 1) << "a walk holding an element that ended was read";
  }
}

// The watch hears a program's changes on its own thread, which beside busy loops hears a burst of
// them (a screen reader's walk) late. How long a read waits for it to catch up follows how slowly
// the program has been answering, up to a ceiling: a read that gives up walks the window again.
TEST(KeptWalk, AWatchThatHearsLateIsWaitedForAsLongAsTheProgramsPaceSays) {
  struct Case {
    const char* machine;
    double latency;  // each request to the window, on the dispatch clock
    double lag;      // the watch catching up
    bool served;
  };
  const std::vector<Case> cases = {
      {"quiet, the watch in time", 0, 0.2, true},
      {"quiet, the watch late", 0, 1, false},
      {"busy, the watch as late", 0.05, 1, true},
      {"busy, the watch later than any read waits", 0.05, KeptWalk::kMaxCatchUpSeconds + 1, false},
  };
  const Program p = programs().front();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    Kept k(p);
    k.h.desktop->setLatency("win", c.latency);
    ASSERT_EQ(k.doubleTap().attempts, 0);
    k.h.desktop->setWatchLag(c.lag);
    const Capture read = k.doubleTap();
    EXPECT_EQ(read.attempts == 0, c.served) << (c.served ? "walked again" : "read without hearing the program");
    EXPECT_EQ(k.walks() == 1, c.served) << k.walks() << " walks";
  }
}

// Scrolling tells the service nothing: the texts' places tell, and the kept walk is placed anew
// instead of walked, reading what a walk would.
TEST(KeptWalk, AViewScrolledSinceTheLastReadIsPlacedAnewAndReadsAsAWalkWould) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.kind);
    Kept k(p);
    ASSERT_EQ(k.doubleTap().attempts, 0);
    k.h.desktop->scroll("win", 130);
    const Capture kept = k.doubleTap();
    const int walks = k.walks();
    k.h.capturer->keepWalk = false;
    const Capture walked = k.h.page();
    EXPECT_EQ(walks, 1) << "the scrolled view was walked again";
    EXPECT_EQ(kept.clean.text, walked.clean.text);
    EXPECT_EQ(kept.clean.start, walked.clean.start);
    EXPECT_EQ(kept.windowFrame, walked.windowFrame);
  }
}

// What a program tells between two reads, and whether the walk kept from the first still serves
// the second: a change told at one element is judged by asking it (its text again, or where it
// lies) rather than by walking the window, and a change that cannot be judged is walked.
TEST(KeptWalk, AChangeToldAtOneElementIsJudgedByAskingIt) {
  struct Case {
    const char* told;
    std::function<void(sim::SimDesktop&, const std::string& held)> tell;
    bool served;
  };
  using K = ax::Change::Kind;
  const std::vector<Case> cases = {
      {"a text it holds laid out again, unchanged", [](sim::SimDesktop& d, const std::string& held) { d.tell(held, K::text); },
       true},
      {"a text it holds edited",
       [](sim::SimDesktop& d, const std::string& held) {
         d.setAttribute(held, ax::attr::value, ax::Value("Meanders 4217 migrate downstream."), K::text);
       },
       false},
      {"a text it holds laid out, then edited",
       [](sim::SimDesktop& d, const std::string& held) {
         d.tell(held, K::text);
         d.setAttribute(held, ax::attr::value, ax::Value("Meanders 4217 migrate downstream."), K::text);
       },
       false},
      {"children of a text it holds", [](sim::SimDesktop& d, const std::string& held) { d.tell(held, K::content); },
       false},
      {"a tooltip of the program shown", [](sim::SimDesktop& d, const std::string&) { d.tell("tip", K::content); },
       true},
      {"a tooltip's text", [](sim::SimDesktop& d, const std::string&) { d.tell("tip", K::text); }, true},
      {"a hidden part of the window", [](sim::SimDesktop& d, const std::string&) { d.tell("panel-text", K::content); },
       false},
      {"a change told nowhere in particular", [](sim::SimDesktop& d, const std::string&) { d.tell({}, K::content); },
       false},
      {"the window brought to the front", [](sim::SimDesktop& d, const std::string&) { d.tell({}, K::activated); },
       true},
      // A screen reader started and stopped: the program may have made its tree anew, untold.
      {"a screen reader switched on and off, the tree kept",
       [](sim::SimDesktop& d, const std::string&) {
         d.tell({}, K::switched);
         d.tell({}, K::switched);
       },
       true},
      {"a screen reader switched on, the tree made anew",
       [](sim::SimDesktop& d, const std::string& held) {
         d.setError(held, ax::attr::value, ax::Error::invalidElement);
         d.tell({}, K::switched);
       },
       false},
  };
  for (const Program& p : programs()) {
    const std::string held = std::string(p.kind) == "terminal" ? "rows" : "second";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.kind) + ": " + c.told);
      Kept k(p);
      ASSERT_EQ(k.doubleTap().attempts, 0);
      const Capture read = k.doubleTap([&] { c.tell(*k.h.desktop, held); });
      EXPECT_EQ(read.attempts == 0, c.served) << (c.served ? "walked again" : "a walk that may be stale was read");
      EXPECT_EQ(k.walks(), c.served ? 1 : 2);
      if (!c.served) expectReadsAsAWalk(k, read);
    }
  }
}

// A document window whose bars stay where they are while its view moves: LibreOffice Writer, back
// in front, tells the texts of its view 25 points from where it told them before, and tells
// nothing of it. The kept walk is placed anew once; the read after, nothing having moved since,
// asks no more than a read of a window that held still, and both read what a walk reads.
TEST(KeptWalk, AViewMovedUnderFixedBarsIsPlacedAnewOnce) {
  struct Case {
    const char* moved;
    double dy;
  };
  const std::vector<Case> cases = {
      {"up, the bar at the top fixed", -25},
      {"down, the bar at the bottom fixed", 25},
  };
  const auto placedAt = [](const std::string& text, const std::string& ref, Frame f) {
    Json p = test::para(text, ref);
    p["frame"] = {f[0], f[1], f[2], f[3]};
    return p;
  };
  const std::vector<std::pair<std::string, Frame>> view = {
      {"first", {40, 100, 800, 40}}, {"second", {40, 160, 800, 40}}, {"third", {40, 220, 800, 40}}};
  Json body = Json::array({placedAt(test::kRiver, "first", view[0].second), placedAt(test::kLake, "second", view[1].second),
                           placedAt(test::kRiver + " Again.", "third", view[2].second)});
  Json children = Json::array(
      {{{"role", "AXGroup"}, {"children", Json::array({placedAt("Close", "close", {900, 4, 16, 16})})}},
       {{"role", "AXGroup"}, {"children", body}},
       {{"role", "AXGroup"}, {"children", Json::array({placedAt("Page 1 of 3", "status", {900, 780, 60, 16})})}}});
  const Json scene = test::sceneWith({{"name", "Writer"}, {"bundleId", "libreoffice-writer"}}, children,
                                     {{"activeWindow", "win"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    test::CaptureHarness h(scene);
    h.desktop->tellChanges(true);
    h.capturer->keepWalk = true;
    // A double tap, as a reader makes it: its first tap looks ahead.
    const auto requestsOfRead = [&] {
      const std::size_t before = h.desktop->requestCount();
      h.capturer->firstTap(0.45);
      h.vt.advance(0.1);
      const Capture read = h.page();
      EXPECT_EQ(read.attempts, 0) << "walked again";
      return std::pair{h.desktop->requestCount() - before, read};
    };
    requestsOfRead();
    const std::size_t still = requestsOfRead().first;
    for (const auto& [ref, frame] : view) {
      h.desktop->setAttribute(ref, ax::attr::position, ax::Value(ax::Point{frame[0], frame[1] + c.dy}),
                              ax::Change::Kind::activated);
    }
    const auto [placing, placed] = requestsOfRead();
    const auto [after, again] = requestsOfRead();
    EXPECT_GT(placing, still) << "the moved view was not placed anew";
    EXPECT_EQ(after, still) << "a view that held still since it was placed anew was placed again";
    h.capturer->keepWalk = false;
    const Capture walked = h.page();
    EXPECT_EQ(placed.clean.text, walked.clean.text);
    EXPECT_EQ(placed.clean.start, walked.clean.start);
    EXPECT_EQ(again.clean.start, walked.clean.start);
  }
}

// An element come into or gone out of view, as a PDF viewer tells of its pages while the view
// scrolls: judged by asking whether it shows (and where a page's element that does not show now
// lies), not by walking the window; what it may have changed otherwise is walked.
TEST(KeptWalk, AnElementComeIntoOrGoneOutOfViewIsJudgedByWhereItShows) {
  struct Case {
    const char* told;
    std::function<void(sim::SimDesktop&)> tell;
    bool servedInPage;    // in a web page (a PDF viewer's document is one)
    bool servedElsewhere;  // in a document, an editor or a terminal, where a toolkit hides what does not show
  };
  using K = ax::Change::Kind;
  const auto shows = [](sim::SimDesktop& d, const std::string& ref, bool showing) {
    d.setAttribute(ref, ax::attr::showing, ax::Value(showing), K::showing);
  };
  const std::vector<Case> cases = {
      {"a text it holds scrolled out of view",
       [&](sim::SimDesktop& d) {
         d.scroll("win", 150);
         shows(d, "first", false);
       },
       true, false},
      {"a text it holds scrolled into view", [&](sim::SimDesktop& d) { shows(d, "second", true); }, true, true},
      {"a text it holds that no longer shows, still on screen", [&](sim::SimDesktop& d) { shows(d, "second", false); },
       false, false},
      {"a text it holds that tells nothing of whether it shows",
       [](sim::SimDesktop& d) { d.tell("second", K::showing); }, false, false},
      {"a text it holds come into view, then edited",
       [&](sim::SimDesktop& d) {
         shows(d, "second", true);
         d.setAttribute("second", ax::attr::value, ax::Value("Meanders 4217 migrate downstream."), K::text);
       },
       false, false},
      {"a hidden part of the window gone out of view", [&](sim::SimDesktop& d) { shows(d, "panel-text", false); },
       true, true},
      {"a hidden part of the window come into view", [&](sim::SimDesktop& d) { shows(d, "panel-text", true); }, false,
       false},
      {"a tooltip of the program come into view", [&](sim::SimDesktop& d) { shows(d, "tip", true); }, true, true},
  };
  // The terminal's rows are one text, which holds none of the texts these cases tell of.
  for (const Program& p : programs()) {
    if (std::string(p.kind) == "terminal") continue;
    const bool page = std::string(p.kind) == "web page";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.kind) + ": " + c.told);
      Kept k(p);
      ASSERT_EQ(k.doubleTap().attempts, 0);
      const Capture read = k.doubleTap([&] { c.tell(*k.h.desktop); });
      const bool served = page ? c.servedInPage : c.servedElsewhere;
      EXPECT_EQ(read.attempts == 0, served) << (served ? "walked again" : "a walk that may be stale was read");
      EXPECT_EQ(k.walks(), served ? 1 : 2);
      expectReadsAsAWalk(k, read);
    }
  }
}

// A kept walk placed anew after a scroll, or with a caret asked again, is cleaned by the read that
// first uses it, and that page serves the reads that follow: a PDF viewer's lines were asked their
// places again at every read after one scroll.
TEST(KeptWalk, AWalkPlacedAnewOrACaretAskedAgainIsCleanedOnceNotAtEveryRead) {
  struct Case {
    const char* told;
    const char* program;  // every program when none
    std::function<void(sim::SimDesktop&)> tell;
    std::size_t askedAgain;  // requests a read asks after the change beyond a read of the still window
  };
  const std::vector<Case> cases = {
      {"the view scrolled", nullptr, [](sim::SimDesktop& d) { d.scroll("win", 130); }, 0},
      // The caret moved is asked again at every read (its moves since the walk are all that is
      // known of it), and the page cleaned once.
      {"the caret moved in the terminal's rows", "terminal", [](sim::SimDesktop& d) { d.moveCaret("rows", 12); }, 2},
  };
  for (const Program& p : programs()) {
    for (const Case& c : cases) {
      if (c.program != nullptr && std::string(c.program) != p.kind) continue;
      SCOPED_TRACE(std::string(p.kind) + ": " + c.told);
      Kept k(p);
      ASSERT_EQ(k.doubleTap().attempts, 0);
      // A double tap, and the requests it asked.
      const auto tapped = [&] {
        const std::size_t before = k.h.desktop->requestCount();
        Capture read = k.doubleTap();
        return std::pair{std::move(read), k.h.desktop->requestCount() - before};
      };
      const auto [still, stillAsked] = tapped();
      c.tell(*k.h.desktop);
      const auto [first, firstAsked] = tapped();
      const auto [next, nextAsked] = tapped();
      EXPECT_EQ(k.walks(), 1) << "walked again";
      EXPECT_EQ(nextAsked, stillAsked + c.askedAgain)
          << "the page was cleaned again (" << firstAsked << " requests at the first read after the change)";
      EXPECT_EQ(next.clean.text, first.clean.text);
      EXPECT_EQ(next.clean.start, first.clean.start);
      expectReadsAsAWalk(k, next);
    }
  }
}

// A browser opening a page anew puts a new, empty page in its window in place of the old one and
// fills it in a moment later: the kept walk is not mended to the empty page, and the read waits for
// the new one.
TEST(KeptWalk, APageOpenedAnewIsWaitedForNotMendedToItsEmptyStart) {
  Json page = test::webArea(paragraphs());
  page["frame"] = {0, 80, 1000, 700};
  const Json view = {{"ref", "view"}, {"role", "AXGroup"}, {"children", Json::array({page})}};
  Kept k({"web page", test::chromium(), Json::array({view})});
  ASSERT_EQ(k.doubleTap().clean.text, test::kRiver + " " + test::kLake + " " + test::kRiver + " Again.");
  sim::SimDesktop& d = *k.h.desktop;
  d.tellChanges(false);
  d.apply(Json::array({{{"replaceChildren", "view"},
                        {"children", Json::array({{{"ref", "fresh"}, {"role", "AXWebArea"}, {"url", "https://example.org/rivers"},
                                                   {"frame", {0, 80, 1000, 700}}, {"children", Json::array()}}})}}}));
  d.tellChanges(true);
  d.tellEnded("page");
  d.tell("view", ax::Change::Kind::content);
  // Its text comes two walks from now.
  d.addScript({{"when", {{"walks", k.walks() + 2}, {"window", "win"}}},
               {"do", Json::array({{{"appendChildren", "fresh"}, {"children", Json::array({placed(test::kLake, "new", 100)})}}})}});
  const Capture opened = k.doubleTap();
  EXPECT_EQ(opened.clean.text, test::kLake);
  expectReadsAsAWalk(k, opened);
}

// A word processor shows only the paragraphs near its view: as the view scrolls it ends those
// scrolled away and makes new ones for those scrolled in, and tells of both (each one ended, and a
// change of what the document holds). The kept walk is mended: the document listed again, only its
// new paragraphs walked, the others placed anew. What cannot be judged so is walked, and every read
// reads what a walk now reads.
TEST(KeptWalk, ADocumentWhoseParagraphsWereMadeAnewIsMendedNotWalked) {
  using K = ax::Change::Kind;
  const auto silently = [](sim::SimDesktop& d, const std::function<void()>& change) {
    d.tellChanges(false);
    change();
    d.tellChanges(true);
  };
  const auto place = [](sim::SimDesktop& d, const std::vector<std::pair<std::string, double>>& rows) {
    for (const auto& [ref, y] : rows) d.setAttribute(ref, ax::attr::position, ax::Value(ax::Point{40, y}));
  };
  const auto add = [](sim::SimDesktop& d, const std::string& text, const std::string& ref, double y) {
    d.apply(Json::array({{{"appendChildren", "doc"}, {"children", Json::array({placed(text, ref, y)})}}}));
  };
  // The document's children in this order (a paragraph made between two is listed there).
  const auto order = [](sim::SimDesktop& d, const std::vector<std::string>& refs) {
    ax::ElementList children;
    for (const auto& ref : refs) children.push_back(d.element(ref));
    d.setAttribute("doc", ax::attr::children, ax::Value(children));
  };
  const std::string made = "Meanders migrate downstream as the outer bank wears away.";
  // Scrolled by a paragraph: the one at the top ended, one made at the foot.
  const auto scrolledDown = [=](sim::SimDesktop& d) {
    silently(d, [&] {
      d.remove("p1");
      place(d, {{"p2", 100}, {"p3", 160}, {"p4", 220}});
      add(d, made, "p5", 280);
    });
    d.tellEnded("p1");
    d.tell("doc", K::content);
  };
  struct Case {
    const char* told;
    std::function<void(sim::SimDesktop&)> change;
    bool served;
    std::string heard;  // what the read holds that it did not before; none when nothing
  };
  const std::vector<Case> cases = {
      {"scrolled down: the top paragraph ended, one made at the foot", scrolledDown, true, made},
      {"scrolled up: the paragraph at the foot ended, one made at the top",
       [=](sim::SimDesktop& d) {
         silently(d, [&] {
           d.remove("p4");
           add(d, made, "p0", 100);
           place(d, {{"p1", 160}, {"p2", 220}, {"p3", 280}});
           order(d, {"p0", "p1", "p2", "p3"});
         });
         d.tellEnded("p4");
         d.tell("doc", K::content);
       },
       true, made},
      {"a paragraph deleted",
       [=](sim::SimDesktop& d) {
         silently(d, [&] {
           d.remove("p2");
           place(d, {{"p3", 160}, {"p4", 220}});
         });
         d.tellEnded("p2");
         d.tell("doc", K::content);
       },
       true, ""},
      {"a paragraph made between two",
       [=](sim::SimDesktop& d) {
         silently(d, [&] {
           add(d, made, "p5", 220);
           place(d, {{"p3", 280}, {"p4", 340}});
           order(d, {"p1", "p2", "p5", "p3", "p4"});
         });
         d.tell("doc", K::content);
       },
       true, made},
      {"scrolled, and digits typed in a paragraph it kept",
       [=](sim::SimDesktop& d) {
         scrolledDown(d);
         d.setAttribute("p3", ax::attr::value, ax::Value("Oxbow 4217 lakes form."), K::text);
       },
       false, "4217"},
      // The new paragraph is walked as it is now: what was typed in it is read.
      {"scrolled, and digits typed in the paragraph made",
       [=](sim::SimDesktop& d) {
         scrolledDown(d);
         d.setAttribute("p5", ax::attr::value, ax::Value("Meanders 4217 migrate."), K::text);
       },
       true, "4217"},
      // A word processor tells of the paragraphs it ends as its view scrolls, and nothing of those
      // it makes: the document holding one that ended is listed again.
      {"scrolled down, told only of the paragraph that ended",
       [=](sim::SimDesktop& d) {
         silently(d, [&] {
           d.remove("p1");
           place(d, {{"p2", 100}, {"p3", 160}, {"p4", 220}});
           add(d, made, "p5", 280);
         });
         d.tellEnded("p1");
       },
       true, made},
      {"the document made anew, the old one ended with its paragraphs",
       [=](sim::SimDesktop& d) {
         silently(d, [&] {
           d.remove("doc");
           d.apply(Json::array({{{"appendChildren", "view"},
                                 {"children", Json::array({{{"ref", "doc2"},
                                                            {"role", "AXGroup"},
                                                            {"frame", {0, 80, 1000, 700}},
                                                            {"children", Json::array({placed(made, "q1", 100)})}}})}}}));
         });
         for (const char* ref : {"doc", "p1", "p2", "p3", "p4"}) d.tellEnded(ref);
       },
       true, made},
      {"a paragraph made, told only of itself",
       [=](sim::SimDesktop& d) {
         silently(d, [&] { add(d, made, "p5", 280); });
         d.tell("p5", K::content);
       },
       false, made},
      {"more paragraphs made than a mend walks",
       [=](sim::SimDesktop& d) {
         silently(d, [&] {
           for (int i = 0; i <= KeptWalk::kMaxMendWalks; ++i) {
             add(d, "Bend " + std::to_string(i) + " of the river.", "n" + std::to_string(i), 340 + 10.0 * i);
           }
         });
         d.tell("doc", K::content);
       },
       false, "Bend 3 of"},
  };
  Json document = {{"ref", "doc"}, {"role", "AXGroup"}, {"frame", {0, 80, 1000, 700}},
                   {"children", Json::array({placed(test::kRiver, "p1", 100), placed(test::kLake, "p2", 160),
                                             placed(test::kRiver + " Again.", "p3", 220),
                                             placed(test::kLake + " Again.", "p4", 280)})}};
  // The bars around the document hold far more than its view: a mend asks nothing of them.
  Json tools = Json::array();
  for (int i = 0; i < 40; ++i) {
    tools.push_back({{"role", "AXButton"}, {"title", "Tool " + std::to_string(i)}, {"frame", {20.0 * i, 40, 18, 18}}});
  }
  const Program writer{"document",
                       {{"name", "Writer"}, {"bundleId", "libreoffice-writer"}},
                       Json::array({{{"role", "AXToolbar"}, {"children", tools}},
                                    {{"ref", "view"}, {"role", "AXGroup"}, {"children", Json::array({document})}}})};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    Kept k(writer);
    ASSERT_EQ(k.doubleTap().attempts, 0);
    const std::size_t before = k.h.desktop->requestCount();
    const Capture read = k.doubleTap([&] { c.change(*k.h.desktop); });
    const std::size_t asked = k.h.desktop->requestCount() - before;
    EXPECT_EQ(read.attempts == 0, c.served) << (c.served ? "walked again" : "a walk that may be stale was read");
    EXPECT_EQ(k.walks(), c.served ? 1 : 2);
    if (!c.heard.empty()) {
      EXPECT_NE(read.clean.text.find(c.heard), std::string::npos) << read.clean.text;
    }
    expectReadsAsAWalk(k, read);
    if (c.served) {
      const std::size_t walkFrom = k.h.desktop->requestCount();
      k.h.page();
      EXPECT_LT(asked, k.h.desktop->requestCount() - walkFrom) << "the mend asked more than a walk";
    }
  }
}

}  // namespace
}  // namespace orvak
