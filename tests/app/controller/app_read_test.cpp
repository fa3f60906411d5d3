// Reads through the controller: a double tap on the simulated keyboard, the capture of the
// article scene, scripted engines on the capture audio device, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/date.h"
#include "core/base/json.h"
#include "core/base/read_file.h"
#include "core/library/position_store.h"
#include "speech/inworld_engine.h"
#include "tests/app/controller/app_fixture.h"
#include "tests/app/controller/selected_page.h"
#include "tests/core/library/library_fixtures.h"

using namespace orvak;
using namespace orvak::test;
using Mic = platform::MicAccess;

namespace {

const std::string kPageKey = "https://example.org/rivers";

// A launched controller over the article scene, with any extra top-level keys spliced in and the
// microphone granted. scene is declared before a so it is filled when a parses it.
struct Reading {
  std::string scene;
  App a;
  LogTail log;
  explicit Reading(const char* extra = "") : scene(articleScene(extra)), a(scene.c_str(), true, Mic::granted) {
    a.app->launch();
    a.vt.drain();
  }
  // Drains queued work first. Counts cover every line since the tail was made, so later checks
  // include the lines of earlier reads.
  int count(const std::string& s) {
    a.vt.drain();
    return log.count(s);
  }
};


// Chromium showing a page about rivers whose elements are `children` (JSON objects, comma-separated).
std::string chromiumRiversScene(const std::string& children) {
  // children is spliced as raw JSON into the page's children array, so it must be comma-separated
  // objects with no trailing comma.
  return R"({
    "frontmost": "browser",
    "applications": [{
      "ref": "browser", "name": "Chromium", "bundleId": "chromium", "pid": 4100,
      "windows": [{"ref": "win", "title": "Rivers", "frame": [0, 30, 1200, 800], "children": [
        {"ref": "page", "role": "AXWebArea", "url": "https://example.org/rivers", "frame": [0, 70, 1200, 760],
         "children": [)" + children + R"(]}]}]
    }]
  })";
}

// The rivers page's one paragraph, its answers `latency` seconds late.
std::string riversParagraph(double latency = 0) {
  // The latency key is added only when latency is positive; std::to_string writes 0.4 as 0.400000,
  // which is still a JSON number.
  const std::string late = latency > 0 ? R"("latency": )" + std::to_string(latency) + ", " : "";
  return R"({"role": "AXStaticText", )" + late +
         R"("value": "No river runs straight for long. A small bend, once started, feeds itself and grows.",
    "frame": [40, 100, 800, 20]})";
}

// The pill's lines as the user saw them change, each once however often it was drawn again;
// `withSub` adds the line under the state when there is one.
struct PillLines {
  std::vector<std::string> shown;
  PillLines(PillModel& model, bool withSub) {
    // Calls the handler that was set before, so the pill still updates, and adds a line only when
    // it differs from the last one kept.
    model.onChange = [this, &model, withSub, inner = model.onChange](std::optional<Curve> curve) {
      const auto& state = model.state();
      const std::string line = withSub && !state.sub.empty() ? state.state + ": " + state.sub : state.state;
      if (shown.empty() || shown.back() != line) shown.push_back(line);
      if (inner) inner(curve);
    };
  }
  // The handler captures this and the model, so the object must not be copied and must stay alive
  // while the model can call it.
  PillLines(const PillLines&) = delete;
  PillLines& operator=(const PillLines&) = delete;
};

}  // namespace

