/*
 * Drives the reading pill in virtual time, over a panel that records its frames and calls and over
 * screens whose areas each test sets. Text passed to show and flash becomes a PillState of kind,
 * state and sub, some with timed ends, while playerChanged supplies the read the pill returns to
 * once a message or notice ends. Placement runs through fit, onSize and standBeside: the panel is
 * centred on the available area of the window's screen, or else the pointer's, grows at once and
 * narrows after a wait. Every timer lives on dispatch::VirtualTime, so each test advances the
 * clock to just before or just after an end.
 */
#include "app/pill/pill.h"

#include <gtest/gtest.h>

#include "app/pill/pill_doubles.h"
#include "core/base/dispatch.h"

namespace orvak {
namespace {

using PillKind = PillState::Kind;

// A 1920 x 1080 screen whose available area stops 40 px above its bottom (a panel below).
constexpr ax::Rect kMainArea{0, 0, 1920, 1040};

// The pill is made over the main screen's available area, and every model change appends its curve
// (possibly none) to curves for tests that check how a change animates.
class PillTest : public ::testing::Test {
 protected:
  PillTest() {
    screens->main = kMainArea;
    pill = Pill::make(panel, screens);
    pill->model().onChange = [this](std::optional<Curve> c) { curves.push_back(c); };
  }

  // The serial is left at its default; the model assigns its own, so tests copy it over before
  // comparing whole states.
  PillState reading(std::string progress = "3 / 10", float speed = 1.0f) {
    PillState s;
    s.kind = PillKind::reading;
    s.state = "Reading";
    s.sub = "An article";
    s.progress = std::move(progress);
    s.speed = speed;
    return s;
  }
  const PillState& shown() const { return pill->model().state(); }
  // Taken as "ordered out" once the panel is no longer visible, which happens only after a hide's
  // delay.
  bool panelOut() const { return !panel->isVisible(); }

