#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "app/views/look/appearance.h"
#include "app/views/look/caret_rest.h"
#include "app/views/look/controls.h"
#include "app/views/look/palette.h"
#include "app/views/look/pieces.h"
#include "app/views/look/text_styles.h"
#include "app/views/shots/shots.h"
#include "tests/views/look_test.h"

namespace orvak::look {
namespace {

class LookWidgets : public test::LookTest {
 protected:
  void SetUp() override {
    setAppearance(Appearance::light);
    setReducedMotion(false);
  }
};

// The most opaque pixel of an image, in 0..255.
int maxAlpha(const QImage& img) {
  int best = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      best = std::max(best, qAlpha(img.pixel(x, y)));
    }
  }
  return best;
}

TEST_F(LookWidgets, DisabledPrimaryButtonIsFadedAndHasNoSheen) {
  MarginButton button("Continue", true);
  button.resize(160, 30);
  // Two instants: sheen resting off to the left, and mid-sweep over the label.
  auto at = [&](double t) {
    button.ticker().freeze(t);
    return views::renderWidget(button, 1).convertToFormat(QImage::Format_ARGB32);
  };
  EXPECT_NE(at(0.0), at(4.9)) << "an enabled primary button shows the moving sheen";
  button.setEnabled(false);
  const QImage resting = at(0.0);
  EXPECT_EQ(resting, at(4.9)) << "a disabled button has no sheen";
  // The fill is opaque ink, so the whole button's opacity shows in its most opaque pixel.
  EXPECT_NEAR(maxAlpha(resting), 0.38 * 255, 2);
  EXPECT_FALSE(button.showsSheen());
}

TEST_F(LookWidgets, ButtonOpacityByState) {
  EXPECT_DOUBLE_EQ(MarginButton::opacity(false, false), 0.38);
  EXPECT_DOUBLE_EQ(MarginButton::opacity(false, true), 0.38);
  EXPECT_DOUBLE_EQ(MarginButton::opacity(true, true), 0.75);
  EXPECT_DOUBLE_EQ(MarginButton::opacity(true, false), 1.0);
  MarginButton secondary("Later", false);
  EXPECT_FALSE(secondary.showsSheen());
}

// What a screen reader is told of a switch: a check box, checked while on, whoever turns it (a
// click, the reader's own action, or the setting changed elsewhere with the switch's signals
// blocked).
TEST_F(LookWidgets, SwitchReportsItsStateAsACheckBoxWhoeverTurnsIt) {
  OrbitSwitch sw;
  sw.resize(sw.sizeHint());
  auto* a11y = QAccessible::queryAccessibleInterface(&sw);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
  EXPECT_EQ(a11y->childCount(), 0);
  EXPECT_FALSE(a11y->state().checked);
  struct Turn {
    const char* how;
    std::function<void()> turn;
  };
  const Turn turns[] = {
      {"a click", [&] { QTest::mouseClick(&sw, Qt::LeftButton, {}, QPoint(19, 11)); }},
      {"the reader's action", [&] { a11y->actionInterface()->doAction(QAccessibleActionInterface::toggleAction()); }},
      {"the setting, signals blocked", [&] {
         const QSignalBlocker quiet(&sw);
         sw.setChecked(!sw.isChecked());
       }},
  };
  bool on = false;
  for (const auto& t : turns) {
    SCOPED_TRACE(t.how);
    t.turn();
    on = !on;
    EXPECT_EQ(sw.isChecked(), on);
    EXPECT_EQ(bool(a11y->state().checked), on);
  }
}

TEST_F(LookWidgets, SwitchKnobJumpsUnderReducedMotionAndSlidesOtherwise) {
  OrbitSwitch sw;
  sw.setAttribute(Qt::WA_DontShowOnScreen);
  sw.show();
  sw.setChecked(true);
  EXPECT_LT(sw.knob(), 1.0) << "the knob slides with the ease curve";
  setReducedMotion(true);
  sw.setChecked(false);
  EXPECT_EQ(sw.knob(), 0.0);
}