TEST(AppReadTest, ADoubleTapReadsThePageAndASecondStopsKeepingThePlaceForTheNextRead) {
  Reading r;
  r.a.doubleTap();
  r.a.vt.advance(1);
  ASSERT_NE(r.a.app->read().player(), nullptr);
  EXPECT_EQ(r.count("capture: Firefox raw "), 1);
  // The first read starts at the top of the page.
  EXPECT_EQ(r.count("start: top at char 0/"), 1);
  EXPECT_FALSE(r.a.onDevice->sent.empty());
  const auto key = r.a.app->read().player()->readKey();
  ASSERT_TRUE(key);
  r.a.vt.advance(3);
  // The second double tap stops the read; the log gives hotkey as the end reason.
  r.a.doubleTap();
  r.a.vt.advance(0.5);
  EXPECT_EQ(r.a.app->read().player(), nullptr);
  EXPECT_EQ(r.count("read end (hotkey): "), 1);
  EXPECT_TRUE(r.a.app->read().positions().get(*key)) << "a stop by the user keeps the place";

  r.a.doubleTap();
  r.a.vt.advance(1);
  EXPECT_EQ(r.count("start: resume at char "), 1) << "the next read picks up there";
  // Counts are cumulative, so this single top start is still the first read's, which shows the
  // third read did not start from the top.
  EXPECT_EQ(r.count("start: top"), 1);
}

TEST(AppReadTest, ASecondDoubleTapDuringTheCaptureStopsTheReadAndTheCaptureSpeaksNothing) {
  Reading r(R"("latency": 0.05,)");  // every Accessibility answer takes 50 ms: the capture is slow
  // Both double taps are on their way before the capture (which starts on the first) ends.
  const double t = r.a.now();
  // Taps at 10 ms and 300 ms after now, each made of press, release, press and release 50 ms
  // apart.
  for (double at : {0.01, 0.30}) {
    r.a.events->press(platform::kRightShift, t + at);
    r.a.events->release(platform::kRightShift, t + at + 0.05);
    r.a.events->press(platform::kRightShift, t + at + 0.10);
    r.a.events->release(platform::kRightShift, t + at + 0.15);
  }
  // Ten seconds let the slow capture finish; by then the second tap has stopped the read it was
  // for.
  r.a.vt.advance(10);
  EXPECT_FALSE(r.a.app->read().capturing());
  EXPECT_EQ(r.a.app->read().player(), nullptr);
  EXPECT_TRUE(r.a.app->read().lastCapture()) << "the page is kept";
  EXPECT_EQ(r.count("read end (hotkey): "), 1);
  EXPECT_EQ(r.count("capture: Firefox"), 1);
  EXPECT_EQ(r.count("start: "), 0);
  EXPECT_TRUE(r.a.onDevice->sent.empty()) << "nothing was spoken into the stopped read";
}

TEST(AppReadTest, ACloudFailureFallsBackOnlyForTheCurrentRead) {
  // Runs once with the failure reaching a read that is still current, and once with the user's
  // stop arriving first.
  for (const bool stoppedFirst : {false, true}) {
    Reading r;
    ASSERT_FALSE(r.a.secrets->save("inworld", "inworld-key-123456"));
    r.a.app->prefs().setVendor(Vendor::inworld);
    r.a.inworld->autoSpeak.reset();  // it answers only what the test pushes
    r.a.doubleTap();
    r.a.vt.advance(1);
    auto cloud = r.a.app->read().player();
    ASSERT_NE(cloud, nullptr);
    EXPECT_FALSE(r.a.inworld->sent.empty());
    r.a.inworld->error("inworld: unauthorised (HTTP 401)");
    // The user's stop comes while that failure is still on its way to the controller.
    if (stoppedFirst) r.a.app->trigger("hotkey", 0);
    // The queued error is delivered only now, which in the stoppedFirst case is after the stop.
    r.a.vt.advance(2);
    if (stoppedFirst) {
      EXPECT_EQ(r.count("fallback to the on-device voice after "), 0) << "a read the user stopped never comes back";
      EXPECT_EQ(r.a.app->read().player(), nullptr);
      EXPECT_TRUE(r.a.onDevice->sent.empty());
    } else {
      EXPECT_EQ(r.count("fallback to the on-device voice after "), 1);
      ASSERT_NE(r.a.app->read().player(), nullptr);
      EXPECT_NE(r.a.app->read().player(), cloud);
      EXPECT_FALSE(r.a.onDevice->sent.empty()) << "the page goes on on the on-device voice";
    }
  }
}