  dispatch::VirtualTime vt;
  std::shared_ptr<RecordingPanel> panel = std::make_shared<RecordingPanel>();
  std::shared_ptr<FixedScreens> screens = std::make_shared<FixedScreens>();
  std::shared_ptr<Pill> pill;
  std::vector<std::optional<Curve>> curves;
};

// Each flash text maps to a kind, state and sub, a lifetime, and whether it adds to the saved
// count. Matching is on whole, case-sensitive text, so "Going back now" and "highlighted" fall
// through to plain info.
TEST_F(PillTest, FlashTable) {
  struct Case {
    std::string text;
    std::optional<std::string> note;
    PillKind kind;
    std::string state, sub;
    std::optional<double> stays;  // none: stays until the next message
    int saved;
  };
  const Case table[] = {
      {"Listening more words", {}, PillKind::listening, "Listening…", "", {}, 0},
      {"Highlighted", {}, PillKind::saved, "Highlighted", "Saved to your notes", 1.6, 1},
      {"Note saved", std::string("buy milk"), PillKind::saved, "Note saved", "“buy milk”", 2.2, 1},
      {"Note saved", {}, PillKind::saved, "Note saved", "Saved to your notes", 2.2, 1},
      {"Going back", {}, PillKind::info, "Going back", "", 1.1, 0},
      {"From the top", {}, PillKind::info, "From the top", "", 1.1, 0},
      {"Thinking…", {}, PillKind::working, "Thinking", "", {}, 0},
      {"Summarizing…", {}, PillKind::working, "Summarizing", "", {}, 0},
      {"Answer: It is blue.", {}, PillKind::info, "Orvak", "It is blue.", {}, 0},
      {"Keep reading?", {}, PillKind::listening, "Keep reading?", "Say yes, or ask another question", 6.0, 0},
      {"Read it?", {}, PillKind::listening, "Read it to you?", "Say yes, or ask something else", 6.0, 0},
      {"Paused · because a call began", {}, PillKind::info, "Paused", "because a call began", 3.0, 0},
      {"Page cut · Chromium took too long to show the rest", {}, PillKind::info, "Page cut",
       "Chromium took too long to show the rest", 3.0, 0},
      {"Couldn't reach the voice", {}, PillKind::warn, "Couldn't reach the voice", "", 2.8, 0},
      {kUnplacedNote, {}, PillKind::info, "Reading without the highlight", "This desktop doesn't say where the window is",
       4.0, 0},
      {kUnplacedShellNote, {}, PillKind::info, "Reading without the highlight",
       "Switch on Orvak's GNOME extension for it", 4.0, 0},
      {"Going back now", {}, PillKind::info, "Going back now", "", 1.6, 0},  // equality, not a beginning
      {"highlighted", {}, PillKind::info, "highlighted", "", 1.6, 0},         // case counts
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.text);
    // show begins a new read, resetting savedThisRead to 0, so each row's expected count stands
    // alone.
    pill->show("Reading Browser…", Pill::Tone::working);  // a read starts; the count is 0
    pill->flash(c.text, c.note);
    EXPECT_EQ(shown().kind, c.kind);
    EXPECT_EQ(shown().state, c.state);
    EXPECT_EQ(shown().sub, c.sub);
    EXPECT_EQ(pill->savedThisRead(), c.saved);
    EXPECT_FALSE(pill->model().controls());
    ASSERT_TRUE(pill->transient().has_value());
    if (c.stays) {
      // For Highlighted at 1.6 s, the state is still up at 1.59 s and gone at 1.61 s; with no read
      // under it, the pill hides.
      vt.advance(*c.stays - 0.01);
      EXPECT_EQ(shown().state, c.state) << "still up just before its end";
      vt.advance(0.02);
      EXPECT_FALSE(pill->transient().has_value()) << "ended";
      EXPECT_FALSE(pill->model().shown()) << "no read on: the pill hides";
    } else {
      // A message with no lifetime stays a full minute later, with no end queued.
      vt.advance(60);
      EXPECT_EQ(shown().state, c.state) << "stays until the next message";
      EXPECT_FALSE(pill->transientPending());
    }
    // A second is well past the hide's order-out delay, so each row starts from a hidden panel.
    pill->hide();
    vt.advance(1);
  }
}

TEST_F(PillTest, EmptyFlashRestoresTheReadOrHides) {
  pill->flash("Thinking…");
  // An empty flash ends the message; with no read known, the pill hides.
  pill->flash("");
  EXPECT_FALSE(pill->model().shown()) << "no read: hides";

  pill->playerChanged(reading());
  pill->flash("Thinking…");
  // A player update while a message is up is stored, not shown, and becomes what the empty flash
  // restores.
  pill->playerChanged(reading("4 / 10"));  // arrives while the message is up: stored only
  EXPECT_EQ(shown().state, "Thinking");
  pill->flash("");
  EXPECT_EQ(shown(), [&] {
    auto s = reading("4 / 10");
    // Only the serial is taken from the model, as the model sets it itself.
    s.serial = shown().serial;
    return s;
  }());
  EXPECT_TRUE(pill->model().controls());
  EXPECT_FALSE(panel->ignoresMouse());
}

TEST_F(PillTest, ShowTones) {
  struct Case {
    std::string text;
    Pill::Tone tone;
    PillKind kind;
    std::string state, sub;
  };
  // "Reading X…" splits into the state "Reading" and the sub, with the ellipses trimmed. Text of
  // nine characters or fewer stays whole, with characters counted so that "e" plus a combining
  // accent counts as one, making "Reading é" nine like "Reading a". The listening tone always
  // shows "Listening…".
  const Case table[] = {
      {"Reading Browser…", Pill::Tone::working, PillKind::working, "Reading", "Browser"},
      {"Reading …Text Editor…", Pill::Tone::working, PillKind::working, "Reading", "Text Editor"},
      {"Reading a", Pill::Tone::working, PillKind::working, "Reading a", ""},  // exactly 9 characters
      {"Reading é", Pill::Tone::working, PillKind::working, "Reading é", ""},  // "e" + combining accent: 9
      {"Reading…", Pill::Tone::working, PillKind::working, "Reading", ""},
      {"Signing in…", Pill::Tone::working, PillKind::working, "Signing in", ""},
      {"…Done…", Pill::Tone::info, PillKind::info, "…Done…", ""},
      {"No voice", Pill::Tone::warn, PillKind::warn, "No voice", ""},
      {"whatever", Pill::Tone::listening, PillKind::listening, "Listening…", ""},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.text);
    pill->show(c.text, c.tone);
    EXPECT_EQ(shown().kind, c.kind);
    EXPECT_EQ(shown().state, c.state);
    EXPECT_EQ(shown().sub, c.sub);
    EXPECT_EQ(shown().speed, 1.0f);
    EXPECT_FALSE(pill->model().controls());
  }
  // A lifetime passed to show hides the pill after it: still shown at 2.79 s, gone at 2.81 s.
  pill->show("Couldn't start", Pill::Tone::warn, 2.8);
  vt.advance(2.79);
  EXPECT_TRUE(pill->model().shown());
  vt.advance(0.02);
  EXPECT_FALSE(pill->model().shown());
}

