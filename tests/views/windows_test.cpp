// The window manager offscreen, over a host double: the settings, permissions and hotkey tester
// are the real ones on a simulated desktop, the notes database a temporary file.
#include <gtest/gtest.h>

#include <set>
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/library/panes.h"
#include "app/views/main/main_view.h"
#include "app/views/windows/qt_windows.h"
#include "app/windows/held_windows_host.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "platform/activation.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_microphone.h"
#include "platform/sim/sim_workspace.h"
#include "tests/core/library/library_fixtures.h"
#include "tests/support/temp_home.h"
#include "tests/views/look_test.h"

using namespace orvak;
using views::windows::QtWindows;
using Page = MainModel::Page;
using Policy = platform::activation::Policy;

namespace {

using Trace = std::shared_ptr<std::vector<std::string>>;

// Records two host requests on the shared trace, menu refreshes and text to be read, so a test can
// check their order against the entries that the settings, the tester and the hooks add.
struct TracingHost final : HeldWindowsHost {
  Trace trace;

  void refreshMenu() override { trace->push_back("menu: refresh"); }
  void readText(const std::string& text) override { trace->push_back("read: " + text); }
};

// A window manager as the application makes it, its settings put into effect on the trace.
struct WindowsFixture {
  // Virtual time: work the window manager defers to a later turn runs only when a test calls drain
  // or advance.
  dispatch::VirtualTime vt;
  // One trace shared by the host, the hooks and the tests' own observers, so entries from all of
  // them land in a single order.
  Trace trace = std::make_shared<std::vector<std::string>>();
  // Owned by `windows` once the constructor hands the host over; it is not valid after `windows`
  // is reset.
  TracingHost* host = nullptr;
  std::shared_ptr<Prefs> prefs;
  std::shared_ptr<HotkeyTester> tester;
  std::unique_ptr<QtWindows> windows;

  // With `withNotes` false the host gets no notes store, and the window manager then makes no
  // notes or library models.
  explicit WindowsFixture(bool withNotes = true, bool developer = false) {
    auto h = std::make_unique<TracingHost>();
    // The pointer is taken before `std::move(h)` gives the host to the window manager.
    host = h.get();
    h->trace = trace;
    // A fresh directory for each fixture, so neither the settings file nor the notes database
    // carries over from one case to the next.
    const auto dir = test::freshDir("windows");
    prefs = std::make_shared<Prefs>(std::make_shared<platform::Defaults>(dir / "defaults.json"));
    // Set before the window manager exists, so it reads the flag from its first page on.
    if (developer) prefs->d->set(Prefs::kDeveloperFlag, true);
    auto desktop = sim::SimDesktop::fromJson(json::parse(R"({"trusted": true, "applications": []})"));
    h->prefsPtr = prefs;
    h->permsPtr = Permissions::make(desktop, std::make_shared<sim::SimMicrophone>(platform::MicAccess::notAsked));
    h->workspacePtr = std::make_shared<sim::SimWorkspace>(desktop);
    // The tester works over the same simulated workspace as the host's.
    tester = HotkeyTester::make(h->workspacePtr);
    h->testerPtr = tester;
    if (withNotes) h->store = std::make_shared<NotesStore>(dir / "notes.sqlite", std::nullopt);
    QtWindows::Hooks hooks;
    // The hook runs once during construction, so a new fixture's trace already holds one "look: …"
    // entry.
    hooks.applyLook = [t = trace](std::string_view v) { t->push_back("look: " + std::string(v)); };
    hooks.applyLoginItem = [t = trace](bool on) { t->push_back(on ? "login: on" : "login: off"); };
    windows = std::make_unique<QtWindows>(std::move(h), QtWindows::Roots{}, hooks);
    // The activation policy is process-wide: each fixture starts from accessory, so a test sees
    // that showing a window is what makes it regular.
    platform::activation::setPolicy(Policy::accessory);
  }
  // `windows` is reset first and the drain follows, so work queued while the window manager is
  // torn down still runs against a live virtual clock.
  ~WindowsFixture() {
    windows.reset();
    vt.drain();
  }
};

}  // namespace

