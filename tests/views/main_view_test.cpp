// The main window's content offscreen: the sidebar kept current, clicks on it, and the detail for
// each page, with and without the notes database.
#include "app/views/main/main_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <fstream>
#include <memory>
#include <set>

#include "app/views/library/library_view.h"
#include "app/views/library/notes_unavailable_view.h"
#include "app/views/look/controls.h"
#include "app/views/look/return_key.h"
#include "app/views/look/scroll_bars.h"
#include "app/views/settings/app_chooser.h"
#include "app/views/settings/fitted_text.h"
#include "app/views/settings/help_page.h"
#include "app/views/settings/rows.h"
#include "app/views/settings/settings_pane.h"
#include "app/views/settings/voice_tab.h"
#include "app/windows/held_windows_host.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_microphone.h"
#include "platform/sim/sim_workspace.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "tests/views/look_test.h"

using namespace orvak;
using namespace orvak::views;
using namespace orvak::views::main;
using namespace orvak::views::settings;
using orvak::views::library::NotesUnavailableView;
using Page = MainModel::Page;

namespace {

// Adds nothing to HeldWindowsHost; the fixture's constructor fills in its prefs, permissions,
// workspace and hotkey-tester pointers, and the store when notes are wanted, before the view is
// built.
struct MainViewHost final : HeldWindowsHost {};

// Builds a main view on a simulated desktop, microphone and workspace, with its preferences in a
// directory of its own. Events that the code posts run only when a test calls vt.drain().
struct MainViewFixture {
  // Declared first, so it is destroyed last and outlives every other member.
  dispatch::VirtualTime vt;
  MainViewHost host;
  // Held by value, and the view is given a pointer to it through Parts, so the view must be gone
  // before the model is; the destructor sees to that.
  MainModel model;
  // Both stay null when the fixture is built without the notes database. The library pages then
  // have no model to show.
  std::shared_ptr<NotesModel> notes;
  std::shared_ptr<LibraryModel> library;
  std::shared_ptr<sim::SimDesktop> desktop;
  // Counts calls of the setup callback passed in Parts. Tests read it to see that the banner
  // opened setup exactly once per press.
  int setups = 0;
  std::unique_ptr<MainView> view;

  // The page is set before the view exists, so the view's first layout is already for that page.
  explicit MainViewFixture(bool withNotes, Page page = Page::library) {
    // A fresh directory for each fixture, so preferences and the notes database never carry over
    // from one test to the next.
    const auto dir = test::freshDir("main-view");
    host.prefsPtr = std::make_shared<Prefs>(std::make_shared<platform::Defaults>(dir / "defaults.json"));
    // Trusted, with no applications. Tests later call setTrusted(false) to take accessibility
    // away.
    desktop = sim::SimDesktop::fromJson(json::parse(R"({"trusted": true, "applications": []})"));
    // Microphone access is granted, so no test here meets a microphone prompt.
    host.permsPtr = Permissions::make(desktop, std::make_shared<sim::SimMicrophone>(platform::MicAccess::granted));
    host.workspacePtr = std::make_shared<sim::SimWorkspace>(desktop);
    host.testerPtr = HotkeyTester::make(host.workspacePtr);
    if (withNotes) {
      // Only with notes; without them host.store is left as HeldWindowsHost has it.
      host.store = std::make_shared<NotesStore>(dir / "notes.sqlite", std::nullopt);
      notes = NotesModel::make(host.store, {host.center, nullptr, nullptr, nullptr, nullptr});
      // The library model is built on the notes model, so the two are created in this order.
      library = LibraryModel::make(notes, {host.center, nullptr, nullptr, nullptr});
    }
    model.setPage(page);
    // The model, host, both notes models, the callback that counts setups, and an empty last
    // field.
    MainView::Parts parts{&model, &host, notes, library, [this] { ++setups; }, {}};
    view = std::make_unique<MainView>(parts);
    // 1120 × 720 is the size the tests call standard. The smallest size is MainView::kMinWidth ×
    // kMinHeight.
    view->resize(1120, 720);
    view->show();
  }
  ~MainViewFixture() {
    // The view goes first. The drain then runs whatever is still queued while the host and models
    // it may refer to still exist.
    view.reset();
    vt.drain();
  }
  // The first row of the sidebar's first section, the one whose count follows the notes. It is
  // read fresh from the content each time, so it reflects the latest update.
  const sidebar::Item& highlights() const { return view->sidebar()->content().sections[0].items[0]; }
};

// The widgets of one of our classes inside `w`. findChildren cannot tell them apart: a class
// without Q_OBJECT shares QWidget's meta-object, so every child would match.
template <class T>
std::vector<T*> widgetsOf(const QWidget* w) {
  // findChildren searches recursively, so nested widgets are included. The order is the order
  // findChildren gives, and the result is empty when nothing matches.
  std::vector<T*> out;
  for (QWidget* child : w->findChildren<QWidget*>()) {
    // dynamic_cast goes by C++ run-time type, so it tells our classes apart even where Qt's
    // meta-object cannot.
    if (auto* t = dynamic_cast<T*>(child)) out.push_back(t);
  }
  return out;
}

// Every field but the quote is fixed, so tests that insert one differ only in the text saved.
ResearchItem savedHighlight(const char* quote) {
  ResearchItem it;
  it.ts = Date{1773494813};
  it.quote = quote;
  it.app = "Firefox";
  it.windowTitle = "Maps";
  it.url = "https://example.org/maps";
  return it;
}

}  // namespace