// serial counts changes of kind, state or sub. Progress and speed leave it, an incoming serial is
// ignored, and a repeat of the same state adds nothing, so the count goes first, first + 1, first
// + 2.
TEST_F(PillTest, SerialCountsChangesOfKindStateOrSub) {
  pill->playerChanged(reading("1 / 10", 1.0f));
  const auto first = shown().serial;
  pill->playerChanged(reading("2 / 10", 1.5f));
  EXPECT_EQ(shown().serial, first) << "progress and speed keep it";
  EXPECT_EQ(shown().progress, "2 / 10");
  auto paused = reading("2 / 10", 1.5f);
  paused.kind = PillKind::paused;
  paused.state = "Paused";
  paused.serial = 99;  // ignored
  pill->playerChanged(paused);
  EXPECT_EQ(shown().serial, first + 1);
  auto other = paused;
  other.sub = "Another page";
  pill->playerChanged(other);
  EXPECT_EQ(shown().serial, first + 2);
  pill->playerChanged(other);
  EXPECT_EQ(shown().serial, first + 2);
  // A state change of a visible pill eases; one from hidden enters.
  EXPECT_EQ(curves.back(), std::optional<Curve>(Curve::ease));
}

TEST_F(PillTest, FinishCountsTheReadsSavesThenHides) {
  pill->show("Reading Browser…", Pill::Tone::working);
  pill->flash("Highlighted");
  pill->flash("Highlighted");
  pill->flash("Note saved", std::string("later"));
  // Two highlights and a note make 3 saved; the finished state lasts 2.4 s, and the panel is
  // ordered out 0.3 s later.
  pill->finish();
  EXPECT_EQ(shown().kind, PillKind::finished);
  EXPECT_EQ(shown().state, "Finished");
  EXPECT_EQ(shown().sub, "3 saved to your notes");
  vt.advance(2.39);
  EXPECT_TRUE(pill->model().shown());
  vt.advance(0.02);
  EXPECT_FALSE(pill->model().shown());
  vt.advance(0.3);
  EXPECT_TRUE(panelOut());

  // The new show resets the count, so a finish with nothing saved has an empty sub.
  pill->show("Reading Browser…", Pill::Tone::working);
  pill->finish();
  EXPECT_EQ(shown().sub, "") << "a new read counts from 0";
}