// Each case builds its own fixture, so the developer flag is already in the settings when the
// window manager is made; without it, the keys and advanced pages are shown as general, and every
// other page is shown as asked.
TEST(WindowsTest, ShowMainBuildsOnceAndTurnsDeveloperPagesIntoGeneralWithoutTheFlag) {
  struct Case {
    Page asked;
    bool developer;
    Page shown;
  };
  const Case cases[] = {
      {Page::keys, false, Page::general},     {Page::advanced, false, Page::general},  {Page::keys, true, Page::keys},
      {Page::advanced, true, Page::advanced}, {Page::listened, false, Page::listened}, {Page::help, false, Page::help},
  };
  for (const auto& c : cases) {
    // With developer true, keys and advanced stay as asked.
    WindowsFixture f(true, c.developer);
    f.windows->showMain(c.asked);
    EXPECT_EQ(f.windows->mainModel().page(), c.shown) << MainModel::raw(c.asked) << " developer " << c.developer;
    // Showing the main window puts the application in the task bar.
    EXPECT_EQ(platform::activation::policy(), Policy::regular);
    ASSERT_TRUE(f.windows->mainWindow()->isVisible());
  }
  {
    // No notes database: showNotes still moves to the pages page even though no models exist.
    WindowsFixture f(false);
    f.windows->showMain(Page::library);
    EXPECT_EQ(f.windows->notesModel(), nullptr) << "no models without a notes database";
    EXPECT_EQ(f.windows->libraryModel(), nullptr);
    f.windows->showNotes("https://example.org/a");
    EXPECT_EQ(f.windows->mainModel().page(), Page::pages);
  }
  WindowsFixture f;
  f.windows->showMain(Page::library);
  QMainWindow* window = f.windows->mainWindow();
  const auto notes = f.windows->notesModel();
  const auto library = f.windows->libraryModel();
  ASSERT_NE(notes, nullptr);
  ASSERT_NE(library, nullptr);
  // The central widget's minimum size is 900 by 560.
  EXPECT_EQ(window->centralWidget()->minimumSize(), QSize(900, 560));
  // A closed main window is kept, so the next showMain reuses it along with both models.
  window->close();
  f.windows->showMain(Page::voice);
  EXPECT_EQ(f.windows->mainWindow(), window) << "the same window, kept when closed";
  EXPECT_EQ(f.windows->notesModel(), notes);
  EXPECT_EQ(f.windows->libraryModel(), library);
  EXPECT_TRUE(window->isVisible());
  // Onboarding follows the same rule: closed and shown again, it is the same 700 by 520 window.
  f.windows->showOnboarding();
  QWidget* onboarding = f.windows->onboardingWindow();
  onboarding->close();
  f.windows->showOnboarding();
  EXPECT_EQ(f.windows->onboardingWindow(), onboarding);
  EXPECT_EQ(onboarding->size(), QSize(700, 520));
  EXPECT_EQ(onboarding->windowTitle().toStdString(), "Welcome to Orvak");
  EXPECT_TRUE(f.host->perms().isPolling()) << "showing onboarding polls the permissions";
}

// The first window a new user meets carries the application's icon (in the task bar, the
// window switcher), before the main window was ever shown.
TEST(WindowsTest, TheFirstRunWindowCarriesTheIcon) {
  WindowsFixture f;
  f.windows->showOnboarding();
  const QIcon icon = f.windows->onboardingWindow()->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_GE(icon.actualSize(QSize(48, 48)).width(), 48);
}

TEST(WindowsTest, TheLibraryModelsReadThroughTheHostAndMoveTheWindowsPage) {
  WindowsFixture f;
  // Set before the library model exists, so the model reads 30 from the settings.
  f.prefs->setHistoryKeepDays(30);
  f.windows->showMain(Page::library);
  // The notes model's read goes through TracingHost::readText, so it is the trace's last entry.
  f.windows->notesModel()->read("Your highlights.");
  EXPECT_EQ(f.trace->back(), "read: Your highlights.");
  // Showing the "documents" pane through the library model moves the main model's page.
  f.windows->libraryModel()->show("documents");
  EXPECT_EQ(f.windows->mainModel().page(), Page::documents);
  EXPECT_EQ(f.windows->libraryModel()->keepDays(), 30);
}

TEST(WindowsTest, ShowNotesOpensThePagesListOnAPageOrTheHighlights) {
  WindowsFixture f;
  // With a page address, the pages list opens with that page selected.
  f.windows->showNotes("https://example.org/rivers");
  EXPECT_EQ(f.windows->mainModel().page(), Page::pages);
  EXPECT_EQ(f.windows->notesModel()->selected(), "https://example.org/rivers");
  EXPECT_TRUE(f.windows->libraryModel()->openPage());
  f.windows->showMain(Page::voice);
  // Without an address the highlights page (library) is shown, even from a settings page.
  f.windows->showNotes(std::nullopt);
  EXPECT_EQ(f.windows->mainModel().page(), Page::library);
}