TEST(AppReadTest, TheEndReasonDecidesWhatHappensToThePlace) {
  // Each reason paired with whether stopping with it saves the place: user, voice and appQuit keep
  // it, while startOver, back and captureError do not.
  const std::vector<std::pair<const char*, bool>> reasons{
      {"user", true}, {"voice", true}, {"appQuit", true}, {"startOver", false}, {"back", false}, {"captureError", false}};
  for (const auto& [reason, saved] : reasons) {
    Reading r;
    r.a.doubleTap();
    r.a.vt.advance(2.5);
    auto player = r.a.app->read().player();
    ASSERT_NE(player, nullptr) << reason;
    const auto key = player->readKey();
    ASSERT_TRUE(key);
    // Cleared before the stop, so any saved place can only come from this stop.
    r.a.app->read().positions().remove(*key);
    player->stop(reason);
    r.a.vt.advance(0.5);
    EXPECT_EQ(r.a.app->read().positions().get(*key).has_value(), saved) << reason;
  }
}

TEST(AppReadTest, TheVendorForAReadFollowsKeysProxyAndNetwork) {
  // The vendor wanted; whether its key is saved, a voice proxy is set, the network is online and
  // the developer flag is on; the vendor the read gets; and the notice sentence, if there is one.
  struct Case {
    Vendor wanted;
    bool key, proxy, online, developer;
    Vendor got;
    std::optional<std::string> sentence;
  };
  // For example, Inworld with no key and no proxy falls back without a notice unless the developer
  // flag is on. With a proxy and the network online it stays Inworld even without a key. Offline
  // gives the on-device voice and an offline notice, even when a key is saved.
  const std::vector<Case> cases{
      {Vendor::onDevice, false, false, false, false, Vendor::onDevice, std::nullopt},
      {Vendor::inworld, true, false, true, false, Vendor::inworld, std::nullopt},
      {Vendor::inworld, false, false, true, false, Vendor::onDevice, std::nullopt},
      {Vendor::inworld, false, false, true, true, Vendor::onDevice, "No Inworld TTS-2 Flash key — using the on-device voice"},
      {Vendor::cartesia, false, true, true, true, Vendor::onDevice, "No Cartesia Sonic key — using the on-device voice"},
      {Vendor::inworld, false, true, true, false, Vendor::inworld, std::nullopt},
      {Vendor::inworld, false, true, false, false, Vendor::onDevice, "Offline — reading with the on-device voice"},
      {Vendor::cartesia, true, false, false, false, Vendor::onDevice, "Offline — reading with the on-device voice"},
  };
  for (const Case& c : cases) {
    App a(true, true, Mic::granted);
    a.app->launch();
    a.network->set(c.online);  // the simulated network starts offline
    a.vt.drain();
    if (c.key) {
      ASSERT_FALSE(a.secrets->save(c.wanted == Vendor::cartesia ? "cartesia" : "inworld", "vendor-key-123456"));
    }
    // The proxy's token callback returns a fixed string.
    a.app->engines().setVoiceProxy(c.proxy ? std::optional(VoiceProxy{"https://orvak.app/api/voice/stream", [] {
                                               return std::optional<std::string>("t");
                                             }})
                                           : std::nullopt);
    a.app->prefs().d->set(Prefs::kDeveloperFlag, c.developer);
    // Gives the vendor to use and an optional sentence for the user.
    const auto [vendor, sentence] = a.app->read().vendorFor(c.wanted);
    EXPECT_EQ(vendor, c.got) << rawValue(c.wanted) << " key=" << c.key << " proxy=" << c.proxy << " online=" << c.online;
    EXPECT_EQ(sentence, c.sentence) << rawValue(c.wanted);
  }
}