TEST_F(PillTest, NoticeEndsAfterEightSecondsOrThreeAfterThePointerLeaves) {
  pill->playerChanged(reading());
  int ran = 0;
  // A notice shows as a warn state whose card takes clicks, and it lasts 8 s while the pointer is
  // not over it.
  pill->notice("Voice unavailable", "Using this computer's voice", true, "Settings", "warning", [&] { ++ran; });
  ASSERT_TRUE(pill->model().notice().has_value());
  EXPECT_EQ(pill->model().notice()->title, "Settings");
  EXPECT_EQ(shown().kind, PillKind::warn);
  EXPECT_TRUE(pill->model().controls()) << "the card takes clicks";
  // 7.9 s is still within the 8 s; 8.1 s is past it, and the read underneath returns.
  vt.advance(7.9);
  EXPECT_TRUE(pill->model().notice().has_value());
  vt.advance(0.2);
  EXPECT_FALSE(pill->model().notice().has_value());
  EXPECT_EQ(shown().kind, PillKind::reading) << "the read comes back";

  pill->notice("Saved", "", false, "Open", "doc", [&] { ++ran; });
  // While hovered the notice has no end; leaving starts a 3 s end, still up at 2.9 s and gone at
  // 3.1 s.
  pill->hovered(true);
  vt.advance(30);
  EXPECT_TRUE(pill->model().notice().has_value()) << "stays while hovered";
  pill->hovered(false);
  vt.advance(2.9);
  EXPECT_TRUE(pill->model().notice().has_value());
  vt.advance(0.2);
  EXPECT_FALSE(pill->model().notice().has_value());
  EXPECT_EQ(ran, 0) << "ending is not pressing";
}

TEST_F(PillTest, NoticeButtonRunsOnceClearsTheCardAndRestores) {
  // Run once over a read and once with none, to check that the button restores whichever was
  // there.
  for (bool reading_ : {true, false}) {
    SCOPED_TRACE(reading_);
    if (reading_) {
      pill->playerChanged(reading());
    }
    int ran = 0;
    pill->notice("Signed out", "Sign in again", false, "Sign in", "person", [&] { ++ran; });
    const auto run = pill->model().notice()->run;
    // The stored action is called as the card's button would call it: it runs the callback once,
    // clears the card, and drops the card's timed end.
    run();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(pill->model().notice().has_value());
    EXPECT_FALSE(pill->transientPending()) << "its timed end is gone with it";
    EXPECT_EQ(pill->model().shown(), reading_);
    if (reading_) {
      EXPECT_EQ(shown().kind, PillKind::reading);
    }
    // Ten seconds are well past the notice's 8 s, and still nothing runs again.
    vt.advance(10);
    EXPECT_EQ(ran, 1);
    pill->hide();
    vt.advance(1);
  }
}

// hide drops a notice rather than keeping it for later, so the next show starts without one.
TEST_F(PillTest, HideClearsANoticeSoItNeverReturns) {
  pill->notice("Signed out", "", false, "Sign in", "person", [] {});
  pill->hide();
  EXPECT_FALSE(pill->model().notice().has_value());
  pill->show("Reading Browser…", Pill::Tone::working);
  EXPECT_FALSE(pill->model().notice().has_value());
}

TEST_F(PillTest, FitGrowsAtOnceAndNarrowsLater) {
  pill->show("Reading Browser…", Pill::Tone::working);
  // onSize rounds 300.2 up to 301. Centred on 960, x is 960 - 150.5 = 809.5, which rounds to 810;
  // y is 1040 + 6 - 114 = 932.
  pill->model().onSize(300.2, 114);  // the view's measured size; sizes round up
  // Centred, the capsule 28 above the available bottom: the panel's bottom 6 below it.
  EXPECT_EQ(panel->frame(), (ax::Rect{810, 1040 + 6 - 114, 301, 114}));
  pill->fit(400, 114);
  EXPECT_EQ(panel->frame().width, 400) << "growing: at once";
  // A narrower size is held back so brief shrinks do not make the pill jitter.
  pill->fit(250, 114);
  EXPECT_EQ(panel->frame().width, 400) << "narrowing waits";
  vt.advance(0.2);
  // The width still at 400 at 0.4 s shows the newer size did not end the wait early; by 0.55 s it
  // has taken the newer 260.
  pill->fit(260, 114);  // a newer size within the wait replaces it
  vt.advance(0.2);
  EXPECT_EQ(panel->frame().width, 400);
  vt.advance(0.15);
  EXPECT_EQ(panel->frame().width, 260);
  EXPECT_FALSE(pill->shrinkPending());

  pill->hide();
  vt.advance(1);
  pill->fit(120, 80);
  // A hidden pill has nothing to jitter, so even a narrower size applies at once.
  EXPECT_EQ(panel->frame().width, 120) << "a hidden pill: at once";
}