TEST(WindowsTest, TheLibraryIsInFrontOnlyOnALibraryPageOfTheActiveMainWindow) {
  WindowsFixture f;
  // No main window exists yet.
  EXPECT_FALSE(f.windows->libraryInFront()) << "no window yet";
  f.windows->showMain(Page::listened);
  // Listened counts as a library page once the main window is active.
  test::activate(*f.windows->mainWindow());
  EXPECT_TRUE(f.windows->libraryInFront());
  // Settings pages of the same active window do not count.
  for (const Page settings : {Page::general, Page::help, Page::account}) {
    f.windows->mainModel().setPage(settings);
    EXPECT_FALSE(f.windows->libraryInFront()) << MainModel::raw(settings);
  }
  f.windows->mainModel().setPage(Page::documents);
  EXPECT_TRUE(f.windows->libraryInFront());
  f.windows->showOnboarding();
  // The main window, still on documents, stops counting once onboarding is the active window.
  test::activate(*f.windows->onboardingWindow());
  EXPECT_FALSE(f.windows->libraryInFront()) << "the main window is not the active one";
}

TEST(WindowsTest, ClosingTheMainWindowLeavesTheTaskBarOnTheNextTurnUnlessTheSettingKeepsIt) {
  // The task bar setting is false in the first round and true in the second.
  for (const bool keep : {false, true}) {
    WindowsFixture f;
    f.prefs->setShowInTaskbar(keep);
    f.windows->showMain(Page::library);
    // Editing note 7 and an armed hotkey test both end on close, synchronously.
    f.windows->notesModel()->setEditing(7);
    f.tester->arm();
    ASSERT_TRUE(f.tester->armed());
    f.windows->mainWindow()->close();
    EXPECT_EQ(f.windows->notesModel()->editing(), std::nullopt) << "the note editor closes";
    EXPECT_FALSE(f.tester->armed()) << "a hotkey test stops with the window";
    // The policy change is deferred to the next turn; only after the drain is it back to
    // accessory, unless showInTaskbar keeps it regular.
    EXPECT_EQ(platform::activation::policy(), Policy::regular) << "not before the next turn";
    f.vt.drain();
    EXPECT_EQ(platform::activation::policy(), keep ? Policy::regular : Policy::accessory) << "showInTaskbar " << keep;
    EXPECT_FALSE(f.windows->hasVisibleWindows());
  }
  // Closing onboarding while the main window is still visible leaves the policy and the visible
  // windows as they were.
  WindowsFixture f;
  f.windows->showMain(Page::library);
  f.windows->showOnboarding();
  f.windows->onboardingWindow()->close();
  f.vt.drain();
  EXPECT_EQ(platform::activation::policy(), Policy::regular) << "closing onboarding changes nothing";
  EXPECT_TRUE(f.windows->hasVisibleWindows());
}

TEST(WindowsTest, FinishingOnboardingRunsItsStepsInOrderEvenWhenTheWindowManagerIsGone) {
  // Run once with the launch-at-login setting on and once with it off.
  for (const bool login : {true, false}) {
    WindowsFixture f;
    f.prefs->setLaunchAtLogin(login);
    // Records the moment the settings mark onboarding as done.
    f.prefs->addObserver([t = f.trace](Prefs::Setting s) {
      if (s == Prefs::Setting::onboardingDone) t->push_back("prefs: onboarding done");
    });
    // Records the tester falling back to idle; the tester is armed before this, so finishing has a
    // test to stop.
    f.tester->onChange = [t = f.trace, tester = f.tester.get()] {
      if (tester->state().kind == HotkeyTester::State::Kind::idle) t->push_back("tester: idle");
    };
    f.tester->arm();
    f.windows->showOnboarding();
    // Drops the entries made while setting up, such as the initial "look: light".
    f.trace->clear();
    // finishAction returns a callable; calling it at once runs the steps in this order: settings,
    // then tester, then menu refresh, then the login item with the current setting.
    QtWindows::finishAction(f.windows.get(),
                            [t = f.trace](bool on) { t->push_back(on ? "login: on" : "login: off"); })();
    EXPECT_EQ(*f.trace, (std::vector<std::string>{"prefs: onboarding done", "tester: idle", "menu: refresh",
                                                  login ? "login: on" : "login: off"}));
    EXPECT_TRUE(f.prefs->onboardingDone());
    EXPECT_FALSE(f.windows->onboardingWindow()->isVisible());
    // The keyboard is left somewhere: in the main window, on the library.
    ASSERT_NE(f.windows->mainWindow(), nullptr);
    EXPECT_TRUE(f.windows->mainWindow()->isVisible());
    EXPECT_EQ(f.windows->mainModel().page(), Page::library);
  }
  // The action is made while the window manager lives and called after it is gone.
  WindowsFixture f;
  f.prefs->setLaunchAtLogin(false);
  auto gone = std::make_shared<std::vector<std::string>>();
  const auto finish = QtWindows::finishAction(f.windows.get(), [gone](bool on) { gone->push_back(on ? "on" : "off"); });
  f.windows.reset();
  f.trace->clear();
  finish();
  // With the window manager gone, only the login callback runs, and it gets true although the
  // setting is false; the trace stays empty and onboarding stays not done.
  EXPECT_EQ(*gone, std::vector<std::string>{"on"}) << "the login item is applied as on";
  EXPECT_TRUE(f.trace->empty());
  EXPECT_FALSE(f.prefs->onboardingDone());
}

