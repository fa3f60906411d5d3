/*
 * Exercises the simulated desktop, which loads a scene from a JSON file or inline text and answers
 * the accessibility interface through ax::Element handles. The tests cover element identity,
 * single and batched reads with their errors, UTF-16 text geometry, hit testing, scrolling,
 * latency and time-outs, scripts that change the scene, role names, trust prompts, dumps replayed
 * as windows, and the errors that malformed or oversized files raise. Tests that rely on time
 * install a dispatch::VirtualTime, so latency, time-outs and scripted seconds move a virtual clock
 * by exact amounts. SimWorkspace and SimEvents are built over the same desktop and see the changes
 * its scripts make.
 */
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/base/dispatch.h"
#include "platform/ax_deadline.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_workspace.h"
#include "tests/platform/inline_scene.h"
#include "tests/support/temp_home.h"

namespace ax = orvak::ax;
namespace json = orvak::json;
using orvak::sim::SceneError;
using orvak::sim::SimDesktop;
using orvak::Role;
using orvak::Subrole;
using orvak::test::scene;

namespace {

// Tests that load this fixture rely on what it holds: pid 4100 in front, window "win" at (0, 30)
// sized 1200 by 800, and an article with eight children.
const char* kArticle = "tests/fixtures/scenes/article.scene.json";

// Reads one attribute and expects it to succeed with a value of type T. On either failure it
// records a non-fatal failure and returns a default T, so the test goes on and later checks still
// show what else is wrong.
template <class T>
T get(const ax::Element& e, ax::Attribute attribute) {
  auto r = e.attribute(attribute);
  EXPECT_TRUE(r.ok()) << ax::nameOf(attribute) << " failed with " << ax::errorName(r.error);
  const T* v = r.value.as<T>();
  EXPECT_NE(v, nullptr) << ax::nameOf(attribute) << " has another type";
  return v ? *v : T{};
}

// One text element inside a window, 10 points per character and 20 per line.
const char* kTextScene = R"({
  "layout": {"charWidth": 10, "lineHeight": 20},
  "applications": [{"pid": 7, "name": "Editor", "windows": [{
    "ref": "win", "frame": [0, 0, 400, 300],
    "children": [
      {"ref": "para", "role": "AXStaticText", "frame": [100, 100, 100, 200], "value": "one two three\nfour", "caret": 4},
      {"ref": "emoji", "role": "AXStaticText", "text": "a😀b", "frame": [0, 0, 50, 20]},
      {"ref": "far", "role": "AXStaticText", "value": "far below", "frame": [0, 900, 100, 20]}
    ]}]}]})";

}  // namespace

TEST(SimDesktopTest, LoadsTheArticleSceneAndAnswersWithStableIdentity) {
  auto desktop = SimDesktop::load(kArticle);
  ASSERT_TRUE(desktop->frontmost());
  EXPECT_EQ(desktop->frontmost()->bundleId, "org.mozilla.firefox");
  EXPECT_EQ(desktop->frontmost()->frameworks.size(), 2u);

  const ax::Element app = desktop->application(4100);
  EXPECT_EQ(get<Role>(app, ax::attr::role), Role::application);
  const auto window = get<ax::Element>(app, ax::attr::focusedWindow);
  // Handles for the same element compare equal and hash alike, whether reached through the
  // application or by ref.
  EXPECT_EQ(window, desktop->element("win"));
  EXPECT_EQ(window.hash(), desktop->element("win").hash());
  EXPECT_EQ(get<ax::Element>(app, ax::attr::mainWindow), window) << "a missing key means the first window";
  EXPECT_EQ(get<Subrole>(window, ax::attr::subrole), Subrole::standardWindow);
  // The window's frame comes from the fixture; the hit test above the window below relies on its
  // top being at 30.
  EXPECT_EQ(get<ax::Point>(window, ax::attr::position), (ax::Point{0, 30}));
  EXPECT_EQ(get<ax::Size>(window, ax::attr::size), (ax::Size{1200, 800}));

  // Handles reached by different roads are the same element.
  const auto article = desktop->element("article");
  const auto kids = get<ax::ElementList>(article, ax::attr::children);
  // These are the article's eight children. kids[2] is p1, and removing p1 in the next test leaves
  // seven.
  ASSERT_EQ(kids.size(), 8u);
  EXPECT_EQ(kids[2], desktop->element("p1"));
  EXPECT_NE(kids[2], kids[5]);
  EXPECT_EQ(get<ax::Element>(kids[2], ax::attr::parent), article);
  EXPECT_EQ(get<ax::Element>(kids[2], ax::attr::window), window);
  EXPECT_EQ(get<std::string>(article, ax::attr::domIdentifier), "story");
  EXPECT_EQ(get<ax::Url>(desktop->element("page"), ax::attr::url).absolute,
            "https://fieldnotes.example.org/rivers/meander");
  EXPECT_EQ(kids[2].pid().value, 4100);

  // Three errors for three cases: an attribute the element lacks gives noValue, a
  // default-constructed handle gives illegalArgument, and an application pid the scene lacks gives
  // invalidElement.
  EXPECT_EQ(article.attribute(ax::attr::value).error, ax::Error::noValue);
  EXPECT_EQ(ax::Element().attribute(ax::attr::role).error, ax::Error::illegalArgument);
  EXPECT_EQ(desktop->application(999).attribute(ax::attr::role).error, ax::Error::invalidElement);
}