TEST(MainViewTest, TheCountFollowsASaveAndTheHintTheHotkey) {
  MainViewFixture f(true);
  // The count is optional: with nothing saved there is none at all, rather than a "0".
  EXPECT_FALSE(f.highlights().count) << "nothing saved: no count";
  f.host.store->insert(savedHighlight("Maps were drawn to be argued with."));
  // The view hears of the insert through this notification. It is delivered only when the virtual
  // time is drained on the next line.
  f.host.center->post("orvak.notesChanged");
  f.vt.drain();
  ASSERT_TRUE(f.highlights().count);
  EXPECT_EQ(f.highlights().count->text, "1");
  // The tool tip keeps the plural even for a single item.
  EXPECT_EQ(f.highlights().count->toolTip, "1 highlights and notes");
  EXPECT_EQ(f.view->sidebar()->content().hint, "Double-tap Right Shift");
  // No drain lies between the change and the check, so the hint follows the preference at once.
  f.host.prefs().setHotkeyCode(platform::kRightControl);
  EXPECT_EQ(f.view->sidebar()->content().hint, "Double-tap Right Control");
  EXPECT_TRUE(f.view->sidebar()->content().banner) << "onboarding not done";
  f.host.prefs().setOnboardingDone(true);
  EXPECT_FALSE(f.view->sidebar()->content().banner) << "gone with the setting";
  // The trust change is seen only after the permissions are refreshed.
  f.desktop->setTrusted(false);
  f.host.perms().refresh();
  ASSERT_TRUE(f.view->sidebar()->content().banner) << "back when Accessibility goes";
  EXPECT_EQ(f.view->sidebar()->content().banner->toolTip, "Orvak needs desktop accessibility to read windows");
}

TEST(MainViewTest, ClicksOnTheSidebarChooseThePageAndTheBannerOpensSetup) {
  MainViewFixture f(true);
  // Clicks at the rectangle's centre, in the sidebar's own coordinates.
  auto click = [&](const QRectF& r) { QTest::mouseClick(f.view->sidebar(), Qt::LeftButton, {}, r.center().toPoint()); };
  click(*f.view->sidebar()->itemRect(Page::pronunciation));
  EXPECT_EQ(f.model.page(), Page::pronunciation);
  // Pronunciation is the third row of the third section.
  EXPECT_TRUE(f.view->sidebar()->content().sections[2].items[2].selected);
  click(*f.view->sidebar()->itemRect(Page::documents));
  EXPECT_EQ(f.model.page(), Page::documents);
  // The Documents page is shown by a LibraryView that is set to that page.
  auto* lib = dynamic_cast<library::LibraryView*>(f.view->detail());
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->page(), Page::documents);
  ASSERT_TRUE(f.view->sidebar()->bannerRect());
  click(*f.view->sidebar()->bannerRect());
  EXPECT_EQ(f.setups, 1);
  // The Keys row exists only while the developer flag is set; itemRect returns no value for a row
  // that is absent.
  EXPECT_FALSE(f.view->sidebar()->itemRect(Page::keys)) << "no developer pages without the flag";
  // Each row is a named button for assistive technology, the page shown checked.
  f.vt.drain();
  // Rows are found by accessible name, the name a screen reader would announce.
  QAbstractButton* voice = nullptr;
  for (QAbstractButton* b : f.view->sidebar()->rowButtons()) {
    // Exactly one row is checked: the page now shown.
    EXPECT_EQ(b->isChecked(), b->accessibleName() == "Documents") << b->accessibleName().toStdString();
    if (b->accessibleName() == "Voice") voice = b;
  }
  ASSERT_NE(voice, nullptr);
  // A programmatic click on a row's button chooses the page just as a mouse click on the sidebar
  // does.
  voice->click();
  EXPECT_EQ(f.model.page(), Page::voice);
  f.vt.drain();
  for (QAbstractButton* b : f.view->sidebar()->rowButtons()) {
    EXPECT_EQ(b->isChecked(), b->accessibleName() == "Voice") << b->accessibleName().toStdString();
  }
}