// "Read from here" must not move under the pointer that goes to it: the controls a hover adds
// widen the pill to the right, and it is centred again after the pointer left.
TEST_F(PillTest, HoverWidensThePillToTheRightWithoutMovingWhatIsAlreadyThere) {
  pill->show("Reading Browser…", Pill::Tone::working);
  // 960 - 150 gives x 810, the centred left edge kept below.
  pill->fit(300, 114);
  const double left = panel->frame().x;
  pill->hovered(true);
  // While hovered, growth goes to the right from the same x rather than staying centred.
  pill->fit(560, 114);  // the controls came in
  EXPECT_EQ(panel->frame().x, left) << "the left edge, and all it holds, stays";
  EXPECT_EQ(panel->frame().width, 560);
  pill->hovered(false);
  pill->fit(300, 114);
  vt.advance(0.4);
  // After hovering ends, the narrower fit waits as usual and then centres again at 810.
  EXPECT_EQ(panel->frame(), (ax::Rect{810, 1040 + 6 - 114, 300, 114})) << "centred again";
  // Near the screen's right edge it grows only as far as the screen allows.
  pill->hovered(true);
  // Clamped so the right edge stops at 1920, the screen's right side.
  pill->fit(1900, 114);
  EXPECT_EQ(panel->frame().x + panel->frame().width, 1920);
}

TEST_F(PillTest, FitRoundsHalvesAwayFromZeroAndFollowsThePointersScreen) {
  screens->pointer = ax::Rect{-1001, 0, 1000, 800};  // a screen left of the main one
  pill->show("Working", Pill::Tone::info);
  // The pointer's screen is used when no window has been given. Its bottom is 0 + 800, so y is 800
  // + 6 - 60 = 746.
  pill->fit(201, 60);
  // midX -501 - 100.5 = -601.5 rounds to -602.
  EXPECT_EQ(panel->frame(), (ax::Rect{-602, 806 - 60, 201, 60}));
  EXPECT_EQ(pill->screenFrame(), screens->pointer);
}

// screenHolding returns the available area of the screen whose frame overlaps the window most. For
// a window from x 1620 to 2220 and 1080 tall, the left screen overlaps 300 × 1080 = 324000 against
// the right's 300 × 1024 = 307200, so the left wins. Ties go to the first screen, and no overlap
// at all, including a shared edge or a window of no size, gives none.
TEST(ScreenHolding, TheScreenShowingMostOfTheWindow) {
  // A 1920 x 1080 screen with a 40 px panel below, and a 1280 x 1024 one to its right with a 24 px
  // panel on top.
  const std::vector<ScreenAreas> screens = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                            {{1920, 0, 1280, 1024}, {1920, 24, 1280, 1000}}};
  struct Case {
    const char* what;
    ax::Rect window;
    std::optional<std::size_t> screen;
  };
  const Case table[] = {
      {"wholly on the left", {100, 100, 800, 600}, 0},
      {"wholly on the right", {2000, 100, 800, 600}, 1},
      {"more of it on the right", {1800, 100, 800, 600}, 1},
      {"more of it on the left", {1400, 100, 800, 600}, 0},
      {"taller on the left than the right screen reaches", {1620, 0, 600, 1080}, 0},
      {"the same on each: the first", {1820, 100, 200, 600}, 0},
      {"touching the left screen's edge only", {-800, 0, 800, 600}, std::nullopt},
      {"below every screen", {2000, 1100, 300, 300}, std::nullopt},
      {"of no size", {100, 100, 0, 0}, std::nullopt},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.what);
    // The expected value is the available area, not the frame, of the screen named in the row.
    const auto expected = c.screen ? std::optional(screens[*c.screen].available) : std::nullopt;
    EXPECT_EQ(screenHolding(screens, c.window), expected);
  }
}