TEST(SimDesktopTest, BatchedReadsKeepErrorsInPlaceAndFailWhole) {
  auto desktop = SimDesktop::load(kArticle);
  const auto p1 = desktop->element("p1");
  const ax::Attribute names[] = {ax::attr::role, ax::attr::title, ax::attr::value};

  // An error set for one attribute stays in its slot of a batch while the batch as a whole
  // succeeds.
  desktop->setError("p1", ax::attr::role, ax::Error::cannotComplete);
  auto batch = p1.attributes(names);
  ASSERT_TRUE(batch.ok());
  ASSERT_EQ(batch.value.size(), 3u);
  EXPECT_EQ(batch.value[0], ax::Value(ax::Error::cannotComplete));
  // p1 has no title, so that slot holds noValue rather than failing the batch.
  EXPECT_EQ(batch.value[1], ax::Value(ax::Error::noValue));
  EXPECT_TRUE(batch.value[2].is<std::string>());

  // A batch error fails the whole read, and setting it back to success clears it.
  desktop->setBatchError("p1", ax::Error::failure);
  EXPECT_EQ(p1.attributes(names).error, ax::Error::failure);
  desktop->setBatchError("p1", ax::Error::success);
  EXPECT_TRUE(p1.attributes(names).ok());

  // Once p1 is removed, the old handle is invalid for batched and single reads alike, and its
  // parent lists one child fewer.
  desktop->remove("p1");
  EXPECT_EQ(p1.attributes(names).error, ax::Error::invalidElement);
  EXPECT_EQ(p1.attribute(ax::attr::role).error, ax::Error::invalidElement);
  EXPECT_EQ(get<ax::ElementList>(desktop->element("article"), ax::attr::children).size(), 7u);
}

TEST(SimDesktopTest, TextQueriesCountUtf16AndFollowTheLayout) {
  auto desktop = scene(kTextScene);
  const auto para = desktop->element("para");
  const auto emoji = desktop->element("emoji");

  // "a😀b" counts 1 + 2 + 1 = 4 UTF-16 units, so the emoji is the range {1, 2}.
  EXPECT_EQ(get<double>(emoji, ax::attr::numberOfCharacters), 4) << "the emoji is two UTF-16 units";
  EXPECT_EQ(emoji.attribute(ax::attr::value).error, ax::Error::noValue) << "range-only text has no value";
  EXPECT_EQ(emoji.parameterizedAttribute(ax::query::stringForRange, ax::Range{1, 2}).value, ax::Value("😀"));
  // {2, 3} starts inside the emoji's pair and reaches past the fourth unit, and it is refused.
  EXPECT_EQ(emoji.parameterizedAttribute(ax::query::stringForRange, ax::Range{2, 3}).error, ax::Error::illegalArgument);
  // A string where a range belongs is refused the same way.
  EXPECT_EQ(para.parameterizedAttribute(ax::query::stringForRange, ax::Value("0")).error, ax::Error::illegalArgument);
  EXPECT_EQ(desktop->element("win").parameterizedAttribute(ax::query::stringForRange, ax::Range{0, 1}).error,
            ax::Error::unsupported)
      << "an element without text answers no text query";

  // 10 columns: "one two " | "three\n" | "four".
  struct Case {
    ax::Range range;
    ax::Rect bounds;
  };
  const Case cases[] = {
      {{0, 3}, {100, 100, 30, 20}},   // "one"
      {{8, 5}, {100, 120, 50, 20}},   // "three", wrapped to the second line
      {{14, 4}, {100, 140, 40, 20}},  // "four", after the line feed
      {{4, 6}, {100, 100, 80, 40}},   // "two th" spans two lines
      {{4, 0}, {140, 100, 0, 20}},    // a caret
  };
  for (const auto& c : cases) {
    EXPECT_EQ(para.parameterizedAttribute(ax::query::boundsForRange, c.range).value, ax::Value(c.bounds))
        << c.range.location << "," << c.range.length;
  }
  // The text has 18 units, so {15, 9}, ending at 24, is refused.
  EXPECT_EQ(para.parameterizedAttribute(ax::query::boundsForRange, ax::Range{15, 9}).error, ax::Error::illegalArgument);
  EXPECT_EQ(para.parameterizedAttribute(ax::query::rangeForPosition, ax::Point{125, 125}).value,
            ax::Value(ax::Range{10, 1}));
  EXPECT_EQ(para.parameterizedAttribute(ax::query::rangeForPosition, ax::Point{190, 145}).value,
            ax::Value(ax::Range{18, 0}));
  EXPECT_EQ(para.parameterizedAttribute(ax::query::lineForIndex, 9).value, ax::Value(1));
  EXPECT_EQ(para.parameterizedAttribute(ax::query::lineForIndex, 99).error, ax::Error::illegalArgument);

  EXPECT_EQ(get<ax::Range>(para, ax::attr::selectedTextRange), (ax::Range{4, 0}));
  // A scene change applied at run time: a selection of [4, 3] covers "two".
  desktop->apply(json::parse(R"([{"set": "para", "attributes": {"selection": [4, 3]}}])"));
  EXPECT_EQ(get<std::string>(para, ax::attr::selectedText), "two");
}

