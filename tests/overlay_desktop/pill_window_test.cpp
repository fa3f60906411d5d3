// The pill's window on a bare X server: it takes the pointer over all of its capsule, the
// controls that appear under the pointer included, on every show, and lets it through elsewhere;
// handed the keyboard, its buttons answer the keys until Escape hands it back.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>

#include "app/pill/pill.h"
#include "app/views/pill/pill_window.h"
#include "tests/overlay_desktop/desktop_widgets.h"
#include "tests/overlay_desktop/x_click.h"

namespace orvak::views::pill {
namespace {

using views::clickAt;
using views::moveTo;
using views::typeKeys;
using views::waitFor;

// Shown, and sized to its layout (the bars of a reading pill move all the time, so motion is no
// sign of anything).
bool settled(const PillWindow& window) {
  const QSizeF laidOut = window.view()->layout().size;
  return window.isVisible() && window.windowHandle()->isExposed() && window.width() == int(std::ceil(laidOut.width())) &&
         window.height() == int(std::ceil(laidOut.height()));
}

// The centre of a part of the pill's layout, on the screen.
QPoint onScreen(const PillWindow& window, const QRectF& part) {
  const QPointF inView = part.center() + window.view()->origin();
  return window.view()->mapToGlobal(inView.toPoint());
}

// The pill on the screen over a page that counts the clicks it gets.
class PillOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    page.show();
    ASSERT_TRUE(waitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); }));
  }

  // The pill shows a read under way, sized to its layout.
  void showReading() {
    pill.show("Reading…", Pill::Tone::working);
    pill.playerChanged({PillState::Kind::reading, "Reading", "The lighthouse", "3 / 12", 1.0f, 0});
    ASSERT_TRUE(waitFor([&] { return settled(window); }));
  }

  views::ClickedPage page{QRect(0, 0, 1280, 1024)};
  ScreenPill screen = makeScreenPill();
  PillWindow& window = *screen.window;
  Pill& pill = *screen.pill;
};

TEST_F(PillOnScreen, TheCapsuleTakesClicksOnItsControlsOnEveryShow) {
  int stops = 0;
  int readsFromHere = 0;
  PillActions actions;
  actions.stop = [&] { ++stops; };
  actions.readFromHere = [&] { ++readsFromHere; };
  pill.setActions(actions);
  pill.setOffer("Read from here");

  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    // Each read first shows its start without controls, then its reading state with them.
    ASSERT_NO_FATAL_FAILURE(showReading());
    const auto& layout = window.view()->layout();
    ASSERT_TRUE(layout.offerButton);

    // The pointer over the capsule brings out the controls, and the capsule grows to hold them.
    // The pointer comes in from outside now and then, as a user's does, so that a crossing the
    // server saw while the window was still being mapped is not the only chance.
    const QPoint text = onScreen(window, layout.text);
    int tries = 0;
    ASSERT_TRUE(waitFor([&] {
      if (tries++ % 6 == 0) {
        moveTo(10, 10);
        moveTo(text.x(), text.y());
      }
      return window.view()->layout().controls[int(Control::stop)].has_value() && settled(window);
    })) << "the pill never saw the pointer";

    const int pagePresses = page.presses;
    const QPoint stop = onScreen(window, *window.view()->layout().controls[int(Control::stop)]);
    ASSERT_TRUE(clickAt(stop.x(), stop.y()));
    EXPECT_TRUE(waitFor([&] { return stops == read; })) << "the click on x went elsewhere";
    const QPoint offer = onScreen(window, *window.view()->layout().offerButton);
    ASSERT_TRUE(clickAt(offer.x(), offer.y()));
    EXPECT_TRUE(waitFor([&] { return readsFromHere == read; })) << "the click on Read from here went elsewhere";
    EXPECT_EQ(page.presses, pagePresses) << "the window below got the pill's clicks";

    // Beside the capsule, in the window's transparent margin, the page below is clicked.
    const QPoint beside = window.mapToGlobal(QPoint(4, 4));
    ASSERT_TRUE(clickAt(beside.x(), beside.y()));
    EXPECT_TRUE(waitFor([&] { return page.presses == pagePresses + 1; })) << "the margin took the click";

    // The read ends: the pill goes and lets every click through.
    ASSERT_TRUE(moveTo(10, 10));
    pill.hide();
    ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
  }
}

