// Keys heard by X and by the accessibility service at once are counted once: counted twice, one
// tap of the trigger key would read as a double tap.
#include <gtest/gtest.h>

#include <optional>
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
};

// What the stream delivers, as "+62" (went down), "-62" (came up), "k38" (another key down).
std::vector<std::string> deliveredFrom(const std::vector<Heard>& heard) {
  KeyStream stream;
  std::vector<std::string> out;
  for (const auto& h : heard) {
    if (auto k = stream.hear(h.source, h.key, h.down, h.at, h.at)) {
      if (k->kind == KeyEvent::Kind::keyDown) {
        out.push_back("k" + std::to_string(k->keyCode));
      } else {
        out.push_back((h.down ? "+" : "-") + std::to_string(k->keyCode));
      }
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

TEST(KeyStream, ModifiersHeldFollowTheKeysCountedOnce) {
  KeyStream stream;
  stream.reset({}, /*capsLock=*/true);
  stream.hear(X, kLeftCtrl, true, 0.0, 0.0);
  stream.hear(A, kLeftCtrl, true, 0.0, 0.002);  // its twin
  const auto shift = stream.hear(X, kRightShift, true, 0.1, 0.1);
  ASSERT_TRUE(shift);
  EXPECT_EQ(shift->flags, (Modifiers{Modifiers::control, Modifiers::shift, Modifiers::capsLock}));
  stream.hear(X, kLeftCtrl, false, 0.2, 0.2);
  // The twin of the release finds Control already up: nothing more is told.
  EXPECT_FALSE(stream.hear(A, kLeftCtrl, false, 0.2, 0.21));
  const auto up = stream.hear(X, kRightShift, false, 0.3, 0.3);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->flags, Modifiers{Modifiers::capsLock});
}

}  // namespace
}  // namespace orvak::platform
