// The trigger key's gestures from timed key sequences on the simulated keyboard, in virtual time.
#include "app/hotkey/modifier_tap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"

namespace {

using orvak::ModifierTap;
namespace dispatch = orvak::dispatch;

// One step of a sequence, at `ms` after the start: a key goes down or up, or the test acts on the tap.
struct Step {
  // Milliseconds after the sequence's start time t0.
  int ms;
  // down and up are key events. stop and choose are scheduled on the main queue at their time, to
  // act on the tap between events.
  enum { down, up, stop, choose } what;
  std::uint16_t key = 0;  // the key, or the new choice's key code
};

struct GestureCase {
  const char* name;
  std::vector<Step> steps;
  // Each entry is the callback's name and the milliseconds after t0, rounded. "end!" marks a hold
  // that ended cancelled.
  std::vector<std::string> gestures;  // "first 0", "double 750", "hold 300", "end 1000", "end! 500" (cancelled)
  // When false, no onHoldStart is installed, so the tap times no holds at all.
  bool withHold = true;
};

using orvak::platform::kCapsLock, orvak::platform::kH, orvak::platform::kLeftShift, orvak::platform::kLeftSuper,
    orvak::platform::kRightAlt, orvak::platform::kRightShift;

// Plays one sequence against a fresh tap watching Right Shift, in its own virtual time and empty
// simulated desktop, and returns the callbacks heard in order.
std::vector<std::string> run(const GestureCase& c) {
  dispatch::VirtualTime vt;
  auto desktop = orvak::sim::SimDesktop::fromJson(orvak::json::parse(R"({"applications": []})"), "keys");
  auto events = std::make_shared<orvak::sim::SimEvents>(desktop);
  auto tap = ModifierTap::make(events, ModifierTap::Choice::with(kRightShift));
  const double t0 = dispatch::monotonicSeconds();
  std::vector<std::string> seen;
  // The delivery time of a callback, unlike onFirstPress, which reports the event's own time. So
  // "hold 1300" is when the hold timer fired.
  auto at = [&] { return std::to_string(std::lround((dispatch::monotonicSeconds() - t0) * 1000)); };
  tap->onFirstPress = [&](double t) { seen.push_back("first " + std::to_string(std::lround((t - t0) * 1000))); };
  tap->onDoubleTap = [&](double lag) {
    // Virtual time hands each event over at its own timestamp, so no lag builds up.
    EXPECT_NEAR(lag, 0, 1e-3) << "delivered at its own time";
    seen.push_back("double " + at());
  };
  if (c.withHold) tap->onHoldStart = [&] { seen.push_back("hold " + at()); };
  tap->onHoldEnd = [&](bool cancelled) { seen.push_back((cancelled ? "end! " : "end ") + at()); };
  tap->start();
  for (const Step& s : c.steps) {
    const double t = t0 + s.ms / 1000.0;
    switch (s.what) {
      case Step::down: events->press(s.key, t); break;
      case Step::up: events->release(s.key, t); break;
      // Virtual time has not moved yet, so the delay works out to s.ms / 1000; for example, stop
      // at 400 ms runs 0.4 s in.
      case Step::stop: dispatch::main().asyncAfter(t - dispatch::monotonicSeconds(), [tap] { tap->stop(); }); break;
      case Step::choose:
        dispatch::main().asyncAfter(t - dispatch::monotonicSeconds(),
                                    [tap, k = s.key] { tap->setChoice(ModifierTap::Choice::with(k)); });
        break;
    }
  }
  // Five virtual seconds outlast the longest sequence (2000 ms), so every timer and scheduled step
  // fires before the result is read.
  vt.advance(5);
  return seen;
}

}  // namespace

