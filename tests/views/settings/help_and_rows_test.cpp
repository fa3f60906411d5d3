// The settings rows and sections, the cheat sheet's fitted texts and the help page, offscreen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <memory>

#include "app/prefs.h"
#include "app/settings_pages/cheat_sheet.h"
#include "app/views/look/appearance.h"
#include "app/views/look/controls.h"
#include "app/views/look/ink_label.h"
#include "app/views/look/palette.h"
#include "app/views/look/pieces.h"
#include "app/views/look/text_styles.h"
#include "app/views/settings/cheat_sheet_view.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/help_page.h"
#include "app/views/settings/rows.h"
#include "app/views/shots/shots.h"
#include "tests/support/temp_home.h"
#include "tests/views/look_test.h"

namespace orvak::views::settings {
namespace {

// Lays a widget out at `width` as a shown window would, at the height it asks for.
void layOut(QWidget& w, int width) {
  w.setAttribute(Qt::WA_DontShowOnScreen);
  w.show();
  // The widget is shown before it is resized so that its layout is active. When heightForWidth
  // applies, it sets the height, so wrapped text gets the lines it needs at that width;
  // processEvents then runs the pending layout.
  w.resize(width, w.hasHeightForWidth() ? w.heightForWidth(width) : w.sizeHint().height());
  QApplication::processEvents();
}

// The widget's rectangle in its ancestor's coordinates lets pieces in nested layouts be compared
// in one frame.
QRect inside(const QWidget* w, const QWidget* ancestor) { return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size()); }

TEST(FittedText, MeaningWrapsToTwoLinesThenIsCut) {
  const QString meaning = "Ask what you saved and listened to, and what you wrote down about all of it last week";
  ClampedText text(meaning, look::systemFont(11.5), look::Margin::ink3, 2);
  const double natural = QFontMetricsF(look::systemFont(11.5)).horizontalAdvance(meaning);
  // At its natural advance plus 4 the text fits on one line and comes back unchanged.
  EXPECT_EQ(text.lines(natural + 4), QStringList{meaning});

  // A third of the natural width needs at least three lines. With a limit of 2 it is cut to two,
  // and only the second line ends in U+2026.
  const auto two = text.lines(natural / 3);
  ASSERT_EQ(two.size(), 2);
  EXPECT_FALSE(two[0].endsWith(QChar(0x2026)));
  EXPECT_TRUE(two[1].endsWith(QChar(0x2026))) << two[1].toStdString();
  // A third and a sixth of the width would wrap differently, yet both clamp to two lines, so the
  // heights match.
  EXPECT_EQ(text.heightForWidth(int(natural / 3)), text.heightForWidth(int(natural / 6)))
      << "never taller than two lines";

  // A limit of 0 means no limit. Joining the lines with spaces gives back the text, so lines break
  // only at spaces and none is dropped.
  ClampedText unlimited(meaning, look::systemFont(11.5), look::Margin::ink3, 0);
  const auto all = unlimited.lines(natural / 3);
  EXPECT_GE(all.size(), 3);
  EXPECT_EQ(all.join(' '), meaning) << "without a limit nothing is cut";
}

class RowsTest : public test::LookTest {
 protected:
  // Every rows test renders in the light look, so the colours compared in renderings do not depend
  // on an earlier test.
  void SetUp() override { look::setAppearance(look::Appearance::light); }
};

TEST_F(RowsTest, RowHeightsAndCentring) {
  MSection section("Rows");
  auto* plain = section.addRow("No caption", std::nullopt, new look::OrbitSwitch);
  auto* button = new look::MarginButton("Open…", false);
  auto* tall = section.addRow(
      "Long caption",
      QString("A caption long enough to wrap onto several lines in a narrow window, so that its row must grow "
              "beyond the least height of a row while its label and its control stay centred."),
      button);
  layOut(section, 420);

  // A row without a caption keeps exactly the least row height and makes no caption widget at all.
  EXPECT_EQ(plain->height(), MRow::kMinHeight);
  EXPECT_EQ(plain->caption(), nullptr);
  EXPECT_GT(tall->height(), MRow::kMinHeight + 20);
  ASSERT_NE(tall->caption(), nullptr);
  // The caption's lines are counted at its own laid-out width, so at 420 it wraps to at least
  // three lines.
  EXPECT_GE(tall->caption()->lines(tall->caption()->width()).size(), 3);
  // Label and caption together, and the control, are centred in the row.
  const QRect label = inside(tall->label(), tall), caption = inside(tall->caption(), tall);
  // QRect::bottom() is top + height - 1, so the + 1 takes the caption's exclusive bottom. The
  // midpoint of the label's top and that bottom is the middle of the whole block of text.
  const double textsMiddle = (label.top() + caption.bottom() + 1) / 2.0;
  EXPECT_NEAR(textsMiddle, tall->height() / 2.0, 1.5);
  EXPECT_NEAR(inside(button, tall).center().y(), tall->height() / 2.0, 1.5);
  EXPECT_EQ(tall->trailing()->font().pixelSize(), look::systemFont(MRow::kTrailingFontSize).pixelSize());
}

TEST_F(RowsTest, EveryRowHasItsHairlineAndFreeTextNone) {
  MSection section("Lines");
  auto* first = section.addRow("First", std::nullopt, nullptr);
  auto* text = section.addText("Free text in the card");
  auto* last = section.addRow("Last", QString("With a caption"), new look::OrbitSwitch);
  layOut(section, 400);
  const QImage img = renderWidget(section, 1).convertToFormat(QImage::Format_ARGB32);
  const QColor card = look::Margin::card.color();
  // Right of any text, near the card's right inset, the bottom pixel row of each piece.
  auto bottomPixel = [&](QWidget* w) {
    const QRect r = inside(w, &section);
    return img.pixelColor(r.right() - 2, r.bottom());
  };
  EXPECT_NE(bottomPixel(first), card) << "first row's hairline";
  EXPECT_NE(bottomPixel(last), card) << "last row's hairline";
  EXPECT_EQ(bottomPixel(text), card) << "free text has no hairline";
  // The hairline spans the row.
  EXPECT_EQ(first->hairline(), QRect(0, first->height() - 1, first->width(), 1));
  // Free text has no row padding: it starts where the row above ends.
  EXPECT_EQ(inside(text, &section).top(), inside(first, &section).bottom() + 1);
  EXPECT_EQ(inside(text, &section).left(), inside(first, &section).left());
}

TEST_F(RowsTest, EmptySectionShowsHeadingOverEmptyCard) {
  MSection section("Nothing yet");
  layOut(section, 400);
  const QRect heading = inside(section.heading(), &section);
  const QRect card = inside(section.card(), &section);
  // Even with no rows the card keeps a positive height and lies below the heading, whose text is
  // the title in capitals and which starts 14 pixels from the top.
  EXPECT_GT(card.height(), 0);
  EXPECT_GE(card.top(), heading.bottom());
  EXPECT_EQ(section.heading()->run(), "NOTHING YET");
  EXPECT_EQ(heading.top(), 14);
}

// A control with no words of its own is named by its row: a switch, and a drop-down list, which
// keeps its value as its value; a control named already keeps its name.
TEST_F(RowsTest, ARowNamesItsSwitchAndItsDropDownList) {
  MSection section("Names");
  auto* toggle = new look::OrbitSwitch;
  auto* list = new QComboBox;
  list->addItems({"90 days", "Forever"});
  auto* named = new QComboBox;
  named->addItem("Right Shift double-tap");
  named->setAccessibleName("Key");
  section.addRow("Sounds", std::nullopt, toggle);
  section.addRow("Keep listened pages", QString("What the list keeps"), list);
  section.addRow("Trigger key", std::nullopt, named);
  layOut(section, 400);
  // said reads a widget's text through its QAccessible interface. For a drop-down list, Value is
  // the current item's text.
  const auto said = [](QWidget* w, QAccessible::Text t) { return QAccessible::queryAccessibleInterface(w)->text(t); };
  EXPECT_EQ(said(toggle, QAccessible::Name), "Sounds");
  EXPECT_EQ(said(list, QAccessible::Name), "Keep listened pages");
  EXPECT_EQ(said(list, QAccessible::Value), "90 days");
  list->setCurrentIndex(1);
  EXPECT_EQ(said(list, QAccessible::Value), "Forever") << "the value follows the choice";
  EXPECT_EQ(said(named, QAccessible::Name), "Key");
}

class HelpPageTest : public test::LookTest {
 protected:
  void SetUp() override {
    look::setAppearance(look::Appearance::light);
    // Prefs are read from a defaults file in a fresh directory, so every test starts from the same
    // settings, with Right Shift as the hotkey as the help test expects.
    prefs = std::make_unique<Prefs>(std::make_shared<platform::Defaults>(test::freshDir("help") / "defaults.json"));
  }
  std::unique_ptr<Prefs> prefs;
};

// The phrases and titles the sheet shows.
std::vector<QString> phrases(const CheatSheetView& sheet) {
  std::vector<QString> out;
  for (const auto& g : sheet.shown()) {
    for (const auto& [phrase, meaning] : g.rows) out.push_back(phrase->text());
  }
  return out;
}

TEST_F(HelpPageTest, SheetFormsAndTitles) {
  CheatSheetView full("Right Shift", false), compact("Right Shift", true);
  EXPECT_EQ(phrases(full).size(), 18u);
  EXPECT_EQ(phrases(compact).size(), 8u);
  std::vector<QString> titles;
  for (const auto& g : full.shown()) titles.push_back(g.title);
  EXPECT_EQ(titles, (std::vector<QString>{"READING", "MOVING AROUND", "SAVING", "ASKING"}));
  // Only the compact form has a closing line, and it points to the help page. The full form shows
  // 18 phrases in four titled groups.
  EXPECT_EQ(full.closing(), nullptr);
  ASSERT_NE(compact.closing(), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(compact.closing())->text(), "Everything else is in Help & Shortcuts.");
}

// Laid out as narrow as the first-run window's last step gives the sheet, every phrase and what
// it does are shown whole, wrapping where they must.
TEST_F(HelpPageTest, EveryTextIsWholeInTheNarrowestSheet) {
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact" : "full");
    CheatSheetView sheet("Right Control", compact);
    layOut(sheet, 400);
    for (const auto& g : sheet.shown()) {
      for (const auto& [phrase, meaning] : g.rows) {
        for (const ClampedText* t : {phrase, meaning}) {
          // Lines joined with spaces match the text only if nothing was clamped or cut off by an
          // ellipsis. The width is printed on failure.
          EXPECT_EQ(t->lines(t->width()).join(' '), t->text()) << t->width();
        }
      }
    }
  }
}

