// The stock fields as the stock style draws them: the capsule buttons' height, round corners, a
// body a shade apart, and the accent's edge with the keyboard's focus, light and dark.
#include "app/views/look/stock_style.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>

#include "app/views/app_look.h"
#include "app/views/look/appearance.h"
#include "app/views/look/controls.h"
#include "app/views/look/palette.h"
#include "app/views/shots/shots.h"
#include "tests/views/look_test.h"

namespace orvak::look {
namespace {

using StockFields = test::LookTest;

// A line edit and both plain and editable combo boxes under the stock style must report the same
// height as a MarginButton.
TEST_F(StockFields, FieldsAndComboBoxesStandAsTallAsTheCapsuleButtons) {
  StockStyle style;
  QLineEdit field;
  field.setStyle(&style);
  QComboBox combo;
  combo.setStyle(&style);
  combo.addItems({"Right Shift double-tap", "Left Control double-tap"});
  QComboBox editable;
  editable.setStyle(&style);
  editable.setEditable(true);
  const MarginButton button("Test It", false);
  for (const QWidget* w : {static_cast<const QWidget*>(&field), static_cast<const QWidget*>(&combo),
                           static_cast<const QWidget*>(&editable)}) {
    EXPECT_EQ(w->sizeHint().height(), button.sizeHint().height()) << w->metaObject()->className();
  }
  // 26 pixels covers the chevron, the same trailing band the combo drawing test searches.
  EXPECT_GT(combo.sizeHint().width(), QFontMetrics(combo.font()).horizontalAdvance("Right Shift double-tap") + 26)
      << "room for the longest entry and the chevron";
}

// A field's body painted on its own: 200 x 30 in the look's palette.
QImage field(StockStyle& style, Appearance appearance, bool focused) {
  // The image starts transparent, so any pixel the style leaves unpainted, such as a rounded
  // corner, keeps alpha 0.
  QImage img(200, 30, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QStyleOptionFrame option;
  option.rect = img.rect();
  option.palette = views::AppLook::palette(appearance);
  option.lineWidth = 1;
  // Enabled and sunken, as a line edit's frame is drawn; focus is added only in the focused case.
  option.state = QStyle::State_Enabled | QStyle::State_Sunken;
  if (focused) option.state |= QStyle::State_HasFocus;
  QPainter p(&img);
  style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, nullptr);
  return img;
}

// In both looks and both focus states the corners stay clear and the body is AlternateBase, unlike
// Base. The edge reaches 3:1 contrast with the body only when focused.
TEST_F(StockFields, AFieldIsRoundedWithAnEdgeThatTakesTheAccentWithTheFocus) {
  StockStyle style;
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    const QPalette pal = views::AppLook::palette(appearance);
    for (const bool focused : {false, true}) {
      SCOPED_TRACE(focused ? "focused" : "not focused");
      const QImage img = field(style, appearance, focused);
      EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "a round corner";
      EXPECT_EQ(qAlpha(img.pixel(199, 29)), 0) << "a round corner";
      // The body is sampled in the middle of the field, and the edge at the middle of the top row.
      const QColor body = img.pixelColor(100, 15), edge = img.pixelColor(100, 0);
      EXPECT_EQ(body, pal.color(QPalette::AlternateBase));
      EXPECT_NE(body, pal.color(QPalette::Base)) << "a shade apart from the card it stands on";
      if (focused) {
        // A focused edge must reach 3:1 against the body; an unfocused edge stays between 1.15 and
        // 3, visible but weaker than focus.
        EXPECT_GE(test::contrast(edge, body), 3.0);
      } else {
        EXPECT_GE(test::contrast(edge, body), 1.15);
        EXPECT_LT(test::contrast(edge, body), 3.0) << "a hairline, not the focus";
      }
    }
  }
}

TEST_F(StockFields, AComboBoxIsAFieldWithAChevronInEitherLook) {
  StockStyle style;
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    const QPalette pal = views::AppLook::palette(appearance);
    QComboBox combo;
    combo.setStyle(&style);
    combo.setPalette(pal);
    combo.addItem("Right Shift double-tap");
    combo.resize(240, combo.sizeHint().height());
    // Converted to ARGB32 so alpha and pixel colours can be read directly.
    const QImage img = views::renderWidget(combo, 1).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "a round corner";
    // Three pixels down, in the middle, lies inside the body and below the edge.
    EXPECT_EQ(img.pixelColor(combo.width() / 2, 3), pal.color(QPalette::AlternateBase)) << "the field's body";
    // The chevron, in the trailing 26 pixels, stands out from the body.
    double best = 1;
    for (int y = 0; y < img.height(); ++y) {
      for (int x = img.width() - 26; x < img.width() - 4; ++x) {
        best = std::max(best, test::contrast(img.pixelColor(x, y), pal.color(QPalette::AlternateBase)));
      }
    }
    EXPECT_GE(best, 3.0);
  }
}

