// The simulated keyboard, window list and activations that the hotkey and the clash test watch.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "platform/sim/sim_workspace.h"
#include "tests/platform/inline_scene.h"

namespace json = orvak::json;
namespace platform = orvak::platform;
using orvak::sim::SceneError;
using orvak::sim::SimDesktop;
using orvak::sim::SimEvents;
using orvak::sim::SimWorkspace;
using orvak::test::scene;
using Kind = platform::KeyEvent::Kind;

namespace {

// Returns the monotonic clock in seconds; each test measures times against it, and the tests
// expect it to move only when `vt` advances or drains.
double now() { return orvak::dispatch::monotonicSeconds(); }

// Editor is in front with two framed windows, the second nearly transparent; Terminal has one
// window without a frame; the app with pid 30 has no name and no windows until a test gives it
// one.
const char* kTwoApps = R"({
  "frontmost": "editor",
  "applications": [
    {"ref": "editor", "pid": 10, "name": "Editor", "bundleId": "org.example.Editor",
     "windows": [{"ref": "doc", "frame": [0, 0, 400, 300]}, {"ref": "tip", "frame": [5, 5, 10, 10], "alpha": 0.02}]},
    {"ref": "term", "pid": 20, "name": "Terminal", "windows": [{"ref": "shell"}]},
    {"ref": "nameless", "pid": 30}
  ]})";

}  // namespace

// Every press and release is queued with its own future time before the clock moves, then the
// clock is stepped past each one, checking that nothing arrives early and that the flags are those
// held after that key.
TEST(SimInputTest, InjectedKeysReachMonitorsAtTheirTimeWithTheModifiersHeldAfterThem) {
  orvak::dispatch::VirtualTime vt;
  // Num Lock is held from the start, so it appears in every expected flag set.
  auto desktop = scene(R"({"modifiers": ["numLock"], "applications": []})");
  SimEvents events(desktop);
  std::vector<platform::KeyEvent> seen;
  ASSERT_TRUE(events.addKeyMonitor([&](const platform::KeyEvent& e) { seen.push_back(e); }));

  using M = platform::Modifiers;
  // Step i is due at t0 + 0.1 * (i + 1); for example step 0 at t0 + 0.1 and step 11 at t0 + 1.2.
  const double t0 = now();
  struct Step {
    bool down;
    std::uint16_t code;
    std::optional<platform::KeyEvent> expected;  // none: the keyboard makes no event
  };
  // A second press of Right Shift still makes an event. Releasing Left Shift keeps shift while
  // Right Shift is down. Caps Lock toggles on a press and is silent on its release, so the second
  // press clears it.
  const std::vector<Step> steps{
      {true, platform::kRightShift, platform::KeyEvent{Kind::flagsChanged, platform::kRightShift, M{M::shift, M::numLock}, 0}},
      {true, platform::kRightShift, platform::KeyEvent{Kind::flagsChanged, platform::kRightShift, M{M::shift, M::numLock}, 0}},  // a repeat
      {true, platform::kLeftShift, platform::KeyEvent{Kind::flagsChanged, platform::kLeftShift, M{M::shift, M::numLock}, 0}},
      {false, platform::kLeftShift, platform::KeyEvent{Kind::flagsChanged, platform::kLeftShift, M{M::shift, M::numLock}, 0}},  // right still down
      {true, 0, platform::KeyEvent{Kind::keyDown, 0, M{M::shift, M::numLock}, 0}},
      {false, 0, std::nullopt},
      {false, platform::kRightShift, platform::KeyEvent{Kind::flagsChanged, platform::kRightShift, M{M::numLock}, 0}},
      {false, platform::kRightShift, std::nullopt},  // never down
      {true, platform::kCapsLock, platform::KeyEvent{Kind::flagsChanged, platform::kCapsLock, M{M::capsLock, M::numLock}, 0}},
      {false, platform::kCapsLock, std::nullopt},
      {true, platform::kLeftSuper, platform::KeyEvent{Kind::flagsChanged, platform::kLeftSuper, M{M::super, M::capsLock, M::numLock}, 0}},
      {true, platform::kCapsLock, platform::KeyEvent{Kind::flagsChanged, platform::kCapsLock, M{M::super, M::numLock}, 0}},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const double at = t0 + 0.1 * static_cast<double>(i + 1);
    steps[i].down ? events.press(steps[i].code, at) : events.release(steps[i].code, at);
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::size_t before = seen.size();
    const double due = t0 + 0.1 * static_cast<double>(i + 1);
    // Stopping 5 ms short of the due time shows that the event is held back until its time.
    vt.advance(due - 0.005 - now());
    EXPECT_EQ(seen.size(), before) << "step " << i << " arrived before its time";
    // Going 5 ms past the due time must deliver exactly one event, or none for the silent steps.
    vt.advance(due + 0.005 - now());
    if (!steps[i].expected) {
      EXPECT_EQ(seen.size(), before) << "step " << i;
      continue;
    }
    ASSERT_EQ(seen.size(), before + 1) << "step " << i;
    platform::KeyEvent want = *steps[i].expected;
    // The delivered event carries the time it was injected with, not the time the clock reached
    // when it was delivered.
    want.time = t0 + 0.1 * static_cast<double>(i + 1);
    EXPECT_EQ(seen.back().kind, want.kind) << "step " << i;
    EXPECT_EQ(seen.back().keyCode, want.keyCode) << "step " << i;
    EXPECT_EQ(seen.back().flags.names(), want.flags.names()) << "step " << i;
    EXPECT_DOUBLE_EQ(seen.back().time, want.time) << "step " << i;
  }
  // Caps Lock was toggled off by its second press, and Super was never released.
  EXPECT_EQ(events.modifierFlags(), (M{M::super, M::numLock})) << "Left Super is still down";
}