TEST(AppReadTest, EnginesAreKeptUntilTheirOwnSettingsChange) {
  App a(true, true, Mic::granted);
  // Asking for each vendor once builds two engines; asking for Inworld again reuses its engine.
  const auto inworld = a.app->read().engine(Vendor::inworld);
  const auto cartesia = a.app->read().engine(Vendor::cartesia);
  EXPECT_EQ(a.app->read().engine(Vendor::inworld), inworld);
  EXPECT_EQ(a.made.size(), 2u);
  // Only the Cartesia settings change, so the next asks rebuild Cartesia and reuse Inworld, and
  // made grows from 2 to 3.
  a.app->prefs().setCartesiaVoice("another-voice");
  a.app->read().engine(Vendor::inworld);
  a.app->read().engine(Vendor::cartesia);
  EXPECT_EQ(a.made.size(), 3u) << "a Cartesia change rebuilds only the Cartesia engine";
  EXPECT_EQ(a.made.back().first, Vendor::cartesia);
  a.app->prefs().setInworldVoice("Dennis");
  a.app->read().engine(Vendor::inworld);
  EXPECT_EQ(a.made.size(), 4u);
  // The rebuilt engine's config carries the new Inworld voice.
  EXPECT_EQ(a.made.back().second.inworldVoice, "Dennis");
}

TEST(AppReadTest, TheSpeedButtonClimbsTheLadderAndTheReadFollows) {
  Reading r;
  // Each pair is a speed set before a press and the speed that press leaves. 2.0 goes round to
  // 0.8, and both 1.1 and 3.0 move to 1.25.
  const std::vector<std::pair<float, float>> steps{{1.1f, 1.25f}, {2.0f, 0.8f}, {0.8f, 1.0f}, {1.75f, 2.0f}, {3.0f, 1.25f}};
  for (const auto& [from, to] : steps) {
    r.a.app->prefs().setSpeed(from);
    r.a.app->pill().actions()->speed();
    EXPECT_FLOAT_EQ(r.a.app->prefs().speed(), to) << from;
  }
  r.a.doubleTap();
  r.a.vt.advance(1);
  ASSERT_NE(r.a.app->read().player(), nullptr);
  // The loop left the speed at 1.25, so this press during the read sets 1.5, and the player must
  // take that up.
  r.a.app->pill().actions()->speed();
  r.a.vt.drain();
  EXPECT_FLOAT_EQ(r.a.app->read().player()->currentSpeed(), 1.5f) << "the settings change reaches the player";
}

TEST(AppReadTest, StartOverForgetsThePlaceAndReadsFromTheFirstCharacter) {
  Reading r;
  r.a.doubleTap();
  r.a.vt.advance(2.5);
  auto first = r.a.app->read().player();
  ASSERT_NE(first, nullptr);
  const auto key = first->readKey();
  ASSERT_TRUE(key);
  // A saved place for this key, which startOver must remove.
  r.a.app->read().positions().save(*key, ReadPosition::make("A sentence.", "A start", Date::now()));
  r.a.app->read().startOver();
  r.a.vt.advance(0.5);
  auto again = r.a.app->read().player();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first);
  EXPECT_FALSE(r.a.app->read().positions().get(*key)) << "removed before reading again";
  EXPECT_EQ(again->readKey(), key);
  ASSERT_TRUE(again->spoken());
  // The new read begins at char 0 even though a place had been saved.
  EXPECT_EQ(again->spoken()->from, 0);
  EXPECT_EQ(r.count("read end (startOver)"), 1);
}

namespace {

// The article scene with the focus on one element and its selection (UTF-16 [start, length]).
std::string withSelection(const char* ref, int start, int length, const char* value = nullptr) {
  // Selection start and length are in UTF-16 units and are set on the first node whose ref
  // matches; value, when given, replaces that node's text.
  json::Json scene = json::parse(*readWholeFile("tests/fixtures/scenes/article.scene.json"));
  auto& app = scene["applications"][0];
  app["focusedElement"] = ref;
  // Searches depth-first through children from the first window and stops at the first match; a
  // std::function lets the lambda call itself.
  std::function<bool(json::Json&)> set = [&](json::Json& n) {
    if (n.value("ref", "") == ref) {
      n["selection"] = json::Json::array({start, length});
      if (value) n["value"] = value;
      return true;
    }
    if (n.contains("children")) {
      for (auto& c : n["children"]) {
        if (set(c)) return true;
      }
    }
    return false;
  };
  set(app["windows"][0]);
  return scene.dump();
}

}  // namespace

