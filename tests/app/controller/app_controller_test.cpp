// The controller's construction and launch on a simulated desktop, in virtual time, with
// recording stand-ins for the windows, the status menu and the account.
#include "app/controller/app_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/paths.h"
#include "speech/inworld_engine.h"
#include "tests/app/controller/app_fixture.h"
#include "tests/core/library/library_fixtures.h"
#include "tests/support/files.h"

using namespace orvak;
using namespace orvak::test;
using Mic = platform::MicAccess;

// The trace records each launch step as it runs, so the list below is the launch order itself;
// moving a step in launch means moving it here too.
TEST(AppControllerTest, LaunchWiresEverythingInItsOrder) {
  App a(false, false, Mic::notAsked);
  // The network is set offline before launch, but the controller only learns of it once the queued
  // notice runs in virtual time, which is why it still reads online until the drain below.
  a.network->set(false);
  a.app->launch();
  EXPECT_EQ(*a.trace, (std::vector<std::string>{
                          "- launch line", "- sound and privacy", "- account", "account: refresh", "- interruptions",
                          "- click tracker", "- housekeeping", "- account timer", "- capture dumps", "- windows and menu",
                          "- engines", "- ready for the first read", "- network", "- hotkey", "- voice", "- permissions and settings",
                          "- pill actions", "- scroll watch", "- debug control", "- crash report offer", "- onboarding", "windows: onboarding",
                          "- permission polling", "- menu", "menu: refresh"}));
  a.app->launch();
  // A second launch must add nothing: the trace stays at the 25 entries the first launch wrote.
  EXPECT_EQ(a.trace->size(), 25u) << "launch runs once";
  EXPECT_TRUE(a.app->read().online()) << "online until the network says otherwise";
  a.vt.drain();
  EXPECT_FALSE(a.app->read().online());
  // Six hours of virtual time fire the account timer once, so "account: refresh" counts two: one
  // from launch, one from the timer.
  a.vt.advance(AppController::kSixHours);
  EXPECT_EQ(std::count(a.trace->begin(), a.trace->end(), "account: refresh"), 2) << "and again every six hours";
}

TEST(AppControllerTest, TrustOnboardingAndMicrophoneDecideWindowPollingAndHotkey) {
  struct Case {
    bool trusted, onboarded;
    Mic mic;
    bool onboarding, polling, watching;
  };
  // Across these rows the onboarding window shows whenever trust or onboarding is missing, polling
  // runs whenever trust is missing or the microphone is denied, and the hotkey is watched only
  // with trust.
  const std::vector<Case> cases{
      {true, true, Mic::granted, false, false, true},
      {true, false, Mic::granted, true, false, true},
      {true, true, Mic::denied, false, true, true},
      {false, true, Mic::granted, true, true, false},
      {false, false, Mic::notAsked, true, true, false},
  };
  for (const Case& c : cases) {
    App a(c.trusted, c.onboarded, c.mic);
    test::LogTail log;
    a.app->launch();
    a.vt.drain();  // the log's queue runs in virtual time too
    const std::string where = std::string("trusted=") + (c.trusted ? "1" : "0") + " onboarded=" + (c.onboarded ? "1" : "0");
    EXPECT_EQ(a.windows->visible, c.onboarding) << where;
    EXPECT_EQ(a.app->perms().isPolling(), c.polling) << where;
    ASSERT_NE(a.app->tap(), nullptr);
    EXPECT_EQ(a.app->tap()->isWatching(), c.watching) << where;
    // Each launch logs its launch line once, carrying the accessibility trust it found as ax=true
    // or ax=false.
    EXPECT_EQ(log.count(std::string("launch: Orvak 0.1.0 pid ")), 1) << where;
    EXPECT_EQ(log.count(std::string(" ax=") + (c.trusted ? "true" : "false")), 1) << where;
  }
}

