// The tray icon's pixels, the menu header and the menu Qt builds from the rows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/views/menu/menu_header.h"
#include "app/views/menu/menu_icon.h"
#include "app/views/menu/qt_tray.h"
#include "app/views/shots/shots.h"
#include "tests/views/look_test.h"

using namespace orvak;
using namespace orvak::views::menu;

namespace {

// With 4 pixels a unit, 72 pixels make an 18-unit icon, so the probes below take unit 9 as the
// orb's centre.
constexpr int kSide = 72;  // 4 pixels a unit
constexpr auto kDark = MenuIcon::Panel::dark;

// Turns units into pixels by multiplying by 4 and truncating: at(img, 17.4, 9) reads pixel (69,
// 36).
QColor at(const QImage& img, double ux, double uy) { return img.pixelColor(int(ux * 4), int(uy * 4)); }

// The sentence and total set the progress bar, and paused adds "· paused" to the detail line, as
// the header tests below expect.
orvak::menu::Header reading(int sentence, int total, bool paused) {
  orvak::menu::Header h;
  h.reading = orvak::menu::ReadingNow{"Rivers", "Firefox · Natural", sentence, total, paused};
  h.keyName = "Right Shift";
  h.keyGlyph = "⇧";
  return h;
}

}  // namespace

// Phase 0 and phase 1 must give the same image, so the pulse repeats every whole phase; the glow
// is checked at rest (phase 0) and at its peak (phase 0.5).
TEST(MenuIconTest, ThePulseWrapsAndPeaksAtHalfAPhase) {
  EXPECT_EQ(MenuIcon::image(orvak::menu::Icon::reading, 0, kSide, kDark),
            MenuIcon::image(orvak::menu::Icon::reading, 1, kSide, kDark));
  const auto peak = MenuIcon::glow(0.5);
  EXPECT_DOUBLE_EQ(peak.radius, 9);
  EXPECT_DOUBLE_EQ(peak.alpha, 0.95);
  const auto rest = MenuIcon::glow(0);
  EXPECT_DOUBLE_EQ(rest.radius, 7.8);
  EXPECT_DOUBLE_EQ(rest.alpha, 0.55);
  // 8.4 units from the centre, outside the orb: lit only by the wider glow.
  const QImage wide = MenuIcon::image(orvak::menu::Icon::reading, 0.5, kSide, kDark);
  const QImage narrow = MenuIcon::image(orvak::menu::Icon::reading, 0, kSide, kDark);
  const QImage idle = MenuIcon::image(orvak::menu::Icon::idle, 0, kSide, kDark);
  // The probe is 8.4 units right of centre: inside the 9-unit glow at the peak, outside the
  // 7.8-unit glow at rest.
  EXPECT_GT(at(wide, 9 + 8.4, 9).alpha(), 0);
  EXPECT_EQ(at(narrow, 9 + 8.4, 9).alpha(), 0);
  // Seven units out is inside even the resting glow's 7.8, so any alpha here would be a glow the
  // idle icon must not draw.
  EXPECT_EQ(at(idle, 9 + 7, 9).alpha(), 0) << "no glow when idle";
  // On the ring itself, wherever it stands.
  EXPECT_GT(at(wide, 9 + 8.4, 9).alpha(), at(narrow, 9 + 7.3, 9).alpha()) << "stronger at the peak";
}

// The orb is drawn at about half opacity (128 where idle has 255), and the badge near (14.3, 14.3)
// is opaque; each channel is allowed 2 off for antialiasing.
TEST(MenuIconTest, NeedsSetupIsAHalfOrbWithABadgeInAClearRing) {
  const QImage setup = MenuIcon::image(orvak::menu::Icon::needsSetup, 0, kSide, kDark);
  const QImage idle = MenuIcon::image(orvak::menu::Icon::idle, 0, kSide, kDark);
  EXPECT_EQ(at(idle, 7, 7).alpha(), 255);
  EXPECT_NEAR(at(setup, 7, 7).alpha(), 128, 2);
  const QColor badge = at(setup, 14.3, 14.3);
  EXPECT_EQ(badge.alpha(), 255);
  EXPECT_NEAR(badge.red(), 229, 2);
  EXPECT_NEAR(badge.green(), 138, 2);
  EXPECT_NEAR(badge.blue(), 92, 2);
  // Between the badge and the ring's outer edge, where the orb would be: nothing.
  EXPECT_EQ(at(setup, 14.3 - 2.0, 14.3 - 2.0).alpha(), 0);
  EXPECT_GT(at(idle, 14.3 - 2.0, 14.3 - 2.0).alpha(), 200);
}

