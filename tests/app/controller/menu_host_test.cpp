// The hosts the controller makes for the windows and the status menu: what they read of it, how
// the menu's controls reach the read, and what they leave to the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/menu/menu_model.h"
#include "app/settings_pages/voice_page_model.h"
#include "core/base/read_file.h"
#include "speech/engine_factory.h"
#include "tests/app/controller/app_fixture.h"

using namespace orvak;
using namespace orvak::test;
using Mic = platform::MicAccess;

TEST(ControllerMenuHostTest, TheSnapshotFollowsTheReadAndControlsActOnlyOnOne) {
  std::string scene = *readWholeFile("tests/fixtures/scenes/article.scene.json");
  App a(scene.c_str(), true, Mic::granted);
  a.app->launch();
  a.vt.drain();
  ASSERT_TRUE(a.menu && a.menu->host);
  MenuHost& host = *a.menu->host;
  for (const char* what : {"toggle", "skip", "back", "stop"}) host.control(what);  // no read: nothing

  menu::Snapshot idle = host.snapshot();
  EXPECT_TRUE(idle.accessibility);
  EXPECT_FALSE(idle.player);
  EXPECT_FALSE(idle.reading);
  EXPECT_TRUE(idle.notesOpen);
  EXPECT_TRUE(idle.recent.empty());

  a.doubleTap();
  a.vt.advance(1.5);
  ASSERT_NE(a.app->read().player(), nullptr);
  menu::Snapshot reading = host.snapshot();
  EXPECT_TRUE(reading.player);
  ASSERT_TRUE(reading.reading);
  EXPECT_EQ(reading.reading->title, a.app->read().readingTitle());
  EXPECT_EQ(reading.reading->source.rfind("Firefox", 0), 0u) << reading.reading->source;
  host.control("toggle");
  a.vt.advance(0.5);
  EXPECT_TRUE(a.app->read().player()->isPaused());
  EXPECT_TRUE(host.snapshot().state->paused);
  host.control("stop");
  a.vt.advance(1);
  EXPECT_EQ(a.app->read().player(), nullptr);
  EXPECT_FALSE(host.snapshot().player);
}

TEST(ControllerHostsTest, TheHostsAnswerForThisControllerAndLeaveTheRestToTheShellsHooks) {
  App a(true, true, Mic::granted);
  a.app->launch();
  a.vt.drain();
  ASSERT_TRUE(a.menu && a.menu->host);
  ASSERT_TRUE(a.windows && a.windows->hosts.windows && a.windows->hosts.onboarding);
  MenuHost& menu = *a.menu->host;
  WindowsHost& windows = *a.windows->hosts.windows;
  EXPECT_EQ(&menu.prefs(), a.prefs.get());
  EXPECT_EQ(&menu.windows(), a.windows);
  EXPECT_EQ(&windows.prefs(), a.prefs.get());

  a.trace->clear();
  windows.refreshMenu();
  menu.open("/tmp/notes.md");
  menu.feedback();
  menu.quit();
  EXPECT_EQ(*a.trace, (std::vector<std::string>{"menu: refresh", "desktop: open /tmp/notes.md", "desktop: feedback -",
                                                "desktop: quit"}));

  int finished = 0;
  bool tray = false;
  const auto onboarding = a.windows->hosts.onboarding([&] { ++finished; }, [&] { return tray; });
  ASSERT_NE(onboarding, nullptr);
  EXPECT_EQ(&onboarding->prefs(), a.prefs.get());
  EXPECT_FALSE(onboarding->hasTray());
  tray = true;
  EXPECT_TRUE(onboarding->hasTray()) << "asked of the desktop each time";
  onboarding->finish();
  EXPECT_EQ(finished, 1);
}