TEST_F(LookWidgets, TheKnobStandsOutFromItsTrackOnAndOffLightAndDark) {
  setReducedMotion(true);
  for (const Appearance a : {Appearance::light, Appearance::dark}) {
    setAppearance(a);
    for (const bool on : {false, true}) {
      OrbitSwitch sw;
      sw.setChecked(on);
      sw.resize(sw.sizeHint());
      QImage img(sw.size(), QImage::Format_ARGB32);
      img.fill(Margin::card.resolve(a));  // switches sit on cards
      sw.render(&img);
      const QColor knob = img.pixelColor(on ? 38 - 11 : 11, 11);
      const QColor track = img.pixelColor(on ? 6 : 38 - 5, 11);
      EXPECT_GT(std::abs(knob.lightness() - track.lightness()), 30)
          << (a == Appearance::dark ? "dark" : "light") << (on ? " on" : " off");
    }
  }
}

TEST_F(LookWidgets, HeadlineAndEyebrowRuns) {
  EXPECT_EQ(Headline("Read it", std::nullopt, 30).run(), "Read it");
  EXPECT_EQ(Headline("Read it", QString("aloud"), 30).run(), "Read it aloud");
  EXPECT_EQ(Eyebrow("Step one", std::nullopt, false).run(), "STEP ONE");
  EXPECT_EQ(Eyebrow("Step one", QString("of three"), false).run(), "STEP ONE  OF THREE");
}

TEST_F(LookWidgets, EyebrowRuleOnlyWhenAsked) {
  Eyebrow plain("Voice", std::nullopt, false);
  Eyebrow ruled("Voice", std::nullopt, true);
  EXPECT_FALSE(plain.layout().rule.has_value());
  ASSERT_TRUE(ruled.layout().rule.has_value());
  EXPECT_EQ(ruled.layout().rule->width(), 48);
  EXPECT_EQ(ruled.layout().rule->left(), ruled.layout().text.right() + 12);
  EXPECT_EQ(ruled.sizeHint().width(), plain.sizeHint().width() + 60);
}

TEST_F(LookWidgets, StatusDotNotOkHasNoRing) {
  // A ring would reach past the 8 px dot; nothing may be drawn outside it when not ok.
  for (bool ok : {true, false}) {
    StatusDot dot(ok);
    dot.ticker().freeze(0.6);
    const QImage img = views::renderWidget(dot, 1).convertToFormat(QImage::Format_ARGB32);
    int outside = 0;
    const QPointF c = QRectF(img.rect()).center();
    for (int y = 0; y < img.height(); ++y) {
      for (int x = 0; x < img.width(); ++x) {
        if (QLineF(c, QPointF(x + 0.5, y + 0.5)).length() > 5.5 && qAlpha(img.pixel(x, y)) > 0) {
          ++outside;
        }
      }
    }
    EXPECT_EQ(outside > 0, ok) << (ok ? "ok has its ring" : "not ok has a ring");
  }
}

TEST_F(LookWidgets, TheHeroOrbsGlowFadesOutInsideItsWidgetAtEverySize) {
  // Sizes the windows use; the breath at its widest.
  for (const double size : {14.0, 16.0, 26.0, 92.0}) {
    HeroOrb orb(size);
    orb.ticker().freeze(1.5);
    orb.resize(orb.sizeHint());
    const QImage img = views::renderWidget(orb, 1).convertToFormat(QImage::Format_ARGB32);
    int edge = 0;
    for (int i = 0; i < img.width(); ++i) {
      for (const QPoint p : {QPoint(i, 0), QPoint(i, img.height() - 1), QPoint(0, i), QPoint(img.width() - 1, i)}) {
        edge = std::max(edge, qAlpha(img.pixel(p)));
      }
    }
    EXPECT_LE(edge, 2) << "size " << size << ": the glow is cut by the widget's edge";
    EXPECT_GT(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 250) << size;
  }
}