// With two screens the pointer may be left on the other one (and under XWayland Orvak sees it only
// over X windows): the pill stands on the screen of the window being read, within its available
// area, and goes along when that window moves to the other screen mid-read.
TEST_F(PillTest, ThePillStandsOnTheScreenOfTheWindowReadAndFollowsItsMoves) {
  // The right screen's available area ends at 24 + 1000 = 1024, so the pill's bottom sits at 1030
  // there.
  constexpr ax::Rect kRightArea{1920, 24, 1280, 1000};  // a panel on top and one below
  screens->screens = {{{0, 0, 1920, 1080}, kMainArea}, {{1920, 0, 1280, 1024}, kRightArea}};
  screens->pointer = kMainArea;
  // Centre x is 1920 + 1280 / 2 = 2560, and the panel's bottom sits 6 below the available bottom,
  // as on the main screen.
  const auto onRight = [](double width, double height) {
    return ax::Rect{1920 + 640 - width / 2, 24 + 1000 + 6 - height, width, height};
  };
  const auto onMain = [](double width, double height) {
    return ax::Rect{960 - width / 2, 1040 + 6 - height, width, height};
  };

  pill->show("Reading Browser…", Pill::Tone::working);
  pill->fit(300, 114);
  EXPECT_EQ(panel->frame(), onMain(300, 114)) << "no window told yet: the pointer's screen";
  // A window's place moves the pill to that window's screen at once, without waiting.
  pill->standBeside(ax::Rect{2100, 200, 900, 700});
  EXPECT_EQ(panel->frame(), onRight(300, 114)) << "the window's place is told: at once";
  EXPECT_EQ(pill->screenFrame(), kRightArea);

  // Moved while it narrows, it goes over at once and narrows there after the wait.
  pill->fit(200, 114);
  // A width change still waiting is kept: the move keeps the old 300 width and the 200 applies
  // once the wait ends.
  pill->standBeside(ax::Rect{300, 200, 900, 700});
  EXPECT_EQ(panel->frame(), onMain(300, 114)) << "over at once, as wide as it was";
  vt.advance(0.4);
  EXPECT_EQ(panel->frame(), onMain(200, 114)) << "moved back with its window";

  // A move within the same screen leaves it be.
  const auto calls = panel->calls.size();
  // A window moving within the same screen causes no panel calls at all.
  pill->standBeside(ax::Rect{500, 300, 900, 700});
  EXPECT_EQ(panel->calls.size(), calls);

  // Hidden, it remembers the window for its next showing; a window on no screen leaves the
  // pointer's.
  pill->standBeside(ax::Rect{2000, 100, 800, 600});
  // The window is remembered while hidden, so the next show and fit put the pill on the right
  // screen.
  pill->hide();
  vt.advance(1);
  pill->show("Reading Browser…", Pill::Tone::working);
  pill->fit(300, 114);
  EXPECT_EQ(panel->frame(), onRight(300, 114));
  // A window overlapping no screen falls back to the pointer's screen, as does passing none.
  pill->standBeside(ax::Rect{-5000, 0, 800, 600});
  EXPECT_EQ(panel->frame(), onMain(300, 114));
  pill->standBeside(std::nullopt);
  EXPECT_EQ(pill->screenFrame(), kMainArea);
}

