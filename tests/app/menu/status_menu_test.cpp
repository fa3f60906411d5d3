// The status menu's icon, pulse and actions over a recording host and tray, in virtual time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/menu/status_menu.h"
#include "app/prefs.h"
#include "core/base/dispatch.h"
#include "core/base/paths.h"
#include "tests/core/library/library_fixtures.h"
#include "tests/support/temp_home.h"

using namespace orvak;

namespace {

using Trace = std::shared_ptr<std::vector<std::string>>;

// A recording tray: `tray` answers availability and `reduced` answers reduced motion, while it
// counts each availability check and each placement in the tray and keeps every image with its
// phase, in order.
struct Tray final : TrayView {
  bool tray = true;
  bool reduced = false;
  // Mutable because available() is const yet counts calls, and the tests bound how often the tray
  // is polled with this count.
  mutable int asked = 0;
  int puts = 0;  // times the icon was put in the tray
  std::vector<std::pair<menu::IconLook, double>> shown;
  bool available() const override {
    ++asked;
    return tray;
  }
  void show() override {
    // Enforces the order the menu must keep: an image is given through showIcon before the icon is
    // put in the tray.
    EXPECT_FALSE(shown.empty()) << "the image comes before the icon goes in the tray";
    ++puts;
  }
  bool reducedMotion() const override { return reduced; }
  void showIcon(const menu::IconLook& look, double phase) override { shown.push_back({look, phase}); }
  void menuChanged() override {}
  // A view that hears of a tray's coming (the desktop's signals), when `tells`.
  bool tells = false;
  std::function<void()> appeared;
  // When tells is off it returns false, which leaves the menu to look for the tray itself;
  // otherwise it keeps the callback so a test can fire it through `appeared`.
  bool watchForTray(std::function<void()> told) override {
    if (!tells) return false;
    appeared = std::move(told);
    return true;
  }
};

struct Win final : Windows {
  Trace trace;
  void showOnboarding() override { trace->push_back("onboarding"); }
  // Page names come through MainModel::raw, which gives the "main library" and "main general"
  // entries the tests expect.
  void showMain(MainModel::Page page) override { trace->push_back("main " + std::string(MainModel::raw(page))); }
  void showNotes(const std::optional<std::string>& key) override { trace->push_back("notes " + key.value_or("-")); }
  bool libraryInFront() const override { return false; }
  bool hasVisibleWindows() const override { return false; }
  void bringForward() override {}
  void reloadModels() override { trace->push_back("reload"); }
  void askLibrary(const std::string& question) override { trace->push_back("ask " + question); }
};

// snapshot() returns `state` by value, so a test edits state through Fixture::host and then calls
// refresh() for the menu to see it.
struct Host final : MenuHost {
  Trace trace;
  menu::Snapshot state;
  Prefs* prefsPtr = nullptr;
  Win win;
  menu::Snapshot snapshot() override { return state; }
  // Dereferences prefsPtr, which the fixture sets before the menu is built.
  Prefs& prefs() override { return *prefsPtr; }
  Windows& windows() override { return win; }
  void trigger(const std::string& source, double lag, const ReadOptions& opts) override {
    // Lag is cut to an int in the trace, and options equal to a default ReadOptions are written as
    // "plain".
    trace->push_back("trigger " + source + " " + std::to_string(int(lag)) +
                     (opts == ReadOptions{} ? " plain" : " options"));
  }
  void control(const std::string& what) override { trace->push_back("control " + what); }
  void post(const std::string& name) override { trace->push_back("post " + name); }
  void open(const std::filesystem::path& path) override { trace->push_back("open " + path.filename().string()); }
  void feedback() override { trace->push_back("feedback"); }
  void quit() override { trace->push_back("quit"); }
};

// Members are destroyed in reverse order, so the menu, declared last, goes first, before the tray,
// prefs, trace and virtual clock it uses.
struct Fixture {
  dispatch::VirtualTime vt;
  Trace trace = std::make_shared<std::vector<std::string>>();
  // Each fixture's preferences live in a defaults.json under a directory from test::freshDir.
  Prefs prefs{std::make_shared<platform::Defaults>(test::freshDir("menu") / "defaults.json")};
  Host* host = nullptr;
  std::shared_ptr<Tray> tray = std::make_shared<Tray>();
  std::unique_ptr<TrayStatusMenu> menu;

  explicit Fixture(bool reading = false, bool access = true, bool reduced = false, bool hasTray = true,
                   bool tells = false) {
    auto h = std::make_unique<Host>();
    // The raw pointer is taken before the move and stays valid, since the menu then owns the host.
    host = h.get();
    h->trace = trace;
    h->win.trace = trace;
    h->prefsPtr = &prefs;
    h->state.accessibility = access;
    h->state.player = reading;
    tray->reduced = reduced;
    tray->tray = hasTray;
    tray->tells = tells;
    menu = std::make_unique<TrayStatusMenu>(std::move(h), tray);
  }
};

}  // namespace