// Eight cases: two sizes, each with and without the developer rows and with and without the setup
// banner.
TEST(MainViewTest, AtTheSmallestWindowNothingInTheSidebarIsDrawnOverAnythingAndEveryRowCanBeReached) {
  struct Case {
    QSize size;
    bool developer, banner;
  };
  std::vector<Case> cases;
  for (const QSize size : {QSize(MainView::kMinWidth, MainView::kMinHeight), QSize(1120, 720)}) {
    for (const bool developer : {false, true}) {
      for (const bool banner : {false, true}) cases.push_back({size, developer, banner});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size.height()) + (c.developer ? " developer" : "") + (c.banner ? " banner" : ""));
    MainViewFixture f(true);
    // The developer flag is written straight into the defaults. The banner shows only while
    // onboarding is not done.
    f.host.prefs().d->set(Prefs::kDeveloperFlag, c.developer);
    f.host.prefs().setOnboardingDone(!c.banner);
    f.view->resize(c.size);
    // Relayout is called after the resize, so the sidebar's geometry is settled before it is read.
    f.view->relayout();
    f.vt.drain();
    SidebarView& bar = *f.view->sidebar();
    // The sidebar always runs the full height of the view.
    ASSERT_EQ(bar.height(), c.size.height());
    ASSERT_EQ(bar.bannerRect().has_value(), c.banner);
    EXPECT_EQ(bar.itemRect(Page::keys).has_value(), c.developer);
    const QRectF list = bar.listView();
    const QRectF all(QPointF(0, 0), QSizeF(bar.size()));

    // What is drawn below the list: inside the sidebar, apart from each other and from the list.
    std::vector<QRectF> below;
    if (bar.bannerRect()) below.push_back(*bar.bannerRect());
    if (bar.hintRect()) below.push_back(*bar.hintRect());
    // Each pair is checked once, since j starts after i. With only a banner or only a hint, only
    // the containment and list checks run.
    for (std::size_t i = 0; i < below.size(); ++i) {
      EXPECT_TRUE(all.contains(below[i]));
      EXPECT_FALSE(below[i].intersects(list));
      for (std::size_t j = i + 1; j < below.size(); ++j) EXPECT_FALSE(below[i].intersects(below[j]));
    }
    // Only a taller window promises room for the hint. The ternary gives 28 when there is no
    // banner, so the height check passes.
    if (c.size.height() > MainView::kMinHeight) {
      EXPECT_TRUE(bar.hintRect()) << "room for the hint in a taller window";
      EXPECT_EQ(bar.bannerRect() ? bar.bannerRect()->height() : 28, 28);
    }

    // The list: the mark, labels and rows one under the other, drawn only inside the list's view.
    std::vector<QRectF> drawn{bar.nameRect()};
    // This assumes every item in the content has a rectangle. Sorted by top, each rectangle must
    // start at or below the bottom of the one before, so nothing in the list overlaps.
    for (const QRectF& r : bar.labelRects()) drawn.push_back(r);
    for (const auto& s : bar.content().sections) {
      for (const auto& item : s.items) drawn.push_back(*bar.itemRect(item.page));
    }
    std::sort(drawn.begin(), drawn.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    for (std::size_t i = 1; i < drawn.size(); ++i) EXPECT_GE(drawn[i].top(), drawn[i - 1].bottom()) << i;
    // Nothing but the banner's own button answers a click on the banner or the hint.
    for (const QRectF& r : below) {
      // Probes the centre and two points 2 px in from opposite corners. Only empty sidebar or the
      // banner's own button may lie under them.
      for (const QPointF at : {r.center(), r.topLeft() + QPointF(2, 2), r.bottomRight() - QPointF(2, 2)}) {
        QWidget* under = bar.childAt(at.toPoint());
        EXPECT_TRUE(under == nullptr || under == bar.bannerButton()) << at.x() << "," << at.y();
      }
    }
    // A click on the banner opens setup and chooses no page.
    if (c.banner) {
      const Page before = f.model.page();
      const QPoint at = bar.bannerRect()->center().toPoint();
      QWidget* under = bar.childAt(at);
      EXPECT_EQ(under, bar.bannerButton()) << "no row's button lies over the banner";
      // If something else lies over the banner, the click goes to the sidebar itself, so the setup
      // count below still reports the outcome.
      if (under) {
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&bar, at));
      } else {
        QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
      }
      EXPECT_EQ(f.setups, 1);
      EXPECT_EQ(f.model.page(), before);
    }
    // Every row comes into view when the keyboard reaches it, the last one too.
    test::activate(*f.view);
    // Focusing by Tab must scroll the list until the whole 32 px row lies inside the list's view,
    // the last row included.
    for (QAbstractButton* b : bar.rowButtons()) {
      b->setFocus(Qt::TabFocusReason);
      EXPECT_TRUE(b->isVisible()) << b->text().toStdString();
      EXPECT_EQ(QRectF(b->geometry()).height(), 32) << b->text().toStdString() << ": the whole row shows";
      EXPECT_TRUE(list.contains(QRectF(b->geometry()))) << b->text().toStdString();
    }
    // scrollBy clamps: a huge negative step stops at 0, and a huge positive one stops at the end,
    // where Help, the last row, shows.
    bar.scrollBy(-10000);
    EXPECT_EQ(bar.scrollOffset(), 0);
    bar.scrollBy(10000);
    const QRectF help = *bar.itemRect(Page::help);
    EXPECT_TRUE(list.contains(help)) << "scrolled to the end, the last row shows";
  }
}