TEST(SimDesktopTest, HitTestingFindsTheDeepestElementOfTheFrontApplication) {
  auto desktop = SimDesktop::load(kArticle);
  const auto system = desktop->systemWide();
  // (300, 210) lies in p1 within the front application's window, and the hit answers p1 itself,
  // the deepest element there.
  auto hit = system.elementAtPosition(300, 210);
  ASSERT_TRUE(hit.ok());
  EXPECT_EQ(hit.value, desktop->element("p1"));
  EXPECT_EQ(hit.value.pid().value, 4100);
  EXPECT_EQ(system.elementAtPosition(300, 10).error, ax::Error::noValue) << "above the window";
  // The system-wide element belongs to no process, so asking for its pid is refused.
  EXPECT_EQ(system.pid().error, ax::Error::illegalArgument);
  // Asked of one element, only what lies within it answers.
  EXPECT_EQ(desktop->element("win").elementAtPosition(300, 210).value, desktop->element("p1"));
  // The heading does not contain the point, so asking it finds nothing.
  EXPECT_EQ(desktop->element("heading").elementAtPosition(300, 210).error, ax::Error::noValue);
}

TEST(SimDesktopTest, ScrollingToAPointMovesTheContentUpOrDownButNeverAboveTheTop) {
  auto desktop = SimDesktop::load(kArticle);
  const auto p1 = desktop->element("p1");
  // at is p1's position before any scrolling. Each target below is measured from it, not from
  // where the last scroll left p1.
  const auto position = p1.attribute(ax::attr::position);
  const auto* at = position.value.as<ax::Point>();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(p1.scrollTo({at->x, at->y - 100}), ax::Error::success);
  EXPECT_EQ(desktop->scrollOffset("win"), 100);
  // From an offset of 100, a target 40 above the first position moves the content back down to an
  // offset of 40.
  EXPECT_EQ(p1.scrollTo({at->x, at->y - 40}), ax::Error::success);
  EXPECT_EQ(desktop->scrollOffset("win"), 40) << "back down";
  // A target 500 below would need an offset of -500, which is clamped to 0.
  EXPECT_EQ(p1.scrollTo({at->x, at->y + 500}), ax::Error::success);
  EXPECT_EQ(desktop->scrollOffset("win"), 0) << "not above the top";
  // The window itself cannot be scrolled to a point.
  EXPECT_EQ(desktop->element("win").scrollTo({0, 0}), ax::Error::unsupported);
}