// The cases fix the limits. A tap is a press of at most 350 ms, and a double tap's second press
// comes at most 400 ms after the tap's release. A hold starts 300 ms into a press when a hold
// callback exists. Any other key between or during presses cancels.
TEST(ModifierTapTest, TimedKeySequencesGiveTheirGestures) {
  using S = Step;
  // Worked traces. Tap 0 to 350 and press at 750: 400 ms after release, so a double. The press at
  // 501 is 401 ms late and reports nothing, but its tap (501 to 600) pairs with the press at 700.
  // After the double at 20, the press at 36 is a fresh first press, and the one at 56 pairs with
  // nothing, so a repeated report makes one double.
  const std::vector<GestureCase> cases{
      {"a 350 ms tap and a press 400 ms after its release make a double tap",
       {{0, S::down, kRightShift}, {350, S::up, kRightShift}, {750, S::down, kRightShift}, {800, S::up, kRightShift}},
       {"first 0", "double 750"},
       false},
      {"a 351 ms press is no tap: the next press is a first press again",
       {{0, S::down, kRightShift}, {351, S::up, kRightShift}, {751, S::down, kRightShift}, {800, S::up, kRightShift}},
       {"first 0", "first 751"},
       false},
      {"the second press of a double tap held on never becomes a hold",
       {{0, S::down, kRightShift}, {250, S::up, kRightShift}, {600, S::down, kRightShift}, {1500, S::up, kRightShift}},
       {"first 0", "double 600"}},
      {"a press 401 ms after the tap is no double tap and no first press, but the start of a new one",
       {{0, S::down, kRightShift}, {100, S::up, kRightShift}, {501, S::down, kRightShift}, {600, S::up, kRightShift}, {700, S::down, kRightShift}, {750, S::up, kRightShift}},
       {"first 0", "double 700"}},
      {"held for 0.3 s: one hold start, one hold end on release; a shorter press starts none",
       {{0, S::down, kRightShift}, {299, S::up, kRightShift}, {1000, S::down, kRightShift}, {2000, S::up, kRightShift}},
       {"first 0", "hold 1300", "end 2000"}},
      {"Super pressed during a hold cancels it, once",
       {{0, S::down, kRightShift}, {500, S::down, kLeftSuper}, {600, S::up, kLeftSuper}, {700, S::up, kRightShift}},
       {"first 0", "hold 300", "end! 500"}},
      {"typing during a hold cancels it and the pending tap",
       {{0, S::down, kRightShift}, {400, S::down, kH}, {450, S::up, kH}, {500, S::up, kRightShift}, {600, S::down, kRightShift}, {650, S::up, kRightShift}},
       {"first 0", "hold 300", "end! 400", "first 600"}},
      {"typing between the taps cancels the double tap",
       {{0, S::down, kRightShift}, {100, S::up, kRightShift}, {150, S::down, kH}, {200, S::down, kRightShift}, {250, S::up, kRightShift}},
       {"first 0", "first 200"}},
      {"Caps Lock on does not prevent a double tap",
       {{0, S::down, kCapsLock}, {10, S::up, kCapsLock}, {100, S::down, kRightShift}, {200, S::up, kRightShift}, {300, S::down, kRightShift}},
       {"first 100", "double 300"}},
      {"the other Shift between the taps cancels",
       {{0, S::down, kRightShift}, {100, S::up, kRightShift}, {150, S::down, kLeftShift}, {160, S::up, kLeftShift}, {200, S::down, kRightShift},
        {250, S::up, kRightShift}},
       {"first 0", "first 200"}},
      {"without a hold callback no hold is timed and a long press is no tap",
       {{0, S::down, kRightShift}, {1000, S::up, kRightShift}, {1100, S::down, kRightShift}, {1150, S::up, kRightShift}, {1200, S::down, kRightShift}},
       {"first 0", "first 1100", "double 1200"},
       false},
      {"a new key between the taps forgets the first tap",
       {{0, S::down, kRightShift}, {100, S::up, kRightShift}, {150, S::choose, kRightShift}, {200, S::down, kRightShift}, {250, S::up, kRightShift}},
       {"first 0", "first 200"}},
      {"a new key during a hold ends it as cancelled and watches the new key",
       {{0, S::down, kRightShift}, {500, S::choose, kRightAlt}, {600, S::up, kRightShift}, {700, S::down, kRightAlt}, {750, S::up, kRightAlt}, {800, S::down, kRightAlt}},
       {"first 0", "hold 300", "end! 500", "first 700", "double 800"}},
      {"a double tap told again, as the key watches tell it when the window's reports come too far from "
       "X's to be paired, is one double tap",
       {{0, S::down, kRightShift}, {10, S::up, kRightShift}, {20, S::down, kRightShift}, {30, S::up, kRightShift},
        {36, S::down, kRightShift}, {46, S::up, kRightShift}, {56, S::down, kRightShift}, {66, S::up, kRightShift}},
       {"first 0", "double 20", "first 36"}},
      {"two double taps a quick hand makes one after the other are two",
       {{0, S::down, kRightShift}, {60, S::up, kRightShift}, {120, S::down, kRightShift}, {180, S::up, kRightShift},
        {220, S::down, kRightShift}, {250, S::up, kRightShift}, {280, S::down, kRightShift}, {320, S::up, kRightShift}},
       {"first 0", "double 120", "first 220", "double 280"}},
      {"stop ends a hold as cancelled and nothing is watched after it",
       {{0, S::down, kRightShift}, {400, S::stop}, {500, S::up, kRightShift}, {600, S::down, kRightShift}, {650, S::up, kRightShift}},
       {"first 0", "hold 300", "end! 400"}},
  };
  // Each case runs in isolation through run(), with its own virtual time and tap.
  for (const GestureCase& c : cases) {
    EXPECT_EQ(run(c), c.gestures) << c.name;
  }
}