TEST(MainViewTest, TheCurrentPagesRowIsInViewAtTheSmallestWindowAndStaysWhereTheUserScrolled) {
  // Help is the last row and Keys is a developer row. Library and Pronunciation lie in between.
  for (const Page page : {Page::help, Page::keys, Page::library, Page::pronunciation}) {
    SCOPED_TRACE(std::string(MainModel::info(page).title));
    MainViewFixture f(true);
    f.host.prefs().d->set(Prefs::kDeveloperFlag, true);  // the longest list
    f.view->resize(MainView::kMinWidth, MainView::kMinHeight);
    f.model.setPage(page);
    f.view->relayout();
    f.vt.drain();
    SidebarView& bar = *f.view->sidebar();
    // Asserted because, if the list fit, scrolling could prove nothing.
    ASSERT_GT(bar.scrollBar()->maximum(), 0) << "the list does not fit";
    EXPECT_TRUE(bar.listView().contains(*bar.itemRect(page))) << "the current row shows";
    // Scrolled away by the user, a change that is not a new page leaves the list there.
    bar.scrollBy(page == Page::library ? 10000 : -10000);
    const double scrolled = bar.scrollOffset();
    f.view->relayout();
    EXPECT_EQ(bar.scrollOffset(), scrolled);
  }
}

TEST(MainViewTest, TheSidebarsScrollBarShowsOnlyWhenTheListDoesNotFitAndScrollsIt) {
  struct Case {
    QSize size;
    bool developer;
  };
  for (const Case c : {Case{QSize(MainView::kMinWidth, MainView::kMinHeight), true},
                       Case{QSize(MainView::kMinWidth, MainView::kMinHeight), false}, Case{QSize(1120, 720), false},
                       Case{QSize(1120, 900), true}}) {
    SCOPED_TRACE(std::to_string(c.size.height()) + (c.developer ? " developer" : ""));
    MainViewFixture f(true);
    f.host.prefs().d->set(Prefs::kDeveloperFlag, c.developer);
    f.view->resize(c.size);
    f.view->relayout();
    f.vt.drain();
    SidebarView& bar = *f.view->sidebar();
    QScrollBar& scroll = *bar.scrollBar();
    const QRectF list = bar.listView();
    const QRectF last = *bar.itemRect(Page::help);
    // Whether the list fits is judged by the last row's bottom against the list view's bottom.
    const bool fits = last.bottom() <= list.bottom();
    EXPECT_EQ(scroll.isVisibleTo(&bar), !fits);
    if (fits) continue;
    // Over the sidebar's trailing edge, beside the rows rather than on them.
    EXPECT_LE(QRectF(scroll.geometry()).right(), SidebarView::kWidth);
    EXPECT_GE(scroll.geometry().left(), bar.itemRect(Page::library)->right());
    EXPECT_TRUE(list.contains(QRectF(scroll.geometry())));
    // The bar's range is the overflow in pixels. For example, a list ending at 500 and Help ending
    // at 620 give a maximum near 120.
    EXPECT_NEAR(scroll.maximum(), last.bottom() - list.bottom(), 1);
    scroll.setValue(scroll.maximum());
    EXPECT_TRUE(list.contains(*bar.itemRect(Page::help))) << "the bar's end shows the last row";
    // Scrolling the list moves the bar too, not only the other way round.
    bar.scrollBy(-10000);
    EXPECT_EQ(scroll.value(), 0) << "and the bar follows the list";
  }
}