TEST(AppReadTest, TheStartPointFollowsSelectionQuoteAndClick) {
  struct Case {
    const char* name;
    std::string scene;
    std::optional<std::string> quote;
    std::optional<ax::Point> click;
    const char* startLine;  // the beginning of the "start: " line
    bool keyed;             // the read keeps a page key (saves and resumes)
  };
  // In the url bar case, "search for meandering lakes" is 27 chars, matching the selection [0, 27]
  // and the count in its start line. A selection outside the page text and a quote that is found
  // both read without a page key.
  const std::vector<Case> cases{
      {"a selection in the page reads from it to its end", withSelection("p2", 5, 19), {}, {},
       "start: selection at char ", true},
      {"a selection outside the page text is read alone",
       withSelection("urlbar", 0, 27, "search for meandering lakes"), {}, {},
       "start: selection (not in page text) · 27 chars", false},
      {"an asked quote that is found", articleScene(), "Oxbow lakes form", {}, "start: asked at char ", false},
      {"an asked quote that is not found falls back to the page's start", articleScene(), "not on this page", {},
       "start: top at char 0/", true},
      {"a click in the page", articleScene(), {}, ax::Point{210, 650}, "start: clicked at char ", true},
  };
  for (const Case& c : cases) {
    App a(c.scene.c_str(), true, Mic::granted);
    LogTail log;
    a.app->launch();
    a.vt.drain();
    if (c.click) {
      a.events->click(*c.click);
      a.vt.advance(0.1);
    }
    ReadOptions opts;
    opts.startQuote = c.quote;
    a.app->trigger("ask", -1, opts);
    a.vt.advance(1);
    EXPECT_EQ(log.count(c.startLine), 1) << c.name << "\n" << log.text();
    ASSERT_NE(a.app->read().player(), nullptr) << c.name;
    EXPECT_EQ(a.app->read().player()->readKey().has_value(), c.keyed) << c.name;
    if (c.click) {
      // The first hotkey stops the clicked read and the second starts a new one, which must not
      // start at the click again.
      a.app->trigger("hotkey", 0);  // stop
      a.app->trigger("hotkey", 0);
      a.vt.advance(1);
      EXPECT_EQ(log.count("start: clicked"), 1) << "a click serves one read";
    }
  }
}

// A page that told where its selection lies (its ends followed down through the page) is read
// from there to the selection's end, though the same words stand earlier in the page; a selection
// told only by its words is read from where they first stand.
TEST(AppReadTest, ASelectionThePagePlacedIsReadWhereItLies) {
  const std::string text = "The pilot boat left at dawn. The pilot boat came back at dusk. The end.";
  // "The pilot boat left at dawn. " is 29 chars, so second is 29, and the placed range 29 to 43
  // covers the 14 chars of "The pilot boat".
  const int second = static_cast<int>(text.find("The pilot boat came"));
  struct Case {
    const char* name;
    // Where the page placed the selection, as a start and an end, or none when only its words are
    // known.
    std::optional<text::GraphemeRange> placed;
    std::string startLine;
  };
  const std::vector<Case> cases{
      {"placed by the page", text::GraphemeRange{second, second + 14},
       "start: selection at char " + std::to_string(second) + "–" + std::to_string(second + 14) + "/"},
      {"words only", std::nullopt, "start: selection at char 0–14/"},
  };
  for (const Case& c : cases) {
    App a(true, true, Mic::granted);
    LogTail log;
    a.app->launch();
    a.vt.drain();
    Capture page = test::selectedPage(*a.app);
    page.clean.text = text;
    // The byte size equals the char count here because the text is plain ASCII.
    page.clean.chars = static_cast<int>(text.size());
    page.selectedText = "The pilot boat";
    page.selectedRange = c.placed;
    // A hotkey read handed this capture directly, with a 12.5 ms lag.
    a.app->trigger("hotkey", 12.5, ReadOptions{}, std::nullopt, std::nullopt, page);
    a.vt.advance(1);
    EXPECT_EQ(log.count(c.startLine), 1) << c.name << "\n" << log.text();
  }
}