// An idle window costs nothing: a piece draws frames only while its motion shows something (its
// entrance, a hover, work under way), only while it can be seen, and never under reduced motion.
TEST_F(LookWidgets, MovingPiecesDrawOnlyWhileTheyShowAChange) {
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
    setReducedMotion(reduced);
    double t = 100;
    const auto clock = [&t] { return t; };
    QWidget window;
    window.resize(400, 200);
    auto* orb = new HeroOrb(60, &window);
    auto* dot = new StatusDot(true, &window);
    auto* primary = new MarginButton("Go", true, &window);
    auto* secondary = new MarginButton("Later", false, &window);
    auto* spinner = new Spinner(&window);
    for (FrameTicker* ticker : {&orb->ticker(), &dot->ticker(), &primary->ticker(), &secondary->ticker(), &spinner->ticker()}) {
      ticker->setClock(clock);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Entrances: the orb's breath, the dot's pulses, the primary button's sweep; the spinner turns
    // while it is shown; a secondary button has nothing to move.
    EXPECT_EQ(orb->ticker().isRunning(), !reduced);
    EXPECT_EQ(dot->ticker().isRunning(), !reduced);
    EXPECT_EQ(primary->ticker().isRunning(), !reduced);
    EXPECT_EQ(spinner->ticker().isRunning(), !reduced);
    EXPECT_FALSE(secondary->ticker().isRunning());

    // Once their entrance is over, the first frame after it stops them, and they rest.
    t += std::max({HeroOrb::kBreath, StatusDot::kPulses * StatusDot::period(true), kShineCycle}) + 0.1;
    for (FrameTicker* ticker : {&orb->ticker(), &dot->ticker(), &primary->ticker(), &spinner->ticker()}) {
      ticker->tick();
    }
    EXPECT_FALSE(orb->ticker().isRunning());
    EXPECT_FALSE(dot->ticker().isRunning());
    EXPECT_FALSE(primary->ticker().isRunning());
    EXPECT_EQ(orb->ticker().phaseTime(), 0.0) << "the resting frame";
    EXPECT_EQ(spinner->ticker().isRunning(), !reduced) << "work under way still shows";

    // The pointer over the orb: it breathes until the breath under way ends after the pointer left.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(orb, &enter);
    EXPECT_EQ(orb->ticker().isRunning(), !reduced);
    t += 1.5;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(orb, &leave);
    EXPECT_EQ(orb->ticker().isRunning(), !reduced) << "finishing its breath";
    t += HeroOrb::kBreath - 1.5 + 0.01;
    orb->ticker().tick();
    EXPECT_FALSE(orb->ticker().isRunning());

    // A minimised or hidden window draws nothing, even where frames are wanted.
    window.showMinimized();
    QApplication::processEvents();
    EXPECT_FALSE(spinner->ticker().isRunning()) << "minimised";
    window.showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(spinner->ticker().isRunning(), !reduced) << "shown again";
    window.hide();
    EXPECT_FALSE(spinner->ticker().isRunning()) << "hidden";
  }
}

TEST_F(LookWidgets, LookSheetDiffersBetweenAppearances) {
  const auto* shot = views::findShot("look");
  ASSERT_NE(shot, nullptr);
  setAppearance(Appearance::light);
  const QImage light = shot->render(1).convertToFormat(QImage::Format_ARGB32);
  setAppearance(Appearance::dark);
  const QImage dark = shot->render(1).convertToFormat(QImage::Format_ARGB32);
  // The sheet's background is the paper of each look.
  EXPECT_EQ(light.pixel(2, 2) & 0xFFFFFF, 0xF3EEE5u);
  EXPECT_EQ(dark.pixel(2, 2) & 0xFFFFFF, 0x08090Du);
}

}  // namespace
}  // namespace orvak::look

namespace orvak::look {
namespace {

TEST(TextStyles, DigitsFontHasDigitsOfOneWidth) {
  for (double size : {11.0, 13.0, 20.0}) {
    EXPECT_TRUE(hasEqualDigits(digitsFont(size))) << size;
  }
  EXPECT_EQ(headlineFont(40).letterSpacing(), -1.0);
  EXPECT_EQ(headlineFont(40).letterSpacingType(), QFont::AbsoluteSpacing);
  EXPECT_NEAR(eyebrowFont().letterSpacing(), 1.3, 1.0 / 64);  // Qt keeps 1/64 px steps
}

// The caret rests after a while without typing (a blinking caret redraws its window twice a
// second for as long as it is open), and blinks again at the next key.
TEST_F(LookWidgets, TheCaretRestsWhenIdleAndBlinksAgainAtAKey) {
  const int blink = QApplication::cursorFlashTime();
  ASSERT_GT(blink, 0);
  restCaretWhenIdle(0.01);
  QLineEdit field;
  field.show();
  field.setFocus();
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, 2000)) << "rested";
  QTest::keyClick(&field, Qt::Key_A);
  EXPECT_EQ(QApplication::cursorFlashTime(), blink) << "typing brings the blink back";
  EXPECT_EQ(field.text(), "a");
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::cursorFlashTime() == 0; }, 2000)) << "and it rests again";
  QApplication::setCursorFlashTime(blink);
}

}  // namespace
}  // namespace orvak::look