TEST_F(HelpPageTest, AHotkeyChangeShowsAtOnce) {
  HelpPage page(*prefs, {});
  // The first assertions need the initial hotkey to be Right Shift. After setHotkeyCode the same
  // page, not rebuilt, shows Right Alt in its introduction and its first two phrases, and still
  // has 18 phrases.
  EXPECT_TRUE(page.introduction()->text().contains("double-tap Right Shift. Hold the same key"));
  EXPECT_EQ(phrases(*page.sheet())[0], "Double-tap Right Shift");
  prefs->setHotkeyCode(platform::kRightAlt);
  EXPECT_TRUE(page.introduction()->text().contains("double-tap Right Alt. Hold the same key"));
  EXPECT_EQ(phrases(*page.sheet())[0], "Double-tap Right Alt");
  EXPECT_EQ(phrases(*page.sheet())[1], "Hold Right Alt");
  EXPECT_EQ(phrases(*page.sheet()).size(), 18u);
}

TEST_F(HelpPageTest, SetupButtonsCallTheirActions) {
  int onboarding = 0;
  std::vector<std::optional<std::string>> feedback;
  std::optional<std::string> email = "ada@example.org";
  // The actions come in order: start the first-run steps, send feedback with an optional address,
  // and give the current address. The getter is asked at each click, so feedback gets the address
  // first and std::nullopt once it is reset.
  HelpPage page(*prefs, {[&] { ++onboarding; }, [&](std::optional<std::string> e) { feedback.push_back(e); },
                         [&] { return email; }});
  QTest::mouseClick(page.setupButton(), Qt::LeftButton);
  EXPECT_EQ(onboarding, 1);
  page.feedbackButton()->click();
  email.reset();  // signed out
  page.feedbackButton()->click();
  EXPECT_EQ(feedback, (std::vector<std::optional<std::string>>{"ada@example.org", std::nullopt}));
  // The feedback clicks leave the first-run count at 1, so each button reaches only its own
  // action.
  EXPECT_EQ(onboarding, 1);
  // The version row has no button.
  EXPECT_EQ(page.versionRow()->trailing(), nullptr);
  EXPECT_TRUE(page.versionRow()->label()->text().startsWith("Orvak "));
}

}  // namespace
}  // namespace orvak::views::settings