TEST(WindowsTest, TheAppearanceGoesOutAtOnceAndOnEachChangeTheLoginItemOnlyOnChanges) {
  WindowsFixture f;
  // At construction the hook is called with the current appearance, here light.
  EXPECT_EQ(*f.trace, std::vector<std::string>{"look: light"});
  f.prefs->setAppearance("dark");
  // Setting the same appearance twice yields one entry.
  f.prefs->setAppearance("dark");
  f.prefs->setLaunchAtLogin(true);  // the current value
  // Only the change to false reaches the hook, and only once.
  f.prefs->setLaunchAtLogin(false);
  f.prefs->setLaunchAtLogin(false);
  f.prefs->setAppearance("system");
  EXPECT_EQ(*f.trace, (std::vector<std::string>{"look: light", "look: dark", "login: off", "look: system"}));
  // Once the window manager is gone, later setting changes reach no hook.
  f.windows.reset();
  f.prefs->setAppearance("light");
  EXPECT_EQ(f.trace->back(), "look: system") << "a window manager gone no longer listens";
}

// The desktop's announcements, made by the test.
struct FakeDesktopLook final : views::windows::DesktopLook {};

class WindowsLookTest : public test::LookTest {};

// Under "system" the look follows each announcement; under light or dark the announcements leave
// the look as set.
TEST_F(WindowsLookTest, UnderMatchSystemTheLookFollowsEachChangeTheDesktopAnnouncesAndOnlyThen) {
  using look::Appearance;
  struct Case {
    const char* setting;
    Appearance announced;
    Appearance look;
  };
  const Case cases[] = {
      {"system", Appearance::dark, Appearance::dark},   {"system", Appearance::light, Appearance::light},
      {"system", Appearance::other, Appearance::other}, {"light", Appearance::dark, Appearance::light},
      {"dark", Appearance::light, Appearance::dark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(static_cast<int>(c.announced)));
    dispatch::VirtualTime vt;
    // A plain host with no trace; only settings are given to it.
    auto host = std::make_unique<HeldWindowsHost>();
    const auto dir = test::freshDir("windows-look");
    host->prefsPtr = std::make_shared<Prefs>(std::make_shared<platform::Defaults>(dir / "defaults.json"));
    Prefs& prefs = *host->prefsPtr;
    prefs.setAppearance(c.setting);
    FakeDesktopLook* desktop = nullptr;
    QtWindows::Hooks hooks;
    // applyLook is left unset in this test.
    hooks.applyLoginItem = [](bool) {};
    // The window manager calls this factory while it is being built; the test keeps the fake so it
    // can announce changes through its onChange.
    hooks.desktopLook = [&desktop] {
      auto d = std::make_unique<FakeDesktopLook>();
      desktop = d.get();
      return d;
    };
    auto windows = std::make_unique<QtWindows>(std::move(host), QtWindows::Roots{}, hooks);
    ASSERT_NE(desktop, nullptr);
    ASSERT_TRUE(desktop->onChange) << "the window manager listens";
    // Two announcements in a row: each one counts, whatever the desktop said at start.
    const Appearance opposite = c.announced == Appearance::dark ? Appearance::light : Appearance::dark;
    desktop->onChange(opposite);
    // Under "system" the opposite is shown at once; otherwise the set look holds.
    EXPECT_EQ(look::appearance(), std::string(c.setting) == "system" ? opposite : c.look);
    desktop->onChange(c.announced);
    EXPECT_EQ(look::appearance(), c.look);
    // Switched to Match System later, the look is what the desktop announced last.
    prefs.setAppearance("system");
    EXPECT_EQ(look::appearance(), c.announced);
    // A window colour with lightness below 0.5 is taken as a dark palette; for `other` the palette
    // is not checked.
    const bool darkPalette = QApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
    if (c.announced != Appearance::other) {
      EXPECT_EQ(darkPalette, c.announced == Appearance::dark);
    }
    // Reset before the drain, inside each case, because each case has its own virtual clock.
    windows.reset();
    vt.drain();
  }
}