TEST(ControllerHostsTest, TheWindowsHearOfATestReadStartingAndEndingAndCanStopIt) {
  App a(true, true, Mic::granted);
  a.app->launch();
  a.vt.drain();
  ASSERT_TRUE(a.windows && a.windows->hosts.windows);
  WindowsHost& windows = *a.windows->hosts.windows;
  std::vector<bool> heard;  // reading() at each change told
  auto watch = windows.observeReading([&] { heard.push_back(windows.reading()); });
  EXPECT_FALSE(windows.reading());
  windows.stopReading();  // nothing under way: nothing happens
  a.vt.drain();
  EXPECT_TRUE(heard.empty());

  windows.testRead("A sample of the voice.");
  a.vt.advance(0.5);
  ASSERT_TRUE(windows.reading());
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.front()) << "told as the read began";
  windows.stopReading();
  a.vt.advance(1);
  EXPECT_FALSE(windows.reading());
  ASSERT_FALSE(heard.empty());
  EXPECT_FALSE(heard.back()) << "told as it ended";

  const std::size_t told = heard.size();
  watch.reset();
  windows.testRead("Again.");
  a.vt.advance(0.5);
  EXPECT_EQ(heard.size(), told) << "a watch let go hears nothing more";
}

// The tray ticks the voice a read will use, as the Voice page marks it: on a fresh install the
// chosen natural voice has no key here, so both say On-device, and so does the read.
TEST(ControllerMenuHostTest, TheVoiceTickedIsTheVoiceAReadUses) {
  App a(true, true, Mic::granted);
  a.app->launch();
  a.vt.drain();
  ASSERT_TRUE(a.menu && a.menu->host);
  ASSERT_FALSE(a.app->engines().canRead(a.prefs->vendor())) << "a fresh install's chosen voice is not set up";
  const auto rows = menu::build(a.menu->host->snapshot());
  const auto voice = std::find_if(rows.begin(), rows.end(), [](const menu::Row& r) { return r.title == "Voice"; });
  ASSERT_NE(voice, rows.end());
  std::vector<std::string> ticked;
  for (const auto& r : voice->children) {
    if (r.checked) ticked.push_back(r.value);
  }
  const Vendor reads = a.app->read().vendorFor(std::nullopt).first;
  EXPECT_EQ(reads, Vendor::onDevice);
  EXPECT_EQ(ticked, std::vector<std::string>{std::string(rawValue(reads))});
  const Vendor marked =
      VoicePageModel::readingVendor(a.prefs->vendor(), [&a](Vendor v) { return a.app->engines().canRead(v); });
  EXPECT_EQ(marked, reads) << "the Voice page marks the same";
}

// With the microphone refused the voice commands are never set up, yet the menu's "Highlight This
// Sentence" and "Save a Note…" keep the sentence through them as the spoken commands do: the read
// held where it is heard, the note's text asked in a window of its own, a cancelled note keeping
// nothing. With no read, neither does anything.
TEST(ControllerMenuHostTest, HighlightAndNoteReachTheVoiceCommandsWithoutAMicrophone) {
  std::string scene = *readWholeFile("tests/fixtures/scenes/article.scene.json");
  App a(scene.c_str(), true, Mic::denied);
  a.voice = std::make_shared<TraceVoice>();
  a.app->launch();
  a.vt.drain();
  ASSERT_TRUE(a.menu && a.menu->host);
  MenuHost& host = *a.menu->host;
  const auto kept = [&] {
    std::vector<std::string> lines;
    for (const auto& line : *a.trace) {
      if (line.starts_with("voice: hold read") || line.starts_with("voice: keep") || line.starts_with("windows: note")) {
        lines.push_back(line);
      }
    }
    return lines;
  };
  host.control("highlight");
  host.control("note");
  EXPECT_TRUE(kept().empty()) << "nothing reads";

  a.doubleTap();
  a.vt.advance(1.5);
  ASSERT_NE(a.app->read().player(), nullptr);
  a.trace->clear();
  host.control("highlight");
  host.control("note");
  ASSERT_TRUE(a.windows->noteDone);
  std::exchange(a.windows->noteDone, nullptr)(std::string("Compare with the 1820 survey"));
  host.control("note");
  ASSERT_TRUE(a.windows->noteDone);
  std::exchange(a.windows->noteDone, nullptr)(std::nullopt);
  EXPECT_EQ(kept(), (std::vector<std::string>{"voice: hold read", "voice: keep highlight", "voice: hold read",
                                              "windows: note about \"\"", "voice: keep note Compare with the 1820 survey",
                                              "voice: hold read", "windows: note about \"\"", "voice: keep empty"}));
  EXPECT_EQ(std::count(a.trace->begin(), a.trace->end(), "voice: setup"), 0) << "the microphone was never opened";
  EXPECT_NE(a.app->read().player(), nullptr) << "the read goes on";
}