TEST(StatusMenuTest, APulseOf36TicksTakes2Point4SecondsAndWraps) {
  Fixture f(true);
  ASSERT_TRUE(f.menu->pulsing());
  ASSERT_EQ(f.tray->shown.size(), 1u);
  EXPECT_EQ(f.tray->shown[0].second, 0);
  f.vt.advance(2.4 - 0.01);
  EXPECT_EQ(f.tray->shown.size(), 36u) << "35 ticks before 2.4 s";
  EXPECT_NEAR(f.tray->shown.back().second, 35.0 / 36, 1e-9);
  f.vt.advance(0.02);
  EXPECT_EQ(f.tray->shown.size(), 37u);
  EXPECT_NEAR(f.tray->shown.back().second, 0, 1e-9) << "the 36th tick is the start again";
  for (const auto& [look, phase] : f.tray->shown) {
    EXPECT_GE(phase, 0);
    EXPECT_LT(phase, 1);
    EXPECT_EQ(look.icon, menu::Icon::reading);
  }
  f.menu->refresh();
  EXPECT_EQ(f.tray->shown.size(), 37u) << "a refresh while pulsing leaves the image alone";
}

TEST(StatusMenuTest, TheReadEndingOrAccessibilityGoingStopsThePulseAndReducedMotionHasNone) {
  for (const bool endRead : {true, false}) {
    Fixture f(true);
    (endRead ? f.host->state.player : f.host->state.accessibility) = false;
    f.menu->refresh();
    EXPECT_FALSE(f.menu->pulsing());
    EXPECT_EQ(f.tray->shown.back().first.icon, endRead ? menu::Icon::idle : menu::Icon::needsSetup);
    const auto n = f.tray->shown.size();
    f.vt.advance(1);
    EXPECT_EQ(f.tray->shown.size(), n);
  }
  // With reduced motion a reading menu shows one image at kSteadyPhase, and no ticks follow.
  Fixture steady(true, true, true);
  EXPECT_FALSE(steady.menu->pulsing());
  EXPECT_EQ(steady.tray->shown.back().second, TrayStatusMenu::kSteadyPhase);
  steady.vt.advance(1);
  EXPECT_EQ(steady.tray->shown.size(), 1u);
}

// Without a tray nothing is drawn or placed, and the no-tray line is logged once in the first
// second.
TEST(StatusMenuTest, NoTrayIsLoggedAndNothingIsShown) {
  test::LogTail log;
  Fixture f(true, true, false, false);
  EXPECT_FALSE(f.menu->available());
  EXPECT_FALSE(f.menu->pulsing());
  EXPECT_TRUE(f.tray->shown.empty());
  f.vt.advance(1);
  EXPECT_EQ(log.count(TrayStatusMenu::kNoTrayLine), 1);
  EXPECT_EQ(f.tray->puts, 0);
}

TEST(StatusMenuTest, ATrayThatAppearsLaterGetsTheIconAndIsLookedForLessAndLessOften) {
  struct Case {
    double appearsAfter;  // seconds after launch
    double foundBy;       // the icon is in the tray by then
  };
  // Each case bounds the delay from the tray's appearance to its discovery: 0.3 s when it comes at
  // 0.2 s, 0.5 s at 3 s and 23.5 s at 100 s, so the waits between looks grow.
  for (const Case c : {Case{0.2, 0.5 + 0.01}, Case{3, 3.5 + 0.01}, Case{100, 123.5 + 0.01}}) {
    test::LogTail log;
    Fixture f(true, true, false, false);
    f.vt.advance(c.appearsAfter);
    EXPECT_EQ(f.tray->puts, 0);
    EXPECT_TRUE(f.tray->shown.empty());
    f.tray->tray = true;
    f.vt.advance(c.foundBy - c.appearsAfter);
    EXPECT_TRUE(f.menu->available()) << c.appearsAfter;
    EXPECT_EQ(f.tray->puts, 1);
    ASSERT_FALSE(f.tray->shown.empty());
    EXPECT_EQ(f.tray->shown.back().first.icon, menu::Icon::reading);
    EXPECT_TRUE(f.menu->pulsing()) << "the read under way pulses from the first image";
    EXPECT_EQ(log.count(TrayStatusMenu::kTrayAppearedLine), 1);
    const int asked = f.tray->asked;
    EXPECT_LE(asked, 12) << "looked for with longer and longer waits";
    f.vt.advance(600);
    EXPECT_EQ(f.tray->asked, asked) << "found once, not looked for again";
    EXPECT_EQ(f.tray->puts, 1);
  }
  Fixture never(false, true, false, false);
  never.vt.advance(3600);
  // Over an hour, 60 to 69 looks: the waits stop growing at about a minute, and looking never
  // stops.
  EXPECT_LE(never.tray->asked, 1 + 8 + 60) << "a tray that never comes is asked about at most once a minute";
  EXPECT_GE(never.tray->asked, 60) << "and still looked for after an hour";
  EXPECT_EQ(never.tray->puts, 0);
}