TEST(SimDesktopTest, ScrollingMovesContentAndScrollToVisibleBringsAnElementIn) {
  auto desktop = scene(kTextScene);
  const auto far = desktop->element("far");
  EXPECT_EQ(get<ax::Point>(far, ax::attr::position), (ax::Point{0, 900}));
  EXPECT_EQ(far.performAction(ax::action::scrollToVisible), ax::Error::success);
  // far spans y 900 to 920 and the window is 300 tall, so the offset is 920 - 300 = 620, which
  // puts far's top at 900 - 620 = 280.
  EXPECT_EQ(desktop->scrollOffset("win"), 620);
  EXPECT_EQ(get<ax::Point>(far, ax::attr::position), (ax::Point{0, 280})) << "its bottom meets the window's";
  EXPECT_EQ(get<ax::Point>(desktop->element("win"), ax::attr::position), (ax::Point{0, 0})) << "the window stays put";
  EXPECT_EQ(desktop->element("para").performAction(ax::action::scrollToVisible), ax::Error::success);
  // para, now at 100 - 620 = -520, is above the window, so it is brought in with its top at the
  // window's top: an offset of 100.
  EXPECT_EQ(desktop->scrollOffset("win"), 100);
  desktop->scroll("win", -500);
  EXPECT_EQ(desktop->scrollOffset("win"), 0) << "never above the top";
  EXPECT_EQ(far.performAction(ax::action::press), ax::Error::unsupported);
  // Only the actions that succeeded are logged, each as "ref action"; the press that failed is
  // not.
  EXPECT_EQ(desktop->performedActions(), (std::vector<std::string>{"far AXScrollToVisible", "para AXScrollToVisible"}));
}

TEST(SimDesktopTest, LatencyAndTimeOutsRunOnTheDispatchClock) {
  orvak::dispatch::VirtualTime vt;
  auto desktop = SimDesktop::load(kArticle);
  const auto p1 = desktop->element("p1");
  const auto t0 = orvak::dispatch::monotonicNanos();
  desktop->setLatency("p1", 0.3);
  EXPECT_TRUE(p1.attribute(ax::attr::role).ok());
  // A latency of 0.3 s moves the virtual clock by exactly 300 ms during the read.
  EXPECT_EQ(orvak::dispatch::monotonicNanos() - t0, 300'000'000u);

  // The process-wide time-out bounds it; an element's own time-out wins over that.
  EXPECT_EQ(desktop->systemWide().setMessagingTimeout(0.25), ax::Error::success);
  EXPECT_EQ(desktop->messagingTimeout(), 0.25);
  // The 0.25 s time-out cuts the 0.3 s read short: cannotComplete after 250 ms, 550 ms in all.
  EXPECT_EQ(p1.attribute(ax::attr::role).error, ax::Error::cannotComplete);
  EXPECT_EQ(orvak::dispatch::monotonicNanos() - t0, 550'000'000u);
  EXPECT_EQ(p1.setMessagingTimeout(1.0), ax::Error::success);
  // The element's own 1 s time-out outlasts the latency, so the full 300 ms pass and the read
  // succeeds, 850 ms in all.
  EXPECT_TRUE(p1.attribute(ax::attr::role).ok());
  EXPECT_EQ(orvak::dispatch::monotonicNanos() - t0, 850'000'000u);
  EXPECT_EQ(p1.setMessagingTimeout(-1), ax::Error::illegalArgument);

  // A thread's request deadline cuts a request short of its own time-out, the earliest of nested
  // ones holding; once it has passed a request gives up at once; out of its scope it binds nothing.
  const auto at = [](double seconds) { return orvak::dispatch::monotonicNanos() + static_cast<std::uint64_t>(seconds * 1e9); };
  // With 0.8 s of latency, the element's 1 s time-out would let the read through; only the
  // deadlines stop it.
  desktop->setLatency("p1", 0.8);
  {
    const ax::RequestDeadline outer(at(0.5));
    {
      const ax::RequestDeadline inner(at(2.0));
      const auto before = orvak::dispatch::monotonicNanos();
      // The outer deadline at 0.5 s is earlier than the inner one at 2 s and holds, so the read
      // gives up after 500 ms.
      EXPECT_EQ(p1.attribute(ax::attr::role).error, ax::Error::cannotComplete);
      EXPECT_EQ(orvak::dispatch::monotonicNanos() - before, 500'000'000u);
    }
    const auto before = orvak::dispatch::monotonicNanos();
    // The outer deadline has now passed, so the read gives up without moving the clock.
    EXPECT_EQ(p1.attribute(ax::attr::role).error, ax::Error::cannotComplete);
    EXPECT_EQ(orvak::dispatch::monotonicNanos(), before);
  }
  // Outside both scopes the 1 s time-out applies again, and the 0.8 s read succeeds.
  EXPECT_TRUE(p1.attribute(ax::attr::role).ok());
}

