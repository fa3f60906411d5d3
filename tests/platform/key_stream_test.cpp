// Keys heard by X and by the accessibility service at once are counted once: counted twice, one
// tap of the trigger key would read as a double tap.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/key_stream.h"

namespace orvak::platform {
namespace {

using Source = KeyStream::Source;
constexpr auto X = Source::x11;
constexpr auto A = Source::accessibility;
constexpr std::uint16_t kLeftCtrl = kLeftControl;
constexpr std::uint16_t kLetterA = kA;

struct Heard {
  Source source;
  std::uint16_t key;
  bool down;
  double at;  // arrival, seconds
  std::optional<Modifiers> with = std::nullopt;  // the modifiers the toolkit says were held
};

// What the stream delivers, as "+62" (went down), "-62" (came up), "k38" (another key down).
// `keyboard`: what X says the keyboard holds (none: X cannot tell); `held`: the modifiers down as
// the watch started.
// With `withFlags`, each event also shows the modifiers held after it: "+62 shift,control".
std::vector<std::string> deliveredFrom(const std::vector<Heard>& heard,
                                       std::optional<std::set<std::uint16_t>> keyboard = std::nullopt,
                                       std::set<std::uint16_t> held = {}, bool withFlags = false) {
  KeyStream stream;
  stream.reset(std::move(held), false);
  stream.setKeyboard([keyboard] { return keyboard; });
  std::vector<std::string> out;
  for (const auto& h : heard) {
    const auto events = stream.hear(h.source, h.key, h.down, h.at, h.at, h.with);
    for (std::size_t i = 0; i < events.size(); ++i) {
      const KeyEvent& k = events[i];
      // Before the key's own event come only releases of modifiers found up.
      const bool own = i + 1 == events.size() && k.keyCode == h.key;
      std::string line = k.kind == KeyEvent::Kind::keyDown ? "k" + std::to_string(k.keyCode)
                                                            : (own && h.down ? "+" : "-") + std::to_string(k.keyCode);
      if (withFlags) {
        std::string names;
        for (const auto& n : k.flags.names()) names += (names.empty() ? "" : ",") + n;
        line += " " + (names.empty() ? std::string("-") : names);
      }
      out.push_back(line);
    }
  }
  return out;
}

struct StreamCase {
  const char* what;
  std::vector<Heard> heard;
  std::vector<std::string> delivered;
};

TEST(KeyStream, EachKeyIsCountedOnceWhicheverWatchHearsItFirst) {
  const StreamCase cases[] = {
      {"an X11 window in front of a Wayland session: X and the toolkit both tell of a double tap",
       {{X, kRightShift, true, 0.000}, {A, kRightShift, true, 0.004}, {X, kRightShift, false, 0.080},
        {A, kRightShift, false, 0.083}, {X, kRightShift, true, 0.200}, {A, kRightShift, true, 0.206},
        {X, kRightShift, false, 0.280}, {A, kRightShift, false, 0.290}},
       {"+62", "-62", "+62", "-62"}},
      {"the accessibility service first, X a little later",
       {{A, kRightShift, true, 0.000}, {X, kRightShift, true, 0.010}, {A, kRightShift, false, 0.080},
        {X, kRightShift, false, 0.090}},
       {"+62", "-62"}},
      {"one tap whose twins lag past a release: still one tap, not two",
       {{X, kRightShift, true, 0.000}, {X, kRightShift, false, 0.060}, {A, kRightShift, true, 0.070},
        {A, kRightShift, false, 0.120}},
       {"+62", "-62"}},
      {"a Wayland window in front: only the toolkit tells, and a double tap stays a double tap",
       {{A, kRightShift, true, 0.000}, {A, kRightShift, false, 0.080}, {A, kRightShift, true, 0.200},
        {A, kRightShift, false, 0.280}},
       {"+62", "-62", "+62", "-62"}},
      {"a GTK 4 window in front of X: X alone tells, nothing waits for a twin",
       {{X, kRightShift, true, 0.000}, {X, kRightShift, false, 0.080}, {X, kRightShift, true, 0.200},
        {X, kRightShift, false, 0.280}},
       {"+62", "-62", "+62", "-62"}},
      {"the same key from the other watch long after is a new press, not a twin",
       {{X, kRightShift, true, 0.000}, {X, kRightShift, false, 0.080}, {A, kRightShift, true, 1.000},
        {A, kRightShift, false, 1.080}},
       {"+62", "-62", "+62", "-62"}},
      {"typing while the key is held: the typed key is told once, and a twin never crosses keys",
       {{X, kRightShift, true, 0.000}, {A, kRightShift, true, 0.002}, {A, kLetterA, true, 0.050},
        {X, kLetterA, true, 0.052}, {X, kLetterA, false, 0.090}, {A, kLetterA, false, 0.091},
        {X, kRightShift, false, 0.120}, {A, kRightShift, false, 0.121}},
       {"+62", "k38", "-62"}},
      {"a press and a release of one key are no twins of each other",
       {{X, kLeftCtrl, true, 0.000}, {A, kLeftCtrl, false, 0.030}},
       {"+37", "-37"}},
  };
  for (const auto& c : cases) EXPECT_EQ(deliveredFrom(c.heard), c.delivered) << c.what;
}

struct LostCase {
  const char* what;
  std::vector<Heard> heard;
  std::optional<std::set<std::uint16_t>> keyboard;  // what X says is down; none: it cannot tell
  std::vector<std::string> delivered;
  std::set<std::uint16_t> heldAtStart = {};
};

// A release that never came (Ctrl+Q closed the window that had the key) is found from the next
// key's news: from then on the modifier is not held, and the double tap after it is a double tap
// again. Only the key itself, pressed again, is told as up first.
TEST(KeyStream, AModifierWhoseReleaseWentUnheardIsReleasedWhenTheKeyboardShowsItUp) {
  const Modifiers none{};
  const Modifiers control{Modifiers::control};
  const LostCase cases[] = {
      {"Ctrl+Q closed a Wayland window; the next window's keys come with Control up",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kLetterA, true, 0.1, control}, {A, kRightShift, true, 2.0, none},
        {A, kRightShift, false, 2.1, Modifiers{Modifiers::shift}}},
       std::nullopt,
       {"+37 control", "k38 control", "+62 shift", "-62 -"}},
      {"Control truly held while Shift is pressed stays held",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kRightShift, true, 2.0, control}},
       std::nullopt,
       {"+37 control", "+62 shift,control"}},
      {"a key typed just before Control, told late, says nothing of a Control just pressed",
       {{X, kLeftCtrl, true, 0.0}, {A, kLetterA, true, 0.2, none}},
       std::nullopt,
       {"+37 control", "k38 control"}},
      {"the other Control key pressed with Control up leaves only itself held",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kRightControl, true, 1.0, none}, {A, kRightControl, false, 1.1, control}},
       std::nullopt,
       {"+37 control", "+105 control", "-105 -"}},
      {"a Control key's own release counts Control held: the other one stays",
       {{A, kLeftCtrl, true, 0.0, none}, {A, kRightControl, true, 0.1, control},
        {A, kRightControl, false, 1.0, control}, {A, kLetterA, true, 1.1, control}},
       std::nullopt,
       {"+37 control", "+105 control", "-105 control", "k38 control"}},
      {"the trigger pressed again after its release went unheard: a release, then the press",
       {{A, kRightShift, true, 0.0, none}, {A, kRightShift, true, 5.0, none}, {A, kRightShift, false, 5.1, none}},
       std::nullopt,
       {"+62 shift", "-62 -", "+62 shift", "-62 -"}},
      {"X holds the keyboard (an X11 window in front) and shows Control up",
       {{X, kLeftCtrl, true, 0.0}, {X, kRightShift, true, 2.0}},
       std::set<std::uint16_t>{},
       {"+37 control", "+62 shift"}},
      {"X shows Control still down: held",
       {{X, kLeftCtrl, true, 0.0}, {X, kRightShift, true, 2.0}},
       std::set<std::uint16_t>{kLeftCtrl},
       {"+37 control", "+62 shift,control"}},
      {"X cannot tell (a Wayland window in front) and the key came without a toolkit's word: held",
       {{X, kLeftCtrl, true, 0.0}, {X, kRightShift, true, 2.0}},
       std::nullopt,
       {"+37 control", "+62 shift,control"}},
      {"a modifier held as the watch started is checked at the first key",
       {{X, kLetterA, true, 0.0}},
       std::set<std::uint16_t>{},
       {"k38 -"},
       {kLeftCtrl}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deliveredFrom(c.heard, c.keyboard, c.heldAtStart, /*withFlags=*/true), c.delivered) << c.what;
  }
}

TEST(KeyStream, ModifiersHeldFollowTheKeysCountedOnce) {
  KeyStream stream;
  stream.reset({}, /*capsLock=*/true);
  stream.hear(X, kLeftCtrl, true, 0.0, 0.0);
  stream.hear(A, kLeftCtrl, true, 0.0, 0.002);  // its twin
  const auto shift = stream.hear(X, kRightShift, true, 0.1, 0.1);
  ASSERT_EQ(shift.size(), 1u);
  EXPECT_EQ(shift[0].flags, (Modifiers{Modifiers::control, Modifiers::shift, Modifiers::capsLock}));
  stream.hear(X, kLeftCtrl, false, 0.2, 0.2);
  // The twin of the release finds Control already up: nothing more is told.
  EXPECT_TRUE(stream.hear(A, kLeftCtrl, false, 0.2, 0.21).empty());
  const auto up = stream.hear(X, kRightShift, false, 0.3, 0.3);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].flags, Modifiers{Modifiers::capsLock});
}

}  // namespace
}  // namespace orvak::platform