TEST(MainViewTest, InTheDarkLookARuleSetsTheSidebarOffThePage) {
  // Held for the whole test, as LookTest holds one, so the dark look set next falls within its
  // scope.
  look::KeptLook kept;
  look::setAppearance(look::Appearance::dark);
  MainViewFixture f(true, Page::general);
  const QImage img = f.view->grab().toImage();
  // Above the mark, where the sidebar and the page are bare: the sidebar's last column, and a
  // little way into each side.
  const int edge = SidebarView::kWidth - 1, y = 20;
  const QColor rule = img.pixelColor(edge, y), sidebar = img.pixelColor(edge - 6, y);
  // Sampled 7 px into the page and, on the line before, 6 px into the sidebar, clear of the rule
  // on each side.
  const QColor page = img.pixelColor(edge + 7, y);
  // Below 1.2 the two sides cannot be told apart, so the rule's contrast of at least 1.25 against
  // each side is what separates them.
  ASSERT_LT(test::contrast(sidebar, page), 1.2) << "two near-blacks, which is why the rule is there";
  EXPECT_GE(test::contrast(rule, sidebar), 1.25);
  EXPECT_GE(test::contrast(rule, page), 1.25);
}

TEST(MainViewTest, TheSetupBannerIsAButtonForTheKeyboardAndAssistiveTechnology) {
  MainViewFixture f(true);
  QAbstractButton* banner = f.view->sidebar()->bannerButton();
  ASSERT_TRUE(f.view->sidebar()->bannerRect());
  EXPECT_TRUE(banner->isVisible());
  EXPECT_EQ(banner->accessibleName(), "Finish setup");
  EXPECT_FALSE(banner->accessibleDescription().isEmpty()) << "the banner's tool tip says why";
  // The button covers exactly the banner's rectangle, rounded to whole pixels.
  EXPECT_EQ(QRectF(banner->geometry()), f.view->sidebar()->bannerRect()->toAlignedRect());
  // The TabFocus bit must be set, or Tab would skip the banner.
  EXPECT_NE(banner->focusPolicy() & Qt::TabFocus, 0);
  test::activate(*f.view);
  // The last row in the list is the starting point; one Tab must land on the banner below it.
  f.view->sidebar()->rowButtons().back()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), banner) << "Tab goes from the last row to the banner";
  // Space and Return each open setup once, so the count goes from 1 to 2.
  QTest::keyClick(banner, Qt::Key_Space);
  EXPECT_EQ(f.setups, 1);
  QTest::keyClick(banner, Qt::Key_Return);
  EXPECT_EQ(f.setups, 2);
  for (QAbstractButton* b : f.view->sidebar()->rowButtons()) {
    // A sidebar row is also a button; Return on it chooses its page.
    if (b->text() == "Voice") QTest::keyClick(b, Qt::Key_Return);
  }
  EXPECT_EQ(f.model.page(), Page::voice) << "Enter chooses a row too";
  f.host.prefs().setOnboardingDone(true);
  // Hidden together with the banner, so the keyboard cannot reach a banner that is not drawn.
  EXPECT_FALSE(banner->isVisible()) << "gone with the banner";
}

TEST(MainViewTest, WithoutTheNotesDatabaseTheLibraryPagesSaySoAndSettingsStillShow) {
  MainViewFixture f(false);
  // The four library pages are built without a notes model.
  for (const Page p : {Page::library, Page::pages, Page::listened, Page::documents}) {
    f.model.setPage(p);
    EXPECT_NE(dynamic_cast<NotesUnavailableView*>(f.view->detail()), nullptr) << MainModel::raw(p);
  }
  // With no notes model there is no count, not even a zero.
  EXPECT_FALSE(f.highlights().count);
  // The settings pages need no notes database, so each still gets a detail view of its own.
  for (const Page p : {Page::account, Page::general, Page::voice, Page::pronunciation, Page::help}) {
    f.model.setPage(p);
    ASSERT_NE(f.view->detail(), nullptr);
    EXPECT_EQ(dynamic_cast<NotesUnavailableView*>(f.view->detail()), nullptr) << MainModel::raw(p);
  }
  // The help page may sit deeper inside the detail, so it is searched among all descendants.
  EXPECT_FALSE(widgetsOf<settings::HelpPage>(f.view->detail()).empty()) << "help shows the help page";
}