TEST(AppControllerTest, TrustArrivingWhilePollingStartsTheHotkeyAndLogsTheChange) {
  App a(false, true, Mic::granted);
  test::LogTail log;
  a.app->launch();
  a.doubleTap();
  // A capture error in the log is the sign that a read started; untrusted, the double tap starts
  // none.
  EXPECT_EQ(log.count("capture error: "), 0) << "not watched without trust";
  a.desktop->setTrusted(true);
  // One second of virtual time lets the permission polling see the new trust, log it, start the
  // hotkey and stop itself.
  a.vt.advance(1);
  EXPECT_EQ(log.count("permissions: ax=true mic=granted"), 1);
  EXPECT_TRUE(a.app->tap()->isWatching());
  EXPECT_FALSE(a.app->perms().isPolling());
  a.doubleTap();
  EXPECT_EQ(log.count("capture error: "), 1);
}

TEST(AppControllerTest, TheHotkeyGoesToTheTesterWhileItIsArmedAndFollowsTheSetting) {
  App a(true, true, Mic::granted);
  test::LogTail log;
  a.app->launch();
  a.app->tester().arm();
  a.doubleTap();
  // While armed, the tester takes the double tap: it moves to checking and no read starts.
  EXPECT_EQ(a.app->tester().state().kind, HotkeyTester::State::Kind::checking);
  EXPECT_TRUE(a.app->tester().firstPressAt().has_value()) << "the first press reached the tester";
  EXPECT_EQ(log.count("capture error: "), 0) << "no read while testing";
  a.vt.advance(1.3);
  EXPECT_EQ(a.app->tester().state().kind, HotkeyTester::State::Kind::ok);

  // Changing the setting moves the hotkey at once; a double tap of the old key starts nothing, one
  // of the new key starts one read.
  a.prefs->setHotkeyCode(platform::kLeftAlt);
  EXPECT_EQ(a.app->tap()->choice().name, "Left Alt");
  a.doubleTap(platform::kRightShift);
  a.doubleTap(platform::kLeftAlt);
  EXPECT_EQ(log.count("capture error: "), 1);
}

TEST(AppControllerTest, LinksAndReopening) {
  App a(true, true, Mic::granted);
  a.app->launch();
  a.trace->clear();
  // Only the orvak scheme reaches the account; a lookalike such as orvakx is ignored like any
  // other scheme, and no player is started.
  a.app->open({"https://example.org/x", "mailto:ann@example.org", "orvakx://activate"});
  EXPECT_TRUE(a.trace->empty()) << "other schemes do nothing";
  EXPECT_FALSE(a.app->pill().player());
  a.app->open({"orvak://activate?token=x"});
  EXPECT_EQ(*a.trace, (std::vector<std::string>{"account: handle orvak://activate?token=x"}));
  EXPECT_TRUE(a.app->pill().hidePending()) << "\"Signing in…\" goes after 3 s";

  // What the desktop's own keyboard shortcut runs: a read as the double tap starts one, links
  // beside it still opened.
  test::LogTail log;
  a.trace->clear();
  // The --read argument starts a read, as a double tap would, and the link after it is still
  // handed to the account.
  a.app->open({"--read", "orvak://activate?token=y"});
  a.vt.advance(1);
  EXPECT_EQ(log.count("capture error: "), 1) << "a read was started";
  EXPECT_EQ(std::count(a.trace->begin(), a.trace->end(), "account: handle orvak://activate?token=y"), 1);

  a.trace->clear();
  // The first reopen reloads and shows the main library; the second, with the window already on
  // screen, also brings it forward.
  a.app->reopen();
  EXPECT_EQ(*a.trace, (std::vector<std::string>{"windows: reload", "windows: main library"}));
  a.app->reopen();
  EXPECT_EQ(*a.trace, (std::vector<std::string>{"windows: reload", "windows: main library", "windows: forward"}))
      << "a window on screen, perhaps behind others or minimised, comes forward as it is";
}