TEST(SimInputTest, AKeyEventInThePastArrivesAtOnceWithItsOwnTimeAndRemovedMonitorsHearNothing) {
  orvak::dispatch::VirtualTime vt;
  // The clock is moved forward first, so a time 0.25 s before now is still in the past of a
  // running clock.
  vt.advance(5);
  auto desktop = scene(R"({"applications": []})");
  SimEvents events(desktop);
  std::vector<double> first, second;
  const auto a = events.addKeyMonitor([&](const platform::KeyEvent& e) { first.push_back(e.time); });
  const auto b = events.addKeyMonitor([&](const platform::KeyEvent& e) { second.push_back(e.time); });
  ASSERT_TRUE(a && b);
  // An event whose time has already passed is delivered on the next drain, still stamped with its
  // own earlier time, to both monitors.
  events.press(platform::kRightAlt, now() - 0.25);
  vt.drain();
  EXPECT_EQ(first, (std::vector<double>{now() - 0.25}));
  EXPECT_EQ(second, first);

  events.release(platform::kRightAlt, now());
  // Removing a monitor while its event is still queued means that monitor never receives the
  // event.
  events.removeKeyMonitor(*b);  // before the queued event is delivered
  vt.drain();
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 1u);
}

TEST(SimInputTest, TheWindowListPutsTheFrontApplicationFirstWithFramesAndAlpha) {
  orvak::dispatch::VirtualTime vt;
  auto desktop = scene(kTwoApps);
  SimWorkspace ws(desktop);
  auto describe = [&] {
    std::vector<std::tuple<std::string, pid_t, bool, double>> out;
    for (const auto& w : ws.onScreenWindows()) {
      EXPECT_TRUE(w.ownerPid);
      // Missing values are shown as "-", 0 and -1, so absent fields can be compared in one table.
      out.emplace_back(w.owner.value_or("-"), w.ownerPid.value_or(0), w.bounds.has_value(), w.alpha.value_or(-1));
    }
    return out;
  };
  using Row = std::tuple<std::string, pid_t, bool, double>;
  // The front application's windows come first, in scene order. The nearly transparent tip is
  // listed with its alpha rather than dropped. Terminal's window has no bounds because the scene
  // gives it no frame.
  EXPECT_EQ(describe(), (std::vector<Row>{{"Editor", 10, true, -1}, {"Editor", 10, true, 0.02}, {"Terminal", 20, false, -1}}));

  // Making pid 20 frontmost and then patching the scene reorders the list, gives the nameless app
  // a framed window, and removes the tip.
  desktop->setFrontmost(20);
  desktop->apply(json::parse(R"([{"appendChildren": "nameless", "children": [{"ref": "pop", "frame": [1, 2, 30, 40]}]},
                                  {"remove": "tip"}])"));
  EXPECT_EQ(describe(), (std::vector<Row>{{"Terminal", 20, false, -1}, {"Editor", 10, true, -1}, {"-", 30, true, -1}}));

  const auto windows = ws.onScreenWindows();
  EXPECT_EQ(windows.back().bounds, (orvak::ax::Rect{1, 2, 30, 40}));
  // Each listed window gets its own window number.
  EXPECT_NE(windows[0].number, windows[1].number);
  EXPECT_NE(windows[1].number, windows[2].number);
}