TEST(MainViewTest, AddAnAppOpensOneChooserModalToTheWindowAndStoresTheChosenApps) {
  // The installed applications: two to choose, one the list has already.
  const auto dir = test::freshDir("chooser");
  // Three desktop entries holding only a type and a name. The file name without ".desktop" is the
  // id the preferences store.
  for (const auto& [id, name] : {std::pair{"org.gnome.Evince", "Document Viewer"}, {"firefox-esr", "Firefox ESR"},
                                 {"org.example.Listed", "Listed"}}) {
    test::writeFile(dir / "applications" / (std::string(id) + ".desktop"),
                    std::string("[Desktop Entry]\nType=Application\nName=") + name + "\n");
  }
  // With XDG_DATA_DIRS set to this directory and XDG_DATA_HOME set to one never created, the
  // chooser lists exactly these three.
  const test::ScopedEnv data("XDG_DATA_DIRS", dir.string());
  const test::ScopedEnv home("XDG_DATA_HOME", (dir / "none").string());
  MainViewFixture f(true, Page::general);
  // Marks one application as listed already, before the chooser opens.
  f.host.prefs().setNeverReadApps({"org.example.Listed"});
  auto* pane = dynamic_cast<SettingsPane*>(f.view->detail());
  ASSERT_NE(pane, nullptr);
  // Counts only visible top-level choosers, so a closed one that still exists does not count.
  auto choosers = [] {
    std::vector<AppChooser*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = dynamic_cast<AppChooser*>(w); d && d->isVisible()) out.push_back(d);
    }
    return out;
  };
  pane->addAppButton()->click();
  ASSERT_EQ(choosers().size(), 1u);
  AppChooser* chooser = choosers().front();
  EXPECT_EQ(chooser->shownNames(), (std::vector<QString>{"Document Viewer", "Firefox ESR", "Listed"}));
  // Row 2, the listed application, cannot be selected. selectAll below therefore picks only the
  // other two.
  EXPECT_FALSE(chooser->list()->item(2)->flags().testFlag(Qt::ItemIsSelectable)) << "listed already";
  EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
  EXPECT_EQ(chooser->parentWidget(), f.view.get()) << "modal to the main window";
  // Clicked again while the chooser is open; there must still be only one.
  pane->addAppButton()->click();
  EXPECT_EQ(choosers().size(), 1u) << "a second click opens no second chooser";

  // Both chosen: each stored once, in the list's order, as desktop-file ids.
  chooser->list()->selectAll();
  // The entry already listed stays first, and the new ones follow in the list's order. Each is
  // stored once, by id rather than by name.
  chooser->neverRead()->click();
  f.vt.drain();
  EXPECT_EQ(f.host.prefs().neverReadApps(),
            (std::vector<std::string>{"org.example.Listed", "org.gnome.Evince", "firefox-esr"}));
  // The chooser's closing is delivered by the event loop, so events are processed before checking.
  QApplication::processEvents();
  EXPECT_TRUE(choosers().empty());
  // Once closed, the button opens a chooser again; a cancel stores nothing.
  pane = dynamic_cast<SettingsPane*>(f.view->detail());
  pane->addAppButton()->click();
  ASSERT_EQ(choosers().size(), 1u);
  // Rejecting adds nothing, so the three stored ids remain.
  choosers().front()->reject();
  f.vt.drain();
  EXPECT_EQ(f.host.prefs().neverReadApps().size(), 3u);
}

TEST(MainViewTest, EveryCaptionShowsWholeAtTheSmallestAndTheDefaultWidth) {
  struct Case {
    Page page;
    QSize size;
  };
  const QSize smallest(MainView::kMinWidth, MainView::kMinHeight), standard(1120, 720);
  for (const Case& c : {Case{Page::voice, smallest}, Case{Page::voice, standard}, Case{Page::general, smallest},
                        Case{Page::general, standard}}) {
    SCOPED_TRACE(std::string(MainModel::raw(c.page)) + " at " + std::to_string(c.size.width()));
    MainViewFixture f(true);
    // The on-device voice: its row carries the longest caption of the Voice page.
    f.host.prefs().setVendor(Vendor::onDevice);
    f.model.setPage(c.page);
    f.view->resize(c.size);
    // Three turns of the event loop let the nested layouts settle at the new size.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (c.page == Page::voice) {
      const auto tabs = widgetsOf<settings::VoiceTab>(f.view->detail());
      ASSERT_EQ(tabs.size(), 1u);
      settings::VoiceTab* tab = tabs.front();
      ASSERT_NE(tab->voiceRow(), nullptr);
      ASSERT_NE(tab->voiceRow()->caption(), nullptr);
      EXPECT_EQ(tab->voiceRow()->caption()->text().toStdString(), VoicePageModel::kOnDeviceCaption);
    }
    auto* pane = dynamic_cast<SettingsPane*>(f.view->detail());
    ASSERT_NE(pane, nullptr);
    const auto captions = widgetsOf<settings::ClampedText>(pane);
    ASSERT_FALSE(captions.empty());
    for (settings::ClampedText* caption : captions) {
      if (!caption->isVisible()) continue;
      SCOPED_TRACE(caption->text().toStdString());
      const QStringList lines = caption->lines(caption->width());
      // A height of at least heightForWidth means no line is clipped at the bottom.
      EXPECT_GE(caption->height(), caption->heightForWidth(caption->width())) << lines.join(" / ").toStdString();
      // Lines join with a space, or with nothing after a hyphen they broke at ("espeak-" / "ng").
      QString joined;
      for (const QString& line : lines) {
        if (!joined.isEmpty() && !joined.endsWith('-')) joined += ' ';
        joined += line;
      }
      EXPECT_EQ(joined, caption->text().simplified()) << "every word on a line of its own width";
      // Nor does anything around it cut it off, up to the scrolled page.
      for (QWidget* outer = caption->parentWidget(); outer; outer = outer->parentWidget()) {
        const QRect inside(caption->mapTo(outer, QPoint(0, 0)), caption->size());
        EXPECT_TRUE(outer->rect().contains(inside)) << "cut by " << outer->metaObject()->className();
        if (outer == pane->widget()) break;
      }
    }
  }
}