TEST(AppReadTest, TriggerRefusals) {
  {
    // An untrusted desktop: the trigger reports that accessibility is off and opens onboarding
    // instead of reading.
    App a(articleScene(R"("trusted": false,)").c_str(), true, Mic::granted);
    a.app->launch();
    a.app->trigger("hotkey", 0);
    EXPECT_EQ(a.app->notices().lastError(), "Desktop accessibility is off or out of reach");
    EXPECT_TRUE(a.windows->visible) << "onboarding";
    EXPECT_EQ(a.app->read().player(), nullptr);
  }
  {
    // No application is frontmost, so the capture fails once time passes, and that failure sets
    // the error.
    App a(R"({"frontmost": null, "applications": []})", true, Mic::granted);
    a.app->launch();
    a.app->trigger("hotkey", 0);
    a.vt.advance(1);
    EXPECT_TRUE(a.app->notices().lastError()) << "nothing in front is a failed capture";
  }
  {
    Reading r;
    // The first ask starts a capture; the second arrives before any time has passed, while that
    // capture is still running.
    r.a.app->trigger("ask", -1);
    EXPECT_TRUE(r.a.app->read().capturing()) << "until the capture answers";
    r.a.app->trigger("ask", -1);
    EXPECT_EQ(r.count("trigger ignored: capture busy"), 1);
  }
}

TEST(AppReadTest, ThreeSecondsOfAudioMakeAListenedRowAndTwoDoNot) {
  // The first-run window's sample is read from a captured window like any page, yet it is ours,
  // not something the user listened to: whether its button read it, or the double tap the try-it
  // step asks for read our window in front (`ours`).
  struct Case {
    // source is the trigger, seconds the time listened before the stop, and row whether a listened
    // row is expected.
    const char* source;
    double seconds;
    bool ours;
    bool row;
  };
  for (const auto& c : {Case{"hotkey", 2.0, false, false}, Case{"hotkey", 3.6, false, true},
                        Case{"onboarding", 3.6, false, false}, Case{"hotkey", 3.6, true, false}}) {
    Reading r(c.ours ? R"("self": "browser",)" : "");
    // Lets the capturer read our own window, which the scene names as self.
    r.a.app->capturer().allowSelf = c.ours;
    r.a.app->prefs().setRememberListening(true);
    ASSERT_NE(r.a.app->notes(), nullptr);
    const auto before = r.a.app->notes()->listened(1000).size();
    int changes = 0;
    // Counts notes-changed notifications; exactly one is expected when a row is added, and none
    // otherwise.
    auto observation = r.a.notifications->observe("orvak.notesChanged", [&](const platform::Notification&) { ++changes; });
    if (std::string(c.source) == "hotkey") {
      r.a.doubleTap();
    } else {
      r.a.app->trigger(c.source, -1);
    }
    r.a.vt.advance(0.3);  // the capture and the first sound
    ASSERT_NE(r.a.app->read().player(), nullptr) << c.source;
    r.a.vt.advance(c.seconds);
    // Stops the read, which ends it and fills lastRead.
    r.a.app->trigger("hotkey", 0);
    r.a.vt.advance(0.5);
    ASSERT_TRUE(r.a.app->read().lastRead());
    EXPECT_EQ(r.a.app->notes()->listened(1000).size(), before + (c.row ? 1 : 0)) << c.source << " " << c.seconds << " s " << c.ours;
    EXPECT_EQ(changes, c.row ? 1 : 0) << c.source << " " << c.seconds << " s " << c.ours;
    EXPECT_EQ(r.a.app->read().lastRead()->firstAudioSampleMs.has_value(), true) << "the read was heard";
  }
}