// Looks one level deep, through each menu-bar entry's menu, for the first item whose text without
// '&' mnemonic markers equals `title`; nullptr when none matches.
QAction* menuItem(QMainWindow& window, const QString& title) {
  for (QAction* top : window.menuBar()->actions()) {
    for (QAction* a : top->menu()->actions()) {
      if (QString(a->text()).remove('&') == title) return a;
    }
  }
  return nullptr;
}

TEST(WindowsTest, EditUndoTakesBackTypingInAFieldElseADeletionLongAfterItsToast) {
  WindowsFixture f;
  f.windows->showMain(Page::library);
  QMainWindow& window = *f.windows->mainWindow();
  test::activate(window);
  NotesStore& store = *f.host->store;
  // One stored highlight, then removed with the main view's undo manager.
  store.insert(test::item(1773494813, "Maps were drawn to be argued with."));
  const StoredItem saved = store.recentItems(1).at(0);
  const views::main::MainView* view = f.windows->mainView();
  ASSERT_NE(view, nullptr);
  f.windows->notesModel()->remove(saved, view->undoManager());
  // Just past the toast's lifetime, so the only way back is Edit › Undo.
  f.vt.advance(NotesModel::kUndoToastSeconds + 1);
  ASSERT_FALSE(f.windows->notesModel()->toast()) << "the toast and its Undo button are gone";
  ASSERT_EQ(store.count(), 0);
  QAction* undo = menuItem(window, "Undo");
  ASSERT_NE(undo, nullptr);

  // The first line edit in the window is the library's search field.
  auto* field = window.findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr) << "the library's search field";
  field->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), field);
  QTest::keyClicks(field, "maps");
  // Runs whatever the typing deferred before the menu is used.
  f.vt.drain();
  // With the field focused, Undo acts on the field's own text first.
  undo->trigger();
  EXPECT_EQ(field->text(), "") << "the typing is taken back first";
  EXPECT_EQ(store.count(), 0);

  // Once the field has nothing left to undo, the next Undo falls through to the undo manager and
  // restores the highlight.
  undo->trigger();  // the field has nothing left to undo
  EXPECT_EQ(store.count(), 1) << "the deleted highlight is back";
  field->clearFocus();
  // After the restore the manager's history is empty, so this Undo changes nothing.
  undo->trigger();
  EXPECT_EQ(store.count(), 1) << "an empty history changes nothing";

  // A second deletion with no widget focused: Undo goes straight to the undo manager.
  f.windows->notesModel()->remove(store.recentItems(1).at(0), view->undoManager());
  ASSERT_EQ(store.count(), 0);
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  undo->trigger();
  EXPECT_EQ(store.count(), 1) << "with no control focused";
}