TEST(MainViewTest, HidingTheViewEndsAHotkeyTest) {
  MainViewFixture f(true, Page::general);
  // Armed first, so that hiding has a test to end.
  f.host.tester().arm();
  f.view->hide();
  EXPECT_FALSE(f.host.tester().armed());
  EXPECT_FALSE(f.host.tester().detector().isArmed());
}

// Tab walks the window in the order it is drawn: the sidebar top to bottom (the setup banner at
// its foot after its pages), then the Voice page top to bottom, the speeds after the voices above
// them and before the sample button below them; and Shift+Tab walks it back.
TEST(MainViewTest, TabFollowsWhatIsDrawnTopToBottom) {
  MainViewFixture f(true, Page::voice);
  f.host.prefs().setVendor(Vendor::onDevice);
  test::show(*f.view, {900, 560});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.view.get()));
  // A stop's label: its accessible name, else a button's text, else its class name. The checks
  // below compare these labels.
  const auto name = [](const QWidget* w) {
    if (w == nullptr) return QString("(none)");
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    return QString(w->metaObject()->className());
  };
  std::vector<QString> order;
  f.view->sidebar()->setFocus();
  // At most 60 stops. The walk ends when Tab comes back to the first label recorded.
  for (int i = 0; i < 60; ++i) {
    // With no focus widget yet, the key goes to the view.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.view.get(), Qt::Key_Tab);
    const QString n = name(QApplication::focusWidget());
    if (!order.empty() && n == order.front()) break;  // round the whole window
    order.push_back(n);
  }
  const auto at = [&](const QString& n) {
    // Returns order.size() for a label never reached, so the checks against n below prove each
    // label was found.
    return int(std::find(order.begin(), order.end(), n) - order.begin());
  };
  const int n = int(order.size());
  ASSERT_LT(at("Highlights"), n);
  EXPECT_LT(at("Highlights"), at("Voice"));
  EXPECT_LT(at("Voice"), at("Help & Shortcuts"));
  EXPECT_LT(at("Help & Shortcuts"), at("On-device")) << "the sidebar, then the page";
  EXPECT_LT(at("Natural"), at("On-device"));
  EXPECT_LT(at("On-device"), at("0.8× speed")) << "the voices above the speeds first";
  EXPECT_LT(at("0.8× speed"), at("2× speed"));
  EXPECT_LT(at("2× speed"), at("Play a Sample"));
  EXPECT_LT(at("Play a Sample"), n);
  // Shift+Tab goes back the same way.
  QApplication::focusWidget()->setFocus();
  const QString from = name(QApplication::focusWidget());
  // Shift+Tab from the last stop reached. The modulo wraps index n − 1 round to 0, so one step
  // back from the first stop is the last.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  const int back = at(name(QApplication::focusWidget()));
  EXPECT_EQ((back + 1) % n, at(from)) << "one stop back";
}