// A panel the window manager keeps clear (here one of 100 points along the bottom and one of 30 on
// top, set after the program started, as a panel that starts after it): the capsule stands above
// the lower one, centred in the area left, not over the panel.
TEST_F(PillOnScreen, TheCapsuleStandsWithinTheDesktopsWorkArea) {
  const QRect workArea(0, 30, 1280, 1024 - 30 - 100);
  ASSERT_TRUE(views::setWorkArea(workArea.x(), workArea.y(), workArea.width(), workArea.height()));
  struct Restore {
    ~Restore() { views::setWorkArea(0, 0, 0, 0); }
  } restore;
  EXPECT_TRUE(waitFor([&] { return QGuiApplication::primaryScreen()->availableGeometry() == workArea; }))
      << "the screen's available area never followed the work area";
  ASSERT_NO_FATAL_FAILURE(showReading());
  const QRectF capsule = window.view()->layout().body.translated(window.view()->origin());
  const QRect onScreen = QRect(window.mapToGlobal(capsule.topLeft().toPoint()), capsule.size().toSize());
  EXPECT_TRUE(workArea.contains(onScreen)) << "the capsule at " << onScreen.x() << "," << onScreen.y() << " "
                                            << onScreen.width() << "x" << onScreen.height();
  EXPECT_EQ(workArea.bottom() + 1 - (onScreen.y() + onScreen.height()), 28) << "28 points above the panel";
  EXPECT_LE(std::abs(onScreen.center().x() - workArea.center().x()), 1);
  pill.hide();
  ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }));
}

// X key codes, as the test server's keyboard map has them.
constexpr unsigned kTab = 23, kSpace = 65, kEscape = 9, kLeft = 113;

// The pill's button with the focus as its accessibility interface says it: the name of the one
// focused, empty for none.
QString focusedButton(PillView& view) {
  QAccessibleInterface* pill = QAccessible::queryAccessibleInterface(&view);
  for (int i = 0; pill && i < pill->childCount(); ++i) {
    if (QAccessibleInterface* b = pill->child(i); b && b->state().focused) return b->text(QAccessible::Name);
  }
  return {};
}

TEST_F(PillOnScreen, HandedTheKeyboardItsButtonsAnswerTheKeysUntilEscape) {
  int playPauses = 0, skips = 0;
  PillActions actions;
  actions.playPause = [&] { ++playPauses; };
  actions.skip = [&] { ++skips; };
  pill.setActions(actions);
  EXPECT_FALSE(window.takeKeyboard()) << "no read shown, no buttons to take it for";

  ASSERT_NO_FATAL_FAILURE(showReading());
  ASSERT_TRUE(window.takeKeyboard());
  EXPECT_EQ(focusedButton(*window.view()), "Pause") << "the focus starts on the button a read wants most";
  ASSERT_TRUE(waitFor([&] { return window.view()->layout().controls[int(Control::stop)].has_value(); }))
      << "the buttons a hover shows come out for the keyboard";

  ASSERT_TRUE(typeKeys({kSpace}));
  EXPECT_TRUE(waitFor([&] { return playPauses == 1; })) << "Space pressed the focused button";
  ASSERT_TRUE(typeKeys({kTab}));
  EXPECT_TRUE(waitFor([&] { return focusedButton(*window.view()) == "Skip a sentence"; }));
  ASSERT_TRUE(typeKeys({kSpace}));
  EXPECT_TRUE(waitFor([&] { return skips == 1; }));
  ASSERT_TRUE(typeKeys({kLeft, kLeft}));
  EXPECT_TRUE(waitFor([&] { return focusedButton(*window.view()) == "Back a sentence"; })) << "Left goes back";

  ASSERT_TRUE(typeKeys({kEscape}));
  EXPECT_TRUE(waitFor([&] { return focusedButton(*window.view()).isEmpty(); })) << "Escape hands the keyboard back";
  EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << "keys go past the pill again";

  // The read ending takes the buttons, and the keyboard goes back with them.
  ASSERT_TRUE(window.takeKeyboard());
  pill.hide();
  EXPECT_TRUE(waitFor([&] { return QWidget::keyboardGrabber() == nullptr; }));
}

}  // namespace
}  // namespace orvak::views::pill