TEST(MenuIconTest, ThePanelFollowsTheDesktopAndItsScheme) {
  using P = MenuIcon::Panel;
  using A = look::Appearance;
  struct Case {
    const char* desktop;
    std::optional<A> scheme;
    P panel;
  };
  // An empty desktop name leaves the choice to the scheme alone, which the legibility test below
  // relies on when it calls panelFor("", scheme).
  const Case table[] = {
      {"GNOME", A::light, P::dark},           // the shell's bar is dark in either scheme
      {"ubuntu:GNOME", A::light, P::dark},    // names joined by ":"
      {"gnome", std::nullopt, P::dark},       // in any case
      {"GNOME-Classic:GNOME", A::dark, P::light},
      {"Budgie:GNOME", A::light, P::dark},
      {"KDE", A::light, P::light},            // Plasma's panel follows the scheme
      {"KDE", A::dark, P::dark},
      {"KDE", A::other, P::dark},
      {"XFCE", std::nullopt, P::dark},        // nothing said: the commoner dark panel
      {"", A::light, P::light},
      {"X-Cinnamon", A::dark, P::dark},
  };
  for (const Case& c : table) {
    // The failure message prints the scheme as its enum value, or -1 when none was given.
    EXPECT_EQ(MenuIcon::panelFor(c.desktop, c.scheme), c.panel)
        << c.desktop << " " << (c.scheme ? int(*c.scheme) : -1);
  }
}

TEST(MenuIconTest, TheGlyphAndTheSetupBadgeStandOutOnTheirPanel) {
  for (const auto panel : {MenuIcon::Panel::light, MenuIcon::Panel::dark}) {
    SCOPED_TRACE(panel == MenuIcon::Panel::dark ? "dark panel" : "light panel");
    const QColor under = MenuIcon::panelColour(panel);
    for (const auto state : {orvak::menu::Icon::idle, orvak::menu::Icon::reading, orvak::menu::Icon::needsSetup}) {
      // Flattened onto the panel, as the desktop shows it.
      QImage shown(kSide, kSide, QImage::Format_ARGB32);
      shown.fill(under);
      // Phase 0.5 is the glow's peak, so the ring probe 8.4 units out is lit in the reading state.
      QPainter p(&shown);
      p.drawImage(0, 0, MenuIcon::image(state, 0.5, kSide, panel));
      // The painter is ended before any pixel is read, so the composited image is complete.
      p.end();
      const double orb = test::contrast(at(shown, 9, 9), under);
      const double ring = test::contrast(at(shown, 9 + 8.4, 9), under);
      // The setup orb gets a lower bar of 2.0 because it is drawn at half opacity.
      switch (state) {
        case orvak::menu::Icon::idle:
          EXPECT_GE(orb, 7.0) << "the orb";
          break;
        case orvak::menu::Icon::reading:
          EXPECT_GE(orb, 7.0) << "the orb";
          EXPECT_GE(ring, 4.5) << "the ring at its peak";
          break;
        case orvak::menu::Icon::needsSetup:
          EXPECT_GE(orb, 2.0) << "dimmed, still there";
          EXPECT_GE(test::contrast(at(shown, 14.3, 14.3), under), 3.0) << "the badge";
          break;
      }
    }
  }
}

