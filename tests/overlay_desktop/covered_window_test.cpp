// A window of ours that another covers whole draws nothing on a bare X server: the X server says
// when it is covered, and its moving pieces stop until it can be seen again.
#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include "app/views/look/appearance.h"
#include "app/views/look/pieces.h"
#include "app/views/look/window_visibility.h"
#include "tests/overlay_desktop/desktop_widgets.h"

namespace orvak::views {
namespace {

TEST(CoveredWindow, ItsMovingPiecesStopWhileAnotherWindowCoversItWhole) {
  look::setReducedMotion(false);
  QWidget window;
  window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  window.setGeometry(100, 100, 300, 200);
  auto* spinner = new look::Spinner(&window);  // turns whenever it can be seen
  spinner->move(20, 20);
  window.show();
  ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
  ASSERT_TRUE(waitFor([&] { return spinner->ticker().isRunning(); }));

  ClickedPage cover(QRect(50, 50, 500, 400));
  cover.show();
  EXPECT_TRUE(waitFor([&] { return look::covered(*window.windowHandle()); })) << "X said it is covered";
  EXPECT_FALSE(spinner->ticker().isRunning());

  cover.move(600, 500);  // out of the way
  EXPECT_TRUE(waitFor([&] { return spinner->ticker().isRunning(); })) << "seen again";

  // Half covered is still seen.
  cover.setGeometry(250, 100, 300, 300);
  QApplication::processEvents();
  EXPECT_FALSE(waitFor([&] { return !spinner->ticker().isRunning(); }, 500));
}

}  // namespace
}  // namespace orvak::views