TEST(AppReadTest, TheBandFollowsTheReadAndGoesWithIt) {
  // With highlighting off, no highlighter or overlay is made. With it on, one overlay shows bands
  // and is closed when the read stops.
  for (const bool highlighting : {true, false}) {
    Reading r;
    r.a.app->prefs().setHighlightAsItReads(highlighting);
    r.a.doubleTap();
    r.a.vt.advance(1.5);
    ASSERT_NE(r.a.app->read().player(), nullptr);
    if (!highlighting) {
      EXPECT_EQ(r.a.app->read().highlighter(), nullptr);
      EXPECT_TRUE(r.a.overlays.empty());
      continue;
    }
    ASSERT_NE(r.a.app->read().highlighter(), nullptr);
    ASSERT_EQ(r.a.overlays.size(), 1u);
    ASSERT_FALSE(r.a.overlays[0]->shown.empty());
    EXPECT_FALSE(r.a.overlays[0]->shown.back().empty()) << "a band over the sentence heard";
    r.a.doubleTap();
    r.a.vt.advance(0.5);
    EXPECT_EQ(r.a.app->read().highlighter(), nullptr);
    EXPECT_TRUE(r.a.overlays[0]->closed);
  }
}

// A page that shows no text yet is waited for with a word on the pill, and read once its text
// comes.
TEST(AppReadTest, ThePillSaysThePageIsStillLoadingWhileTheCaptureWaitsForItsText) {
  // The page starts with no children. The scene's script appends the paragraph when its walks
  // condition on win is met, so the first walks find no text.
  const std::string scene = R"({
    "frontmost": "browser",
    "applications": [{
      "ref": "browser", "name": "Firefox", "bundleId": "org.mozilla.firefox", "pid": 4100,
      "windows": [{"ref": "win", "title": "Rivers", "frame": [0, 30, 1200, 800], "children": [
        {"ref": "page", "role": "AXWebArea", "url": "https://example.org/rivers", "frame": [0, 70, 1200, 760],
         "children": []}]}]
    }],
    "script": [{"when": {"walks": 12, "window": "win"}, "do": [{"appendChildren": "page", "children": [
      {"role": "AXStaticText", "value": "No river runs straight for long. A small bend, once started, feeds itself and grows.",
       "frame": [40, 100, 800, 20]}]}]}]
  })";
  App a(scene.c_str(), true, Mic::granted);
  a.app->launch();
  a.vt.drain();
  // Made after launch, so it keeps only the lines of this read.
  PillLines pill(a.app->pill().model(), false);
  LogTail log;
  a.doubleTap();
  a.vt.advance(1);
  ASSERT_NE(a.app->read().player(), nullptr);
  EXPECT_EQ(log.count("start: top at char 0/"), 1) << "the page is read once its text came";
  // The pill's state line: the read begins, waits for the page, then reads it.
  EXPECT_EQ(pill.shown, (std::vector<std::string>{"Reading", "The page is still loading", "Reading"}));
}