TEST(SimDesktopTest, ScriptsChangeTheSceneAfterWalksTimeChordsAndSettings) {
  orvak::dispatch::VirtualTime vt;
  auto desktop = scene(R"({
    "applications": [{"ref": "app", "pid": 9, "windows": [{"ref": "w", "children": [{"ref": "area", "role": "AXWebArea"}]}]}],
    "script": [
      {"when": {"walks": 2, "window": "w"}, "do": [{"appendChildren": "area", "children": [{"ref": "late", "value": "Loaded"}]}]},
      {"when": {"keyChord": {"keyCode": 43, "flags": ["alt", "super"]}, "app": "app", "count": 2},
       "do": [{"set": "area", "attributes": {"title": "Braille support enabled"}}]},
      {"when": {"setAttribute": "AXManualAccessibility"}, "do": [{"set": "w", "attributes": {"title": "Enabled"}}]},
      {"when": {"seconds": 1.5}, "do": [{"remove": "area"}]}
    ]})");
  const auto w = desktop->element("w");
  const auto area = desktop->element("area");
  const ax::Attribute batch[] = {ax::attr::children};
  auto children = [&] { return get<ax::ElementList>(area, ax::attr::children).size(); };

  // A batched read of the window counts as a walk of it; the content appended by the script shows
  // only from the third walk.
  for (int walk = 1; walk <= 2; ++walk) ASSERT_TRUE(w.attributes(batch).ok());
  EXPECT_EQ(children(), 0u) << "nothing yet after two walks";
  ASSERT_TRUE(w.attributes(batch).ok());
  EXPECT_EQ(children(), 1u) << "the third walk sees the new content";
  EXPECT_EQ(desktop->walkCount("w"), 3);

  // The flags are given in a different order than the script lists them. The script's count of 2
  // lets it act only on the second chord.
  desktop->postKeyChord(9, orvak::platform::kH, {"super", "alt"});
  EXPECT_EQ(area.attribute(ax::attr::title).error, ax::Error::noValue);
  desktop->postKeyChord(9, orvak::platform::kH, {"super", "alt"});
  EXPECT_EQ(get<std::string>(area, ax::attr::title), "Braille support enabled");
  EXPECT_EQ(desktop->postedKeyChords().size(), 2u);

  // Setting the attribute named in the script fires the script, and the attribute keeps the value
  // set.
  EXPECT_EQ(desktop->application(9).setAttribute(ax::attr::manualAccessibility, true), ax::Error::success);
  EXPECT_EQ(get<bool>(desktop->application(9), ax::attr::manualAccessibility), true);
  EXPECT_EQ(get<std::string>(w, ax::attr::title), "Enabled");

  // The removal is due at 1.5 s: the area is still there at 1.4 s and gone at 1.5 s.
  vt.advance(1.4);
  EXPECT_TRUE(area.attribute(ax::attr::role).ok());
  vt.advance(0.1);
  EXPECT_EQ(area.attribute(ax::attr::role).error, ax::Error::invalidElement);
}

// A scene names roles as a dump does, in each of its forms; the interface answers with the values.
TEST(SimDesktopTest, RolesNamedInASceneAnswerAsTheVocabulary) {
  auto desktop = scene(R"({"applications": [{"pid": 3, "windows": [{"ref": "win", "children": [
    {"ref": "main", "role": "AXGroup", "subrole": "AXLandmarkMain"},
    {"ref": "typed", "attributes": {"AXRole": "AXLink", "AXSubrole": "AXTabButton"}},
    {"ref": "odd", "role": "AXNoSuchRole", "subrole": "AXNoSuchSubrole"},
    {"ref": "plain"}
  ]}]}]})");
  struct Case {
    const char* ref;
    Role role;
    std::optional<Subrole> subrole;
  };
  // Roles are named through "role" and "subrole" or through typed attributes. Unknown names answer
  // unknown rather than failing the scene, a window gets standardWindow, and an element with no
  // role is a group with no subrole.
  for (const Case& c : {Case{"win", Role::window, Subrole::standardWindow}, Case{"main", Role::group, Subrole::landmarkMain},
                        Case{"typed", Role::link, Subrole::tabButton}, Case{"odd", Role::unknown, Subrole::unknown},
                        Case{"plain", Role::group, std::nullopt}}) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(get<Role>(desktop->element(c.ref), ax::attr::role), c.role);
    const auto subrole = desktop->element(c.ref).attribute(ax::attr::subrole);
    // A failed subrole read counts as no subrole.
    const Subrole* value = subrole.ok() ? subrole.value.as<Subrole>() : nullptr;
    EXPECT_EQ(value ? std::optional(*value) : std::nullopt, c.subrole);
  }
}