TEST_F(PillTest, TheCoveredAreaIsTheCapsuleOnScreenWhileShown) {
  EXPECT_EQ(pill->coveredArea(), std::nullopt) << "never shown";
  pill->show("Reading Browser…", Pill::Tone::working);
  pill->fit(300, 114);
  // The panel less its 34-point transparent margin: the capsule, 28 above the available bottom.
  EXPECT_EQ(pill->coveredArea(), (ax::Rect{810 + 34, 1040 - 28 - 46, 300 - 68, 46}));
  // The covered area is the panel frame less its margin: x 844, y 1040 - 28 - 46 = 966, width 232,
  // height 46; once hidden there is none.
  pill->hide();
  vt.advance(1);
  EXPECT_EQ(pill->coveredArea(), std::nullopt) << "hidden";
}

TEST_F(PillTest, WithoutAnyScreenThePanelStaysPut) {
  // With no screen at all, fit has no area to place the panel on and leaves the frame as it was.
  screens->main.reset();
  pill->show("Working", Pill::Tone::info);
  const auto before = panel->frame();
  pill->fit(500, 100);
  EXPECT_EQ(panel->frame(), before);
}

TEST_F(PillTest, HideOrdersOutLaterUnlessADisplayComesFirst) {
  pill->show("Working", Pill::Tone::info);
  EXPECT_TRUE(panel->isVisible());
  // Hiding gives the leave curve and stops the panel taking the mouse at once, but orders the
  // panel out only after 0.3 s: still visible at 0.29 s, gone at 0.31 s.
  pill->hide();
  EXPECT_FALSE(pill->model().shown());
  EXPECT_TRUE(panel->ignoresMouse());
  EXPECT_EQ(curves.back(), std::optional<Curve>(Curve::leave));
  vt.advance(0.29);
  EXPECT_TRUE(panel->isVisible());
  vt.advance(0.02);
  EXPECT_FALSE(panel->isVisible());

  pill->show("Working", Pill::Tone::info);
  pill->hide();
  vt.advance(0.1);
  // A flash within the hide's delay cancels the pending order-out, so the panel stays.
  pill->flash("Resuming");  // comes back before the panel went
  vt.advance(0.5);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(pill->model().shown());
}

TEST_F(PillTest, AtMostOneItemPerSlot) {
  pill->playerChanged(reading());
  for (int i = 0; i < 5; ++i) {
    pill->flash("Highlighted");
    // Each of the five rounds replaces the previous round's pending hide, message end and shrink
    // instead of adding new ones.
    pill->scheduleHide(10);
    pill->fit(300, 100);
    // Narrowing from 300 to 100 leaves a shrink waiting, the third pending item.
    pill->fit(100, 100);  // a pending shrink
  }
  // One hide, one message end and one shrink.
  EXPECT_EQ(vt.pending(), 3u);
}

TEST_F(PillTest, OfferChangesTheModelOnlyForANewValue) {
  pill->setOffer(std::string("Read from here"));
  EXPECT_EQ(pill->model().offer(), std::optional<std::string>("Read from here"));
  const auto changes = curves.size();
  // Setting the same offer again changes nothing in the model, so no curve is recorded.
  pill->setOffer(std::string("Read from here"));
  EXPECT_EQ(curves.size(), changes);
  // Clearing the offer counts as a new value and eases.
  pill->setOffer(std::nullopt);
  EXPECT_EQ(curves.size(), changes + 1);
  EXPECT_EQ(curves.back(), std::optional<Curve>(Curve::ease));
  EXPECT_FALSE(pill->model().offer().has_value());
}

TEST_F(PillTest, WorkItemsOutlivedByThePillDoNothing) {
  pill->show("Working", Pill::Tone::info, 1.0);
  pill->flash("Highlighted");
  // Items still queued must not keep the pill alive or act on it once it is gone.
  pill.reset();
  // The hide and the message end queued earlier run and do nothing, so the panel is never ordered
  // out.
  vt.advance(5);  // nothing to crash into
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace orvak