// Return presses whichever push button the keyboard is on, as Space does, on every page and in the
// sidebar: each one reached by Tab, in a window fresh for it (a press may change the page), is
// pressed once by Return, or for a button drawn without Qt's, takes the Return rather than letting
// it go up to the window.
TEST(MainViewTest, ReturnPressesEveryPushButtonTheKeyboardReachesOnEveryPage) {
  // Called before any window is built, so every window below has the behaviour.
  look::pressFocusedButtonsOnReturn();
  // The window with its library holding a highlight (its cards carry buttons), made the active one.
  const auto window = [](Page page) {
    auto f = std::make_unique<MainViewFixture>(true, page);
    f->host.store->insert(savedHighlight("Maps were drawn to be argued with."));
    f->host.center->post("orvak.notesChanged");
    f->vt.drain();
    test::show(*f->view, {1120, 720});
    test::activate(*f->view);
    return f;
  };
  // Any widget reporting the Button role counts, whether Qt draws it or not. Checkable buttons,
  // such as sidebar rows and switches, do not.
  const auto isPushButton = [](QWidget* w) {
    QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    const auto* b = qobject_cast<QAbstractButton*>(w);
    return a && a->role() == QAccessible::Button && !(b && b->isCheckable());
  };
  const auto nameOf = [](QWidget* w) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    return std::string(w->metaObject()->className());
  };
  // The next stop of Tab from the widget with the focus.
  const auto tab = [](MainViewFixture& f) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.view.get(), Qt::Key_Tab);
    return QApplication::focusWidget();
  };

  // Sidebar buttons recur on every page. insert(...).second is true only the first time a name is
  // seen, so each one is tested once.
  std::set<std::string> sidebarDone;
  int pressed = 0;
  for (const Page page : MainModel::allPages()) {
    SCOPED_TRACE(std::string(MainModel::info(page).raw));
    // The stops of Tab round the window, and which of them are push buttons.
    std::vector<std::pair<int, std::string>> buttons;
    {
      auto f = window(page);
      QWidget* first = tab(*f);
      ASSERT_NE(first, nullptr) << "Tab reached nothing";
      QWidget* at = first;
      // At most 200 stops. The walk ends when Tab comes back to the first widget.
      for (int stop = 0; stop < 200; ++stop, at = tab(*f)) {
        if (stop > 0 && at == first) break;
        const bool inSidebar = f->view->sidebar()->isAncestorOf(at) || at == f->view->sidebar();
        if (isPushButton(at) && (!inSidebar || sidebarDone.insert(nameOf(at)).second)) {
          buttons.emplace_back(stop, nameOf(at));
        }
      }
    }
    for (const auto& [stop, name] : buttons) {
      SCOPED_TRACE(name);
      // A fresh window for each button, since a press may change the page or the window.
      auto f = window(page);
      QWidget* at = nullptr;
      // stop + 1 Tabs, because the first Tab reaches stop 0.
      for (int i = 0; i <= stop; ++i) at = tab(*f);
      ASSERT_TRUE(at && nameOf(at) == name) << "Tab came to " << (at ? nameOf(at) : "nothing");
      // A Return that nothing takes goes up to the window.
      int toTheWindow = 0;
      struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        // Counts Returns that reach the view and returns false, so nothing is swallowed.
        bool eventFilter(QObject*, QEvent* e) override {
          if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return) ++*count;
          return false;
        }
      } counter(&toTheWindow);
      f->view->installEventFilter(&counter);
      int clicks = 0;
      if (auto* b = qobject_cast<QAbstractButton*>(at)) QObject::connect(b, &QAbstractButton::clicked, [&] { ++clicks; });
      // A Qt button must report one click. Any other button passes if the Return never reaches the
      // window.
      const bool drawnByQt = qobject_cast<QAbstractButton*>(at) != nullptr;
      // A button that opens a modal dialog ("Send Feedback…") returns once the dialog is closed.
      QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      });
      QTest::keyClick(at, Qt::Key_Return);
      if (drawnByQt) {
        EXPECT_EQ(clicks, 1) << "Return did not press it";
      } else {
        EXPECT_EQ(toTheWindow, 0) << "Return went past it to the window";
      }
      f->view->removeEventFilter(&counter);
      ++pressed;
      // Closes any other window the press left open, before the next button's fresh window.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != f->view.get() && w->isVisible()) w->close();
      }
    }
  }
  // At least 10 push buttons pressed over all pages.
  EXPECT_GE(pressed, 10) << "push buttons pressed in all";
}

// What a screen reader is told of the sidebar and the Voice page's choices: page tabs and radio
// buttons, checked where chosen, rather than check boxes.
TEST(MainViewTest, ChoicesReportTheirRolesToAssistiveTechnology) {
  MainViewFixture f(true, Page::voice);
  // On-device must show as the chosen voice.
  f.host.prefs().setVendor(Vendor::onDevice);
  test::show(*f.view, {900, 560});
  std::map<QString, std::pair<QAccessible::Role, bool>> seen;
  // QAbstractButton declares Q_OBJECT, so findChildren can tell these buttons apart from other
  // widgets.
  for (QAbstractButton* b : f.view->findChildren<QAbstractButton*>()) {
    if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(b)) {
      // Keyed by the accessible name. If two buttons share a name, the last one found wins.
      seen[i->text(QAccessible::Name)] = {i->role(), i->state().checked};
    }
  }
  EXPECT_EQ(seen["Voice"], std::pair(QAccessible::PageTab, true));
  EXPECT_EQ(seen["Highlights"], std::pair(QAccessible::PageTab, false));
  EXPECT_EQ(seen["On-device"], std::pair(QAccessible::RadioButton, true));
  EXPECT_EQ(seen["Natural"], std::pair(QAccessible::RadioButton, false));
  // Only the speed's role is checked, not whether it is chosen.
  EXPECT_EQ(seen["0.8× speed"].first, QAccessible::RadioButton);
}