TEST(SimDesktopTest, TrustCanBeAskedForWithAPrompt) {
  auto desktop = scene(R"({"trusted": false})");
  EXPECT_FALSE(desktop->isProcessTrusted());
  // Asking with a prompt while untrusted prompts once.
  EXPECT_FALSE(desktop->isProcessTrusted(true));
  EXPECT_EQ(desktop->trustPrompts(), 1);
  desktop->setTrusted(true);
  EXPECT_TRUE(desktop->isProcessTrusted(true));
  EXPECT_EQ(desktop->trustPrompts(), 1) << "no prompt once trusted";
  EXPECT_FALSE(desktop->frontmost()) << "an empty desktop has nothing in front";
}

TEST(SimDesktopTest, CaptureDumpNodesReplayAsAWindow) {
  auto desktop = scene(R"({
    "meta": {"appName": "Notes", "bundleId": "?", "timestamp": "2026-03-01T10:00:00.000Z",
             "windowTitle": "Shopping", "url": "https://example.com/list"},
    "clean": {},
    "nodes": [
      {"id": 0, "role": "AXWindow", "frame": [10, 20, 300, 400], "childCount": 2, "secureSkipped": false},
      {"id": 1, "parent": 0, "depth": 1, "role": "AXWebArea", "childCount": 1},
      {"id": 2, "parent": 1, "depth": 2, "role": "AXTextArea", "text": "Milk, eggs", "textSource": "value", "caret": 4},
      {"id": 3, "parent": 0, "depth": 1, "role": "AXStaticText", "text": "Hidden", "textSource": "stringForRange"},
      {"id": 4, "parent": 0, "depth": 1, "role": "AXButton", "text": "Save", "textSource": "description"}
    ]})");
  // The dump's meta names the front application, titles the window and gives the web area its url.
  const auto app = desktop->frontmost();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, "Notes");
  EXPECT_FALSE(app->bundleId) << "\"?\" stands for no bundle identifier";
  const auto window = get<ax::Element>(desktop->application(app->pid), ax::attr::focusedWindow);
  EXPECT_EQ(get<std::string>(window, ax::attr::title), "Shopping");
  EXPECT_EQ(get<ax::Size>(window, ax::attr::size), (ax::Size{300, 400}));
  const auto kids = get<ax::ElementList>(window, ax::attr::children);
  // Node 0 is the window itself, so its children are nodes 1, 3 and 4; node 2 sits under the web
  // area.
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(get<ax::Url>(kids[0], ax::attr::url).absolute, "https://example.com/list");
  const auto area = get<ax::ElementList>(kids[0], ax::attr::children).at(0);
  EXPECT_EQ(get<std::string>(area, ax::attr::value), "Milk, eggs");
  EXPECT_EQ(get<ax::Range>(area, ax::attr::selectedTextRange), (ax::Range{4, 0}));
  // textSource decides how a node's text answers. "value" gives the value; "stringForRange" gives
  // text only through the text queries, so "Hidden" has no value but 6 characters; "description"
  // gives the description.
  EXPECT_EQ(kids[1].attribute(ax::attr::value).error, ax::Error::noValue);
  EXPECT_EQ(get<double>(kids[1], ax::attr::numberOfCharacters), 6);
  EXPECT_EQ(get<std::string>(kids[2], ax::attr::description), "Save");
}