TEST(AppControllerTest, TheVoiceProxyFollowsTheAccountToken) {
  App a(true, true, Mic::granted);
  ASSERT_FALSE(a.app->engines().viaVoiceProxy(Vendor::inworld));
  // A saved account token before launch makes the controller route the inworld engine through the
  // voice proxy.
  ASSERT_FALSE(a.secrets->save("account", "device-token-1234"));
  a.app->launch();
  EXPECT_TRUE(a.app->engines().viaVoiceProxy(Vendor::inworld)) << "signed in at launch";

  // Signing out here takes all three steps: the keychain entry and the stored secret are removed,
  // then the account is told of the change, which clears the proxy.
  a.keychain->remove("orvak-account", "orvak");
  a.secrets->forget();
  a.account->onChange();
  EXPECT_FALSE(a.app->engines().viaVoiceProxy(Vendor::inworld)) << "signing out clears the proxy";
}

TEST(AppControllerTest, WakingRefreshesTheAccountOnlyWhenSignedIn) {
  App a(true, true, Mic::granted);
  a.app->launch();
  a.trace->clear();
  // Signed out, neither waking nor becoming active refreshes the account; a screen lock never
  // does.
  a.session->post(platform::SessionEvent::didWake);
  a.session->post(platform::SessionEvent::screenLocked);
  a.vt.drain();
  a.app->becameActive();
  EXPECT_TRUE(a.trace->empty()) << "signed out";
  ASSERT_FALSE(a.secrets->save("account", "device-token-1234"));
  a.session->post(platform::SessionEvent::didWake);
  a.vt.drain();
  a.app->becameActive();
  // Signed in, the wake and the activation each refresh the account once.
  EXPECT_EQ(*a.trace, (std::vector<std::string>{"account: refresh", "account: refresh"}));
}

TEST(AppControllerTest, AFileInPlaceOfTheDatabaseSendsResearchToTheLineFile) {
  const auto db = NotesStore::defaultURL();
  test::LogTail log;
  {
    // The setup runs before the controller is built, so the notes store finds a plain file where
    // its database would be.
    App a(true, true, Mic::granted, [&] {
      std::filesystem::create_directories(db.parent_path());
      test::writeFile(db, "not a database, and not ours to change\n");
    });
    // With no notes database the store falls back to the research line file, and says so once in
    // the log.
    EXPECT_EQ(a.app->notes(), nullptr);
    a.vt.drain();
    EXPECT_EQ(log.count("notes store unavailable, using research.jsonl: "), 1);
    ResearchItem item;
    item.ts = Date{1'700'000'000};
    item.kind = ResearchItem::Kind::highlight;
    item.quote = "A river";
    a.app->store().save(item);
    EXPECT_NE(test::readFile(OrvakPaths::research()).find("A river"), std::string::npos);
    // The store is chosen once: each call returns the same object.
    EXPECT_EQ(&a.app->store(), &a.app->store()) << "chosen once";
  }
  // The file found in the database's place is left exactly as it was.
  EXPECT_EQ(test::readFile(db), "not a database, and not ours to change\n");
  std::filesystem::remove(db);
  // Every later notes database would take the line file's item in as its own.
  std::filesystem::remove(OrvakPaths::research());
}

// A settings write cut short by a kill leaves its temporary file beside the settings: the launch
// removes it (when old enough not to be a write under way) and leaves the settings themselves.
TEST(AppControllerTest, LaunchSweepsStaleTemporaryFilesFromTheSettingsFolder) {
  App a(true, true, Mic::granted);
  const auto folder = a.prefs->d->file().parent_path();
  const auto stale = folder / "defaults.json.orvak-tmp-Killed";
  test::writeFile(stale, "{\"half\": ");
  // Its write time is set 400 days back so the launch takes it as a write long ended, not one
  // under way.
  std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  test::LogTail log;
  a.app->launch();
  a.vt.drain();
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(a.prefs->d->file()));
  // The log names only the folder's own name, with the count of files removed.
  EXPECT_EQ(log.count("launch: removed 1 stale temporary file(s) in " + folder.filename().string()), 1);
}