TEST_F(StockFields, AFramedTextEditorIsAFieldManyLinesTall) {
  StockStyle style;
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    const QPalette pal = views::AppLook::palette(appearance);
    QPlainTextEdit editor;
    editor.setStyle(&style);
    editor.setPalette(pal);
    editor.resize(300, 120);
    const QImage img = views::renderWidget(editor, 1).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "a round corner";
    // At y 100 of 120, below any text, the body colour shows through.
    EXPECT_EQ(img.pixelColor(150, 100), pal.color(QPalette::AlternateBase)) << "the field's body, under the text";
    EXPECT_GE(test::contrast(img.pixelColor(150, 0), img.pixelColor(150, 100)), 1.15) << "its edge";
  }
  // A frameless editor keeps its viewport's own background fill, so the style restyles only framed
  // editors.
  QPlainTextEdit bare;
  bare.setFrameShape(QFrame::NoFrame);
  bare.setStyle(&style);
  EXPECT_TRUE(bare.viewport()->autoFillBackground()) << "an editor without a frame is left as it is";
}

TEST_F(StockFields, ACheckBoxShowsItsEdgeOffAndTheAccentOnInEitherLook) {
  StockStyle style;
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    const QPalette pal = views::AppLook::palette(appearance);
    for (const bool on : {false, true}) {
      SCOPED_TRACE(on ? "on" : "off");
      // A 16 by 16 box on the window colour, so the edge is measured against the page it sits on.
      QImage img(16, 16, QImage::Format_ARGB32);
      img.fill(pal.color(QPalette::Window));
      QStyleOptionButton option;
      option.rect = img.rect();
      option.palette = pal;
      option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
      QPainter p(&img);
      style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, nullptr);
      p.end();
      // The middle of the left edge, and a point inside clear of the check.
      const QColor edge = img.pixelColor(1, 8), inside = img.pixelColor(4, 4);
      if (on) {
        // When on, the box fills with the Highlight accent; when off, it keeps the field's body
        // colour and relies on its edge to show.
        EXPECT_EQ(inside, pal.color(QPalette::Highlight));
      } else {
        EXPECT_GE(test::contrast(edge, pal.color(QPalette::Window)), 3.0) << "the box shows on the page";
        EXPECT_EQ(inside, pal.color(QPalette::AlternateBase));
      }
    }
  }
}

TEST_F(StockFields, AMenuStandsOnTheCardsColourWithAnEdgeInEitherLook) {
  StockStyle style;
  for (const auto appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    const QPalette pal = views::AppLook::palette(appearance);
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QStyleOption option;
    option.rect = img.rect();
    option.palette = pal;
    option.state = QStyle::State_Enabled;
    QPainter p(&img);
    style.drawPrimitive(QStyle::PE_PanelMenu, &option, &p, nullptr);
    p.end();
    // The menu body must equal Base exactly, not white, so it is not lightened; the pixel at x 0
    // is the Mid edge.
    EXPECT_EQ(img.pixel(20, 15), pal.color(QPalette::Base).rgb()) << "the body, not lightened";
    EXPECT_NE(img.pixel(20, 15), QColor(Qt::white).rgb());
    EXPECT_EQ(img.pixel(0, 15), pal.color(QPalette::Mid).rgb()) << "the edge";
  }
}

}  // namespace
}  // namespace orvak::look