TEST(SimInputTest, AlphaIsCheckedWhenTheSceneLoads) {
  // Each bad scene must throw a SceneError whose message contains the given text: an alpha above
  // 1, an alpha on a child element instead of a window, and an unknown modifier name.
  const std::vector<std::pair<const char*, const char*>> bad{
      {R"({"applications": [{"pid": 1, "windows": [{"alpha": 1.5}]}]})", "applications[0].windows[0].alpha"},
      {R"({"applications": [{"pid": 1, "windows": [{"children": [{"alpha": 0.5}]}]}]})", "only a window"},
      {R"({"modifiers": ["hyper"], "applications": []})", "unknown modifier"},
  };
  for (const auto& [text, message] : bad) {
    try {
      scene(text);
      // This line is reached only if the bad scene loaded without an error.
      ADD_FAILURE() << text << " loaded";
    } catch (const SceneError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
}

TEST(SimInputTest, ActivationsAreAnnouncedOnceForEachNewFrontApplication) {
  orvak::dispatch::VirtualTime vt;
  auto desktop = scene(kTwoApps);
  SimWorkspace ws(desktop);
  std::vector<std::string> heard;
  const auto token = ws.addActivationObserver([&](const platform::RunningApplication& app) {
    heard.push_back(app.name.value_or("?") + "/" + app.bundleId.value_or("?") + "/" + std::to_string(app.pid));
  });
  ASSERT_TRUE(token);
  vt.drain();
  EXPECT_TRUE(heard.empty()) << "the front application the scene starts with is not an activation";

  // Fronting the app that is already in front announces nothing. Announcements are queued and are
  // heard only when the queue drains.
  desktop->setFrontmost(10);  // already in front
  desktop->setFrontmost(20);
  EXPECT_TRUE(heard.empty()) << "heard on the main queue, not inside the call";
  vt.drain();
  desktop->apply(json::parse(R"([{"frontmost": "nameless"}])"));
  // Clearing the front application announces nothing, but it makes the next setFrontmost(20) a new
  // activation, so Terminal is heard a second time.
  desktop->setFrontmost(std::nullopt);
  desktop->setFrontmost(20);
  vt.drain();
  // A missing name or bundle id is shown as "?".
  EXPECT_EQ(heard, (std::vector<std::string>{"Terminal/?/20", "?/?/30", "Terminal/?/20"}));

  desktop->setFrontmost(10);
  // The announcement for pid 10 is still queued when its observer is removed, so it is never
  // heard.
  ws.removeActivationObserver(*token);  // before the announcement is delivered
  vt.drain();
  EXPECT_EQ(heard.size(), 3u);
}