// readNow triggers between 0.14 and 0.16 s later with source "menu", lag -1 and default options;
// askLibrary reloads and shows the library at once, then posts the focus request 0.24 to 0.26 s
// later.
TEST(StatusMenuTest, DelayedActionsFireOnTime) {
  Fixture f;
  f.menu->perform(menu::Action::readNow, "");
  f.vt.advance(0.14);
  EXPECT_TRUE(f.trace->empty());
  f.vt.advance(0.02);
  EXPECT_EQ(*f.trace, std::vector<std::string>{"trigger menu -1 plain"});
  f.trace->clear();
  f.menu->perform(menu::Action::askLibrary, "");
  EXPECT_EQ(*f.trace, (std::vector<std::string>{"reload", "main library"}));
  f.vt.advance(0.24);
  EXPECT_EQ(f.trace->size(), 2u);
  f.vt.advance(0.02);
  EXPECT_EQ(f.trace->back(), "post orvak.focusAsk");
  f.menu->perform(menu::Action::readNow, "");
  // Destroying the menu drops its pending readNow.
  f.menu.reset();
  f.vt.advance(1);
  EXPECT_EQ(f.trace->back(), "post orvak.focusAsk") << "a menu gone reads nothing";
}

TEST(StatusMenuTest, ActionsReachTheirTargets) {
  Fixture f;
  // The research file is removed first, so the final check shows openResearch creating it.
  std::filesystem::remove(OrvakPaths::research());
  using A = menu::Action;
  const std::pair<A, const char*> acts[] = {
      {A::control, "toggle"}, {A::settings, ""},     {A::onboarding, ""},   {A::openNotes, "https://example.org/a"},
      {A::openNotes, ""},     {A::openLogs, ""},     {A::openResearch, ""}, {A::feedback, ""},
      {A::quit, ""},
  };
  for (const auto& [a, v] : acts) f.menu->perform(a, v);
  EXPECT_EQ(*f.trace,
            (std::vector<std::string>{"control toggle", "main general", "onboarding", "notes https://example.org/a",
                                      "notes -", "open " + OrvakPaths::logs().filename().string(),
                                      "open research.jsonl", "feedback", "quit"}));
  EXPECT_TRUE(std::filesystem::exists(OrvakPaths::research())) << "made before it is opened";

  f.menu->perform(A::pickVendor, "cartesia");
  EXPECT_EQ(f.prefs.vendor(), Vendor::cartesia);
  // Vendor names match only their exact raw value, so "Cartesia" leaves the choice unchanged.
  f.menu->perform(A::pickVendor, "Cartesia");
  EXPECT_EQ(f.prefs.vendor(), Vendor::cartesia) << "not a vendor: nothing";
  // std::to_string writes "1.750000", so pickSpeed must parse six-decimal text to give back
  // exactly 1.75f.
  f.menu->perform(A::pickSpeed, std::to_string(1.75f));
  EXPECT_EQ(f.prefs.speed(), 1.75f);
  f.menu->perform(A::toggleAlwaysOn, "");
  EXPECT_TRUE(f.prefs.alwaysOnListening());
  f.menu->perform(A::toggleAlwaysOn, "");
  EXPECT_FALSE(f.prefs.alwaysOnListening());
}

// When the view can hear of a tray, the menu never polls; each callback checks availability again,
// puts the icon in at once when a tray is there, and does nothing more once it has been placed.
TEST(StatusMenuTest, ATrayTheViewHearsOfIsNotLookedForAndGetsTheIconAtOnce) {
  test::LogTail log;
  Fixture f(true, true, false, false, true);
  const int asked = f.tray->asked;
  f.vt.advance(3600);
  EXPECT_EQ(f.tray->asked, asked) << "nothing looks for a tray";
  ASSERT_TRUE(f.tray->appeared);
  f.tray->appeared();  // something came that is no tray after all (a watcher without a host)
  EXPECT_EQ(f.tray->puts, 0);
  EXPECT_FALSE(f.menu->available());
  f.tray->tray = true;
  f.tray->appeared();
  EXPECT_TRUE(f.menu->available());
  EXPECT_EQ(f.tray->puts, 1) << "at once, not at a later look";
  EXPECT_EQ(f.tray->shown.back().first.icon, menu::Icon::reading);
  // Running every pending task shows that no deferred second log line is waiting.
  f.vt.drain();
  EXPECT_EQ(log.count(TrayStatusMenu::kTrayAppearedLine), 1);
  f.tray->appeared();  // a second tray, or the same one again
  EXPECT_EQ(f.tray->puts, 1);
}
