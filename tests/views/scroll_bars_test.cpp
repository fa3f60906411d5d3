// The thin scroll bars: over the view's edge, and there only while the content does not fit.
#include "app/views/look/scroll_bars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include "app/views/look/appearance.h"
#include "app/views/look/palette.h"
#include "app/views/shots/shots.h"
#include "tests/views/look_test.h"

namespace orvak::look {
namespace {

using ThinBars = test::LookTest;

// A 300 x 200 area, frameless, around a column of the given size.
struct Area {
  QScrollArea area;
  QWidget* content = new QWidget;

  // The area is set up and shown offscreen, and useThinScrollBars is applied before the content
  // goes in. sendPostedEvents then delivers the queued layout requests, so each bar's visibility
  // is settled by the time the constructor returns.
  Area(QSize contentSize, Qt::ScrollBarPolicy vertical, Qt::ScrollBarPolicy horizontal) {
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(vertical);
    area.setHorizontalScrollBarPolicy(horizontal);
    useThinScrollBars(area);
    content->setFixedSize(contentSize);
    area.setWidget(content);
    area.resize(300, 200);
    // WA_DontShowOnScreen lets the area count as shown, with real geometry and visibility, while
    // no window appears.
    area.setAttribute(Qt::WA_DontShowOnScreen);
    area.show();
    QCoreApplication::sendPostedEvents();
  }
  // isVisibleTo(&area) asks whether the bar would show whenever the area does. That answer holds
  // offscreen, where isVisible on its own would depend on the window.
  bool shown(Qt::Orientation o) const {
    const QScrollBar* bar = o == Qt::Vertical ? area.verticalScrollBar() : area.horizontalScrollBar();
    return bar->isVisibleTo(&area);
  }
};

TEST_F(ThinBars, ABarShowsOnlyWhileTheContentDoesNotFitAndNeverNarrowsTheView) {
  struct Case {
    const char* name;
    QSize content;
    Qt::ScrollBarPolicy vertical, horizontal;
    bool verticalShown, horizontalShown;
  };
  constexpr auto asNeeded = Qt::ScrollBarAsNeeded, always = Qt::ScrollBarAlwaysOn, off = Qt::ScrollBarAlwaysOff;
  // Both short content and content exactly 200 tall fit a 200-high view and get no bar.
  // ScrollBarAlwaysOn over fitting content still shows none, so a thin bar hides with nothing to
  // scroll whatever the policy. ScrollBarAlwaysOff keeps the horizontal bar away even though
  // content 700 wide overflows the 300-wide view.
  const Case table[] = {
      {"short", {280, 120}, asNeeded, asNeeded, false, false},
      {"exactly the view's height", {280, 200}, asNeeded, asNeeded, false, false},
      {"tall", {280, 900}, asNeeded, asNeeded, true, false},
      {"a bar asked for always, content that fits", {280, 120}, always, always, false, false},
      {"a bar asked for always, tall content", {280, 900}, always, asNeeded, true, false},
      {"wide and tall", {700, 900}, asNeeded, asNeeded, true, true},
      {"a bar turned off stays off", {700, 900}, asNeeded, off, true, false},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    Area a(c.content, c.vertical, c.horizontal);
    EXPECT_EQ(a.shown(Qt::Vertical), c.verticalShown);
    EXPECT_EQ(a.shown(Qt::Horizontal), c.horizontalShown);
    // Had a bar taken room from the view, the viewport would be 300 minus the bar's extent wide.
    // It stays the full 300 x 200 in every row of the table.
    EXPECT_EQ(a.area.viewport()->size(), QSize(300, 200)) << "the bars lie over the view";
    if (c.verticalShown) {
      // This is the bar's rectangle in the area's coordinates. In an area 300 wide, right() is 299
      // only when the bar sits flush against the right edge.
      const QRect bar(a.area.verticalScrollBar()->mapTo(&a.area, QPoint(0, 0)), a.area.verticalScrollBar()->size());
      EXPECT_EQ(bar.right(), 299) << "at the view's trailing edge";
      EXPECT_EQ(bar.width(), ThinScrollBar::kExtent);
    }
  }
}

TEST_F(ThinBars, AResizableColumnOfRowsShowsTheBarOnceItOutgrowsTheView) {
  // As the voice list and the settings pages are made: the column takes the view's width, and
  // its height from its rows.
  for (const int rows : {3, 12}) {
    SCOPED_TRACE(std::to_string(rows) + " rows of 40");
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    // A resizable widget is sized by the area to the viewport's width. Its height then comes from
    // the layout: 3 rows make 120, which fits in 200, and 12 rows make 480, which does not.
    area.setWidgetResizable(true);
    useThinScrollBars(area);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < rows; ++i) {
      auto* row = new QWidget;
      row->setFixedHeight(40);
      layout->addWidget(row);
    }
    area.setWidget(column);
    area.resize(300, 200);
    area.setAttribute(Qt::WA_DontShowOnScreen);
    area.show();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(area.verticalScrollBar()->isVisibleTo(&area), rows * 40 > 200);
    EXPECT_EQ(column->width(), 300) << "the column keeps the whole width";
  }
}

// Each change is followed by sendPostedEvents so the area can relayout before the bar is checked.
// Content growing from 120 to 900 brings the bar, and an area 950 tall then holds all 900 again.
TEST_F(ThinBars, TheBarFollowsTheContentAsItGrowsAndShrinks) {
  Area a({280, 120}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
  EXPECT_FALSE(a.shown(Qt::Vertical));
  a.content->setFixedSize(280, 900);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(a.shown(Qt::Vertical));
  a.area.resize(300, 950);
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(a.shown(Qt::Vertical)) << "a taller window holds it all";
}

TEST_F(ThinBars, OnlyTheHandleIsDrawnAndItStandsOutFromThePageInEitherLook) {
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    setAppearance(appearance);
    ThinScrollBar bar(Qt::Vertical);
    bar.resize(ThinScrollBar::kExtent, 200);
    bar.setRange(0, 600);
    bar.setPageStep(200);
    bar.setValue(300);
    const QRect handle = bar.handleRect();
    // A quarter of the length for a page of four, placed half way down what is left.
    EXPECT_NEAR(handle.height(), 200 / 4 - 4, 1);
    EXPECT_NEAR(handle.top(), (200 - 50) / 2 + 2, 1);
    // The bar is rendered at scale 1 into ARGB32 so that each pixel's alpha can be read.
    const QImage img = views::renderWidget(bar, 1).convertToFormat(QImage::Format_ARGB32);
    // Over the page's paper, the handle must be made out; beside and around it, nothing is drawn.
    QImage onPaper(img.size(), QImage::Format_ARGB32);
    onPaper.fill(Margin::paper.color());
    {
      // The rendering is drawn over a fill of the page's paper colour. The handle's contrast is
      // thus measured as it would look on the page, translucency included.
      QPainter p(&onPaper);
      p.drawImage(0, 0, img);
    }
    EXPECT_GE(test::contrast(onPaper.pixelColor(handle.center()), Margin::paper.color()), 1.6);
    // Four probe points must be fully transparent. Two lie in the middle column above and below
    // the handle, at y 5 and 195, outside 77..122. The other two are the outermost columns at the
    // handle's middle height, so the handle is inset from both sides as well.
    for (const QPoint at : {QPoint(ThinScrollBar::kExtent / 2, 5), QPoint(ThinScrollBar::kExtent / 2, 195),
                            QPoint(0, handle.center().y()), QPoint(ThinScrollBar::kExtent - 1, handle.center().y())}) {
      EXPECT_EQ(qAlpha(img.pixel(at)), 0) << at.x() << "," << at.y();
    }
  }
}

TEST_F(ThinBars, TheHandleCanBeDraggedAndAClickBesideItPagesOn) {
  Area a({280, 1000}, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded);
  // dynamic_cast succeeds only if useThinScrollBars put a ThinScrollBar in place of the area's own
  // vertical bar.
  auto* bar = dynamic_cast<ThinScrollBar*>(a.area.verticalScrollBar());
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(a.shown(Qt::Vertical));
  // The press lands on the handle's centre and the release 40 pixels lower, so this is a drag
  // rather than a page click.
  const QPoint grip = bar->handleRect().center();
  QTest::mousePress(bar, Qt::LeftButton, {}, grip);
  QTest::mouseMove(bar, grip + QPoint(0, 40));
  QTest::mouseRelease(bar, Qt::LeftButton, {}, grip + QPoint(0, 40));
  // 40 of the 160 pixels the handle can travel: a quarter of the 800 the page can scroll.
  EXPECT_NEAR(bar->value(), 200, 10);
  // The content widget's y is the negative of the scroll value, which shows the bar drives the
  // area's scrolling.
  EXPECT_EQ(a.area.widget()->y(), -bar->value()) << "the page moved with it";
  const int before = bar->value();
  QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(ThinScrollBar::kExtent / 2, 195));
  EXPECT_GT(bar->value(), before) << "a click below the handle pages down";
}

// A bar that is not inside a scroll area still hides itself when its range is empty and shows once
// the range has room. Its handleRect is then empty.
TEST_F(ThinBars, ABarWithNothingToScrollHides) {
  QWidget holder;
  ThinScrollBar bar(Qt::Vertical, &holder);
  holder.setAttribute(Qt::WA_DontShowOnScreen);
  holder.show();
  EXPECT_FALSE(bar.isVisible()) << "made with nothing to scroll";
  bar.setRange(0, 40);
  EXPECT_TRUE(bar.isVisible());
  bar.setRange(0, 0);
  EXPECT_FALSE(bar.isVisible());
  EXPECT_TRUE(bar.handleRect().isEmpty());
}

}  // namespace
}  // namespace orvak::look