// A page the walk cannot take whole in its time: the read says on the pill that the page was cut;
// a page of which nothing came in time says so, instead of calling it empty.
TEST(AppReadTest, ThePillSaysWhenTheWalkRanOutOfTimeOnThePage) {
  const std::string story = riversParagraph();
  // Eighty empty groups, each answering 0.1 s late: 8 s if they are asked one after another,
  // longer than the 6 s the test waits.
  std::string slowComments = R"({"role": "AXGroup", "frame": [40, 140, 800, 400], "children": [)";
  for (int i = 0; i < 80; ++i) {
    slowComments += std::string(i == 0 ? "" : ",") + R"({"role": "AXGroup", "latency": 0.1})";
  }
  slowComments += "]}";
  // said lists the first pill lines expected, including sub lines; reads is whether the page is
  // read from its top.
  const struct {
    const char* name;
    std::string page;
    std::vector<std::string> said;  // the pill's lines, in order
    bool reads;
  } cases[] = {
      {"the story, then comments that answer slowly", story + "," + slowComments,
       {"Reading: Chromium", "Page cut: Chromium took too long to show the rest"}, true},
        {"a page slow to answer before its text", slowComments + "," + story,
       {"Reading: Chromium", "Chromium took too long to show its page — nothing was read"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string s = chromiumRiversScene(c.page);
    App a(s.c_str(), true, Mic::granted);
    a.app->launch();
    a.vt.drain();
    PillLines pill(a.app->pill().model(), true);
    LogTail log;
    a.doubleTap();
    a.vt.advance(6);
    // The pill may show more lines after these, so only its first ones are compared.
    ASSERT_GE(pill.shown.size(), c.said.size());
    EXPECT_EQ(std::vector<std::string>(pill.shown.begin(), pill.shown.begin() + static_cast<std::ptrdiff_t>(c.said.size())),
              c.said);
    EXPECT_EQ(log.count("start: top at char 0/"), c.reads ? 1 : 0);
  }
}

// Where a read's time to its first sound went: each stage in the read's record, the stages adding
// up to the first sound, and the log naming the stage that held it back past its goal.
TEST(AppReadTest, EveryStageOfAReadIsInItsRecordAndTheLogNamesTheOneThatHeldItBack) {
  // walkLatency slows the paragraph's answers and voiceLatency the on-device engine's first audio;
  // longest names the stage expected to take the most time, and atLeastMs is its lower bound.
  const struct {
    const char* name;
    double walkLatency;   // of the page's paragraph
    bool doubleTap;       // else the menu's read, which walks after its trigger
    double voiceLatency;  // from the sentence sent to its audio
    const char* longest;
    double atLeastMs;
  } cases[] = {
      {"a page slow to walk, read from the menu", 0.4, false, 0.01, "walk", 400},
      {"the same page after a double tap", 0.4, true, 0.01, "walk", 400},
      {"a voice slow to give its first audio", 0, false, 0.3, "synthesis", 300},
  };
  // The stages that follow the first tap's walk, in order.
  const std::vector<std::string> order = {"program lookup", "profile",      "kept walk check", "window lookup",
                                          "walk",           "clean",        "hand-over",       "start choice",
                                          "voice",          "synthesis",    "audio"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string s = chromiumRiversScene(riversParagraph(c.walkLatency));
    App a(s.c_str(), true, Mic::granted);
    // Only the second value changes per case: the latency from a sentence being sent to its audio.
    a.onDevice->autoSpeak = orvak::testing::ScriptedEngine::Auto{1.0, c.voiceLatency};
    a.app->launch();
    a.vt.drain();
    LogTail log;
    if (c.doubleTap) {
      a.doubleTap();
    } else {
      a.app->trigger("menu", -1);
    }
    a.vt.advance(2);
    ASSERT_NE(a.app->read().player(), nullptr);
    // Stopping the read fills lastRead with its record of stages.
    a.app->read().stop("user");
    a.vt.drain();
    const auto& record = a.app->read().lastRead();
    ASSERT_TRUE(record && record->firstAudioSampleMs);
    std::vector<std::string> names;
    double sum = 0;
    const ReadStage* longest = nullptr;
    for (const ReadStage& stage : record->stages) {
      names.push_back(stage.stage);
      sum += stage.ms;
      EXPECT_GE(stage.ms, 0) << stage.stage;
      if (!longest || stage.ms > longest->ms) longest = &stage;
    }
    ASSERT_FALSE(names.empty());
    // The record opens with the first tap's walk, for the menu read as well.
    EXPECT_EQ(names.front(), "first tap's walk");
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()), order);
    // The stages must add up to the first audio time within 5%, which is ±25 ms if that time is
    // 500 ms.
    EXPECT_NEAR(sum, *record->firstAudioSampleMs, 0.05 * *record->firstAudioSampleMs);
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(longest->stage, c.longest);
    EXPECT_GE(longest->ms, c.atLeastMs);
    // Exactly one log line ends with the over-60 ms notice naming that same stage.
    EXPECT_EQ(log.count(std::string("; over 60 ms, most in ") + c.longest + "\n"), 1) << log.text();
  }
}