// The icon is drawn for the panel the desktop is guessed to have; the panel it lands on may be
// another (a light tray with no colour scheme said, a grey one). Flattened onto that panel, the
// orb or its outline must stand out from it at least 3:1, whatever the guess.
TEST(MenuIconTest, LegibleOnAnyPanelWhateverTheSchemeSaid) {
  using A = look::Appearance;
  struct Panel {
    const char* name;
    QColor colour;
  };
  // Mid-grey is a panel that neither a light nor a dark guess was drawn for.
  const Panel panels[] = {{"light", QColor(0xEF, 0xEF, 0xEF)}, {"dark", QColor(0x1D, 0x1D, 0x1D)},
                          {"mid-grey", QColor(0x80, 0x80, 0x80)}};
  const std::optional<A> schemes[] = {A::light, A::dark, std::nullopt};
  // Takes the vector by value, so sorting leaves the caller's copy alone; with 32 samples it
  // returns index 16, so a few outlying samples cannot decide the result.
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (const auto& scheme : schemes) {
    const auto guess = MenuIcon::panelFor("", scheme);
    for (const Panel& panel : panels) {
      for (const auto state : {orvak::menu::Icon::idle, orvak::menu::Icon::reading, orvak::menu::Icon::needsSetup}) {
        SCOPED_TRACE(std::string(scheme ? (*scheme == A::light ? "light" : "dark") : "no") + " scheme, " +
                     panel.name + " panel, state " + std::to_string(int(state)));
        QImage shown(kSide, kSide, QImage::Format_ARGB32);
        shown.fill(panel.colour);
        QPainter p(&shown);
        p.drawImage(0, 0, MenuIcon::image(state, 0.5, kSide, guess));
        p.end();
        // Inside the orb, and along the outline all round it.
        std::vector<double> fill, outline;
        // 32 angles 11.25 degrees apart: fill samples at 60% of the orb's radius, outline samples
        // on the outline radius, both around (9, 9).
        for (int i = 0; i < 32; ++i) {
          const double a = 2 * M_PI * i / 32;
          const double inner = MenuIcon::orbRadius() * 0.6, ring = MenuIcon::outlineRadius();
          fill.push_back(test::contrast(at(shown, 9 + inner * std::cos(a), 9 + inner * std::sin(a)), panel.colour));
          outline.push_back(test::contrast(at(shown, 9 + ring * std::cos(a), 9 + ring * std::sin(a)), panel.colour));
        }
        // Passes if either ring of samples stands out 3:1, so an orb close to the panel's colour
        // can still pass on its outline.
        EXPECT_GE(std::max(median(fill), median(outline)), 3.0)
            << "orb " << median(fill) << ", outline " << median(outline);
      }
    }
  }
}

// The fill is the share of a track kWidth - 28 wide: 3 of 12 fills a quarter of it, 12 of 12 fills
// all of it, and a total of 0 gives an empty bar.
TEST(MenuHeaderTest, TheBarFollowsTheReadAndIsEmptyWithoutATotal) {
  struct Case {
    int sentence, total;
    double share;
  };
  for (const Case c : {Case{3, 12, 0.25}, Case{1, 0, 0.0}, Case{12, 12, 1.0}}) {
    MenuHeader h(reading(c.sentence, c.total, false));
    // The header is rendered first so that the bar's rectangle comes from a laid-out widget.
    views::renderWidget(h, 1);
    const QRectF bar = h.progressFill();
    EXPECT_NEAR(bar.width(), (MenuHeader::kWidth - 28) * c.share, 0.5) << c.sentence << "/" << c.total;
    EXPECT_EQ(bar.height(), 3);
  }
  MenuHeader paused(reading(3, 12, true));
  EXPECT_EQ(paused.detail()->text().toStdString(), "Firefox · Natural · paused");
  // The detail fits, so no tooltip is set; the next test shows the tooltip is set only when the
  // line is cut.
  EXPECT_EQ(paused.detail()->toolTip(), QString()) << "nothing cut, nothing to add";
  EXPECT_EQ(paused.width(), 290);
  orvak::menu::Header idle;
  idle.keyName = "Right Shift";
  idle.keyGlyph = "⇧";
  idle.needsAccess = true;
  MenuHeader noAccess(idle);
  EXPECT_EQ(noAccess.detail()->text().toStdString(), "Grant Accessibility to start reading");
  // The count is of every descendant widget, so a change to the header's layout changes it.
  EXPECT_EQ(noAccess.findChildren<QWidget*>().size(), 5u) << "the orb's place, the name, two key caps, the hint";
}

// The label's text must measure no wider than the label itself and end 14 inside the header's
// right edge, while the tooltip keeps h.detail() whole.
TEST(MenuHeaderTest, ALongDetailLineEndsInAnEllipsisWithinTheHeader) {
  orvak::menu::Header h = reading(3, 12, false);
  h.reading->source = "Chromium Web Browser · On-device · some page with a long name in its window title";
  MenuHeader header(h);
  views::renderWidget(header, 1);
  const QLabel* detail = header.detail();
  const QString shown = detail->text();
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("…"))) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith("Chromium Web Browser · On-device")) << shown.toStdString();
  EXPECT_LE(QFontMetricsF(detail->font()).horizontalAdvance(shown), detail->width());
  EXPECT_LE(detail->geometry().right(), MenuHeader::kWidth - 14) << "inside the header's margin";
  EXPECT_EQ(detail->toolTip().toStdString(), h.detail()) << "the whole line on hover";
}