TEST(SimDesktopTest, MalformedScenesNameTheFileThePlaceAndTheProblem) {
  struct Case {
    const char* scene;
    const char* message;
  };
  const Case cases[] = {
      {R"([])", "a scene is a JSON object"},
      {R"({"aplications": []})", "unknown key \"aplications\""},
      {R"({"applications": [{"name": "X"}]})", "applications[0]: an application needs a \"pid\""},
      {R"({"applications": [{"pid": 1}, {"pid": 1}]})", "applications[1].pid: duplicate process id"},
      {R"({"applications": [{"pid": 1, "windows": [{"children": [{"role": 5}]}]}]})",
       "applications[0].windows[0].children[0].role: expected a string"},
      {R"({"applications": [{"pid": 1, "windows": [{"frame": [0, 0, 10]}]}]})", "expected an array of 4 numbers"},
      {R"({"applications": [{"pid": 1, "windows": [{"ref": "a"}, {"ref": "a"}]}]})", "duplicate ref \"a\""},
      {R"({"applications": [{"pid": 1, "focusedWindow": "nope", "windows": [{}]}]})", "no element has ref \"nope\""},
      {R"({"applications": [{"pid": 1, "windows": [{"errors": {"AXTitle": -1}}]}]})", "unknown error -1"},
      {R"({"applications": [{"pid": 1, "windows": [{"errors": {"AXTitle": "success"}}]}]})",
       "unknown error \"success\""},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXTitle": {"colour": 1}}}]}]})",
       "unknown value kind \"colour\""},
      {R"({"applications": [{"pid": 1, "windows": [{"attributes": {"AXTitel": "Rivers"}}]}]})",
       "windows[0].attributes: unknown attribute \"AXTitel\""},
      {R"({"applications": [{"pid": 1, "attributes": {"AXStringForRange": "x"}}]})",
       "applications[0].attributes: unknown attribute \"AXStringForRange\""},
      {R"({"applications": [{"pid": 1, "windows": [{"errors": {"AXBoundsForRang": "failure"}}]}]})",
       "windows[0].errors: unknown attribute or text query \"AXBoundsForRang\""},
      {R"({"applications": [{"pid": 1, "windows": [{"actions": ["AXPress", "AXPush"]}]}]})",
       "windows[0].actions: unknown action \"AXPush\""},
      {R"({"applications": [{"pid": 1, "windows": [{"nodes": [{"id": 0, "role": "AXWindow", "actions": ["AXRole"]}]}]}]})",
       "windows[0].nodes[0].actions: unknown action \"AXRole\""},
      {R"({"script": [{"when": {"setAttribute": "AXManualAccesibility"}, "do": []}]})",
       "script[0].when.setAttribute: unknown attribute \"AXManualAccesibility\""},
      {R"({"applications": [{"pid": 1, "windows": [{"nodes": [{"id": 0, "role": "AXWindow"},
          {"id": 1, "parent": 2, "role": "AXGroup"}, {"id": 2, "parent": 0, "role": "AXGroup"}]}]}]})",
       "windows[0].nodes[1]: parent 2 is not an earlier node"},
      {R"({"applications": [{"pid": 1, "windows": [{"nodes": [{"id": 0}]}]}]})", "\"role\": missing"},
      {R"({"script": [{"when": {"walks": 1, "window": "w"}, "do": []}]})", "no element has ref \"w\""},
      {R"({"modifiers": ["super", "hyper"]})", "modifiers: unknown modifier \"hyper\""},
      {R"({"script": [{"when": {"keyChord": {"keyCode": 43, "flags": ["control", "meta"]}}, "do": []}]})",
       "script[0].when.keyChord.flags: unknown modifier \"meta\""},
  };
  for (const auto& c : cases) {
    try {
      scene(c.scene);
      ADD_FAILURE() << "loaded: " << c.scene;
    } catch (const SceneError& e) {
      const std::string what = e.what();
      // Inline scenes are named test.scene.json and every message starts with that name; the
      // message itself carries the JSON path to the problem.
      EXPECT_EQ(what.rfind("test.scene.json: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what << "\n  expected: " << c.message;
    }
  }

  const auto dir = orvak::test::freshDir("scenes");
  std::ofstream(dir / "broken.scene.json") << R"({"applications": [)";
  // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the SceneError,
  // and both the type and the text are checked.
  EXPECT_THROW(
      {
        try {
          SimDesktop::load(dir / "broken.scene.json");
        } catch (const SceneError& e) {
          EXPECT_NE(std::string(e.what()).find("broken.scene.json: not valid JSON"), std::string::npos) << e.what();
          throw;
        }
      },
      SceneError);
  // A file that does not exist also raises SceneError.
  EXPECT_THROW(SimDesktop::load(dir / "missing.scene.json"), SceneError);
}

TEST(SimDesktopTest, FilesTooDeepOrTooLargeGetClearErrors) {
  const auto dir = orvak::test::freshDir("scenes");
  std::string deep = R"({"applications": [{"pid": 1, "windows": [)";
  // 200,000 nested objects, far past the limit of 512 levels named in the expected message.
  for (int i = 0; i < 200'000; ++i) deep += R"({"children": [)";
  for (int i = 0; i < 200'000; ++i) deep += "]}";
  deep += "]}]}";
  std::ofstream(dir / "deep.scene.json") << deep;
  // Larger than the limit without taking the room: the size is checked before any byte is read.
  { std::ofstream(dir / "huge.scene.json") << "{}"; }
  // resize_file lengthens the file to one byte past maxFileBytes; the expected message puts that
  // limit at 64 MB.
  std::filesystem::resize_file(dir / "huge.scene.json", SimDesktop::maxFileBytes + 1);
  // 1e400 overflows a double, which the loader reports as invalid JSON.
  std::ofstream(dir / "bad-number.scene.json") << R"({"latency": 1e400})";

  const std::pair<const char*, const char*> cases[] = {
      {"deep.scene.json", "deep.scene.json: not valid JSON: nested deeper than 512 levels"},
      {"huge.scene.json", "huge.scene.json: too large (a scene or dump may hold at most 64 MB)"},
      {"bad-number.scene.json", "bad-number.scene.json: not valid JSON"},
  };
  for (const auto& [file, message] : cases) {
    try {
      SimDesktop::load(dir / file);
      ADD_FAILURE() << "loaded: " << file;
    } catch (const SceneError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(SimDesktopTest, WorkspaceAndEventsComeFromTheDesktop) {
  orvak::dispatch::VirtualTime vt;
  const auto desktop = scene(R"({
    "frontmost": "b", "self": "a", "modifiers": ["shift", "super"],
    "applications": [{"ref": "a", "pid": 1, "name": "Orvak", "windows": [{"ref": "w"}]},
                     {"ref": "b", "pid": 2, "bundleId": "org.example.b", "frameworks": ["Electron Framework.framework"]}],
    "script": [{"when": {"seconds": 0.5}, "do": [{"modifiers": []}, {"relaunch": "b"}]},
               {"when": {"keyChord": {"keyCode": 43, "flags": ["super", "alt"]}, "app": "b"},
                "do": [{"frontmost": "a"}]}]})");
  orvak::sim::SimWorkspace workspace(desktop);
  orvak::sim::SimEvents events(desktop);
  using orvak::platform::Modifiers;

  // relaunch must name an application ref; a window ref throws.
  EXPECT_THROW(desktop->apply(json::parse(R"([{"relaunch": "w"}])")), SceneError) << "only applications relaunch";
  // "self" names a, so the workspace's own pid is 1.
  EXPECT_EQ(workspace.ownPid(), 1);
  const auto front = workspace.frontmostApplication();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->pid, 2);
  // Application b is given no name in the scene, so none is reported.
  EXPECT_FALSE(front->name);
  EXPECT_EQ(front->bundleId, "org.example.b");
  EXPECT_EQ(front->frameworks, std::vector<std::string>{"Electron Framework.framework"});
  // The scene lists shift before super, and the comparison holds with them listed the other way
  // round.
  EXPECT_EQ(events.modifierFlags(), (Modifiers{Modifiers::super, Modifiers::shift}));

  vt.advance(0.5);
  EXPECT_TRUE(events.modifierFlags().empty()) << "asking for the modifiers fires the scripts due by the clock";
  const auto relaunched = workspace.frontmostApplication();
  ASSERT_TRUE(relaunched);
  EXPECT_EQ(relaunched->pid, 2);
  EXPECT_NE(relaunched->launchedAt, front->launchedAt) << "a relaunch under the same pid is a new process";

  // The chord is recorded on the desktop with its flags as names, and the chord script for b makes
  // a the front application.
  events.postKeyChord(2, orvak::platform::kH, Modifiers{Modifiers::alt, Modifiers::super});
  EXPECT_EQ(desktop->postedKeyChords(), (std::vector<orvak::sim::KeyChord>{{2, orvak::platform::kH, {"alt", "super"}}}));
  EXPECT_EQ(workspace.frontmostApplication()->pid, 1) << "the chord's script ran";

  std::vector<ax::Point> clicks;
  ASSERT_TRUE(events.addLeftMouseDownMonitor([&](const orvak::platform::Events::MouseDown& d) { clicks.push_back(d.at); }));
  events.click({3, 4});
  // Monitors are called on the main queue, so the click is heard only once vt.drain runs the
  // queued work.
  EXPECT_TRUE(clicks.empty()) << "monitors hear of clicks on the main queue";
  vt.drain();
  EXPECT_EQ(clicks, (std::vector<ax::Point>{{3, 4}}));
}