TEST(ModifierTapTest, TheLagIsFromTheKeyEventToItsHandling) {
  dispatch::VirtualTime vt;
  auto desktop = orvak::sim::SimDesktop::fromJson(orvak::json::parse(R"({"applications": []})"), "keys");
  auto events = std::make_shared<orvak::sim::SimEvents>(desktop);
  auto tap = ModifierTap::make(events, ModifierTap::Choice::with(kRightShift));
  std::vector<double> lags;
  tap->onDoubleTap = [&](double lag) { lags.push_back(lag); };
  tap->start();
  // One virtual second passes after start(), so all three backdated events, the earliest 0.2 s
  // before now, still fall after the tap began watching.
  vt.advance(1);
  const double t = dispatch::monotonicSeconds();
  // The desktop hands over the whole double tap 40 ms after its second press.
  events->press(kRightShift, t - 0.20);
  events->release(kRightShift, t - 0.15);
  events->press(kRightShift, t - 0.04);
  // Draining delivers the events all at once now: the double tap is noticed 40 ms after its second
  // press, and the lag is reported in milliseconds.
  vt.drain();
  ASSERT_EQ(lags.size(), 1u);
  EXPECT_NEAR(lags[0], 40, 1e-6);
}

TEST(ModifierTapTest, ChoicesKeepTheirCodesAndOrderAndUnknownCodesGiveRightShift) {
  std::vector<std::uint16_t> codes;
  for (const auto& c : ModifierTap::Choice::all()) codes.push_back(c.keyCode);
  namespace p = orvak::platform;
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{kRightShift, kRightAlt, p::kRightSuper, p::kRightControl,
                                               p::kLeftControl, p::kLeftAlt}));
  EXPECT_EQ(ModifierTap::Choice::with(p::kLeftControl).name, "Left Control");
  // Codes outside the choices, including 0 and 65535, all give the first choice.
  for (std::uint16_t code : {kLeftSuper, kLeftShift, std::uint16_t{0}, kH, std::uint16_t{65535}}) {
    EXPECT_EQ(ModifierTap::Choice::with(code), ModifierTap::Choice::all().front()) << code;
  }
  using M = orvak::platform::Modifiers;
  // Left and right keys share one modifier flag. Non-modifier keys, Caps Lock among them, map to
  // function.
  const std::vector<std::pair<std::uint16_t, M::Key>> flags{
      {p::kRightSuper, M::super}, {kLeftSuper, M::super},     {kLeftShift, M::shift},
      {kRightShift, M::shift},      {p::kLeftAlt, M::alt},     {kRightAlt, M::alt},
      {p::kLeftControl, M::control}, {p::kRightControl, M::control}, {kCapsLock, M::function},
      {kH, M::function}};
  for (const auto& [code, flag] : flags) EXPECT_EQ(ModifierTap::flag(code), flag) << code;
}

// The first tap starts work a double tap will need: only a lone press and release of the key,
// never one that is part of typing or of a chord, and never the second tap itself.
TEST(ModifierTapTest, AFirstTapIsALonePressAndReleaseOfTheKey) {
  using S = Step;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> taps;  // ms of each first tap's release
  } cases[] = {
      {"a lone tap", {{0, S::down, kRightShift}, {100, S::up, kRightShift}}, {100}},
      {"a double tap: its first tap only",
       {{0, S::down, kRightShift}, {100, S::up, kRightShift}, {200, S::down, kRightShift}, {300, S::up, kRightShift}},
       {100}},
      {"Shift with a letter is typing",
       {{0, S::down, kRightShift}, {50, S::down, kH}, {80, S::up, kH}, {120, S::up, kRightShift}},
       {}},
      {"with the other Shift held", {{0, S::down, kLeftShift}, {10, S::down, kRightShift}, {100, S::up, kRightShift}},
       {}},
      {"a press longer than a tap", {{0, S::down, kRightShift}, {351, S::up, kRightShift}}, {}},
      {"a hold", {{0, S::down, kRightShift}, {1000, S::up, kRightShift}}, {}},
  };
  for (const auto& c : cases) {
    dispatch::VirtualTime vt;
    auto desktop = orvak::sim::SimDesktop::fromJson(orvak::json::parse(R"({"applications": []})"), "keys");
    auto events = std::make_shared<orvak::sim::SimEvents>(desktop);
    auto tap = ModifierTap::make(events, ModifierTap::Choice::with(kRightShift));
    // A hold callback is installed, so a long press is timed as a hold and is no first tap.
    tap->onHoldStart = [] {};
    const double t0 = dispatch::monotonicSeconds();
    std::vector<int> seen;
    // onFirstTap reports the time of the tap's release, which the cases list.
    tap->onFirstTap = [&](double t) { seen.push_back(static_cast<int>(std::lround((t - t0) * 1000))); };
    tap->start();
    for (const Step& s : c.steps) {
      const double t = t0 + s.ms / 1000.0;
      if (s.what == S::down) events->press(s.key, t);
      if (s.what == S::up) events->release(s.key, t);
    }
    // Five virtual seconds let every timer in each case fire.
    vt.advance(5);
    EXPECT_EQ(seen, c.taps) << c.name;
  }
}