TEST(QtTrayTest, TheIconIsDrawnAgainForThePanelAsTheDesktopsSchemeChanges) {
  // A panel that follows the scheme (KDE's), told of each change by a listener the test plays.
  struct Env {
    // XDG_CURRENT_DESKTOP is set to KDE for the test's lifetime and put back in the destructor, so
    // the panel follows the scheme as the KDE rows of the table show.
    QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
    Env() { qputenv("XDG_CURRENT_DESKTOP", "KDE"); }
    ~Env() { qputenv("XDG_CURRENT_DESKTOP", before); }
  } env;
  auto listener = std::make_unique<views::windows::DesktopLook>();
  // The tray takes ownership of the listener; the raw pointer is kept so the test can call
  // onChange itself.
  views::windows::DesktopLook* desktop = listener.get();
  QtTray tray;
  tray.followDesktopLook(std::move(listener));
  tray.showIcon(orvak::menu::IconLook{}, 0);
  // The icon exists only once the tray is shown, hence the ASSERT after this call.
  tray.show();  // the icon is made once a tray takes it
  ASSERT_NE(tray.trayIcon(), nullptr);
  // Reads the middle pixel of a 22-pixel rendering, which is the orb, comparing RGB only.
  const auto centre = [&] { return tray.trayIcon()->icon().pixmap(22).toImage().pixelColor(11, 11).rgb(); };
  // Light, then dark, then light again, so a redraw is seen in both directions and not only as the
  // first draw.
  for (const auto& [scheme, panel] : {std::pair{look::Appearance::light, MenuIcon::Panel::light},
                                     std::pair{look::Appearance::dark, MenuIcon::Panel::dark},
                                     std::pair{look::Appearance::light, MenuIcon::Panel::light}}) {
    desktop->onChange(scheme);
    EXPECT_EQ(tray.panel(), panel);
    EXPECT_EQ(centre(), MenuIcon::glyphColour(panel).rgb()) << "the orb drawn for the panel";
  }
}

TEST(QtTrayTest, RowsBecomeActionsWithTheirChecksAndHeaderButNoKeys) {
  orvak::menu::Snapshot s;
  s.accessibility = true;
  s.mic = platform::MicAccess::granted;
  s.voiceStatus = "on";
  s.notesOpen = false;
  std::vector<std::pair<orvak::menu::Action, std::string>> done;
  const QtTray::Perform perform = [&](orvak::menu::Action a, const std::string& v) { done.push_back({a, v}); };
  // The same menu is built twice: with widgets the header becomes one QWidgetAction, without them
  // two disabled text actions, and each form is followed by a separator.
  for (const bool widgets : {true, false}) {
    QMenu m;
    // Both passes share perform, so done gathers two triggers from each pass.
    QtTray::fill(m, orvak::menu::build(s), widgets, perform);
    const auto actions = m.actions();
    if (widgets) {
      ASSERT_NE(qobject_cast<QWidgetAction*>(actions[0]), nullptr);
      EXPECT_TRUE(actions[1]->isSeparator());
    } else {
      EXPECT_EQ(actions[0]->text().toStdString(), "Orvak");
      EXPECT_EQ(actions[1]->text().toStdString(), "Double-tap Right Shift in any app to read it");
      EXPECT_FALSE(actions[0]->isEnabled());
      EXPECT_FALSE(actions[1]->isEnabled());
      EXPECT_TRUE(actions[2]->isSeparator());
    }
    QAction* setup = nullptr;
    QAction* quit = nullptr;
    QMenu* speed = nullptr;
    for (QAction* a : actions) {
      // Qt reads "&" as a mnemonic marker, so a row's ampersand must reach the action doubled for
      // it to show as itself.
      if (a->text() == "Setup && Permissions…") setup = a;
      if (a->text() == "Quit Orvak") quit = a;
      if (a->menu() && a->text().startsWith("Speed")) speed = a->menu();
    }
    ASSERT_TRUE(setup && quit && speed) << "an ampersand is shown as itself";
    for (QAction* a : actions) EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString() << ": no key reaches a tray's menu";
    ASSERT_EQ(speed->actions().size(), 6);
    EXPECT_TRUE(speed->actions()[1]->isChecked());
    EXPECT_FALSE(speed->actions()[0]->isChecked());
    // Index 3 reports pickSpeed with the value "1.5", and the setup row reports onboarding with an
    // empty value.
    speed->actions()[3]->trigger();
    setup->trigger();
  }
  // done[0] and done[1] come from the widget pass; the plain pass appends the same two again.
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done[0].first, orvak::menu::Action::pickSpeed);
  EXPECT_EQ(std::stof(done[0].second), 1.5f);
  EXPECT_EQ(done[1], (std::pair<orvak::menu::Action, std::string>{orvak::menu::Action::onboarding, ""}));
}