TEST(WindowsTest, TheMainMenuBarHasTheLinuxMenusWithTheirItemsAndKeys) {
  WindowsFixture f;
  f.windows->showMain(Page::library);
  std::vector<std::string> rows;
  for (QAction* top : f.windows->mainWindow()->menuBar()->actions()) {
    // Each row is the menu title, a colon, then each item's text or " |" for a separator, with any
    // shortcut in portable text inside brackets.
    std::string row = top->text().toStdString() + ":";
    for (QAction* a : top->menu()->actions()) {
      row += a->isSeparator() ? " |" : " " + a->text().toStdString();
      if (!a->shortcut().isEmpty())
        row += " [" + a->shortcut().toString(QKeySequence::PortableText).toStdString() + "]";
    }
    rows.push_back(row);
  }
  EXPECT_EQ(
      rows,
      (std::vector<std::string>{
          "&File: &Settings… [Ctrl+,] | &Close Window [Ctrl+W] &Quit [Ctrl+Q]",
          "&Edit: &Undo [Ctrl+Z] &Redo [Ctrl+Shift+Z] | Cu&t [Ctrl+X] &Copy [Ctrl+C] &Paste [Ctrl+V] Select &All [Ctrl+A]",
          "&View: &Library [Ctrl+L] &Search Library [Ctrl+F]", "&Help: Orvak &Help [F1] | &About Orvak"}));
  // Each menu's mnemonics differ from one another, and so do the menu bar's.
  std::vector<QList<QAction*>> levels{f.windows->mainWindow()->menuBar()->actions()};
  // The first level is the menu bar itself, followed by each menu's items.
  for (QAction* top : levels.front()) levels.push_back(top->menu()->actions());
  for (const auto& level : levels) {
    std::set<QString> keys;
    int items = 0;
    for (QAction* a : level) {
      if (a->isSeparator()) continue;
      ++items;
      // QKeySequence::mnemonic turns the '&' marker into Alt plus the letter, or an empty sequence
      // when the text has none.
      keys.insert(QKeySequence::mnemonic(a->text()).toString(QKeySequence::PortableText));
    }
    // A set as large as the count of non-separator items means no two items share a mnemonic.
    EXPECT_EQ(int(keys.size()), items) << "one mnemonic each, none shared: " << level.size() << " items";
    EXPECT_FALSE(keys.contains(QString())) << "every item has one";
  }
  auto item = [&](const char* title) { return menuItem(*f.windows->mainWindow(), title); };
  // Settings opens general, Library opens library and Help opens help.
  item("Settings…")->trigger();
  EXPECT_EQ(f.windows->mainModel().page(), Page::general);
  item("Library")->trigger();
  EXPECT_EQ(f.windows->mainModel().page(), Page::library);
  item("Orvak Help")->trigger();
  EXPECT_EQ(f.windows->mainModel().page(), Page::help);
}

// From the search field, as from anywhere in the window: Alt and a menu's letter open that menu
// (not an "h" typed into the field), F10 the first.
TEST(WindowsTest, AltAndAMenusLetterOrF10OpenTheMenusFromTheSearchField) {
  WindowsFixture f;
  f.windows->showMain(Page::library);
  QMainWindow& window = *f.windows->mainWindow();
  test::activate(window);
  ASSERT_TRUE(window.isActiveWindow());
  auto* field = window.findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* opens;
  };
  for (const Case& c : {Case{Qt::Key_H, Qt::AltModifier, "&Help"}, Case{Qt::Key_E, Qt::AltModifier, "&Edit"},
                        Case{Qt::Key_F10, Qt::NoModifier, "&File"}}) {
    SCOPED_TRACE(c.opens);
    // Focus goes back into the field for each case, so the key starts from it.
    field->setFocus();
    QTest::keyClick(field, c.key, c.modifiers);
    EXPECT_EQ(field->text(), "") << "nothing typed";
    // The menu bar's active action is the menu the key opened.
    QAction* open = window.menuBar()->activeAction();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), c.opens);
    // The menu appears asynchronously, so the test waits up to 2000 ms for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open->menu()->isVisible(); }, 2000)) << "its menu shows";
    // Closing the menu and clearing the active action lets the next case start with every menu
    // shut.
    open->menu()->hide();
    window.menuBar()->setActiveAction(nullptr);
  }
}

TEST(WindowsTest, CtrlFSearchesTheLibraryFromAnyPage) {
  struct Case {
    Page from;
    // Settings pages go to library; listened, already a library page, stays.
    Page to;  // a library page stays; any other page goes to the highlights
  };
  const Case cases[] = {{Page::general, Page::library}, {Page::voice, Page::library}, {Page::listened, Page::listened}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(MainModel::info(c.from).title));
    WindowsFixture f;
    f.windows->showMain(c.from);
    QMainWindow& window = *f.windows->mainWindow();
    test::activate(window);
    // Starts from the sidebar, so the shortcut is not pressed inside a text field.
    QWidget* start = f.windows->mainView()->sidebar();
    start->setFocus();
    QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
    // Runs the deferred page change and focus move before checking.
    f.vt.drain();
    EXPECT_EQ(f.windows->mainModel().page(), c.to);
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr) << "the keyboard is in a text field";
    // The focused field is identified as the library's search bar by its accessible name.
    EXPECT_EQ(field->accessibleName().toStdString(), panes::kBarAccessibleName);
  }
}
