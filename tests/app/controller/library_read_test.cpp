// The library's "Listen" through the controller: a read of a given text that replaces the one
// under way, on the article scene with scripted engines, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/audio/earcon.h"
#include "tests/app/controller/app_fixture.h"
#include "tests/core/library/library_fixtures.h"

using namespace orvak;
using namespace orvak::test;
using Mic = platform::MicAccess;

namespace {

// The pill's state as "kind: state sub": the working state "Reading…" shows as "Reading" alone.
std::string shown(App& a) {
  // Reads the pill model's current state and labels it "working: " only for the working kind and
  // "other: " otherwise; the sub part is appended after a space only when it is non-empty, so a
  // working "Reading" with no sub gives exactly "working: Reading", the string the tests count.
  const PillState& s = a.app->pill().model().state();
  return std::string(s.kind == PillState::Kind::working ? "working: " : "other: ") + s.state +
         (s.sub.empty() ? "" : " " + s.sub);
}

// Two paragraphs; the test later looks for an utterance sent to the on-device engine that begins
// with this first sentence.
const std::string kText = "Your highlights from Rivers.\n\nThe river bends twice.";

}  // namespace

// Runs once with cue sounds on and once with them off, so the new player's earcon option can be
// checked against the preference each time.
TEST(LibraryReadTest, ReplacesTheReadUnderWayAndReadsTheTextFromItsTop) {
  for (const bool cue : {true, false}) {
    SCOPED_TRACE(cue ? "cue sounds on" : "cue sounds off");
    const std::string scene = articleScene();
    App a(scene.c_str(), true, Mic::granted);
    a.prefs->setSound(cue);
    a.app->launch();
    // With the account token saved, the test expects the library read below to cause exactly one
    // account refresh in the trace.
    ASSERT_FALSE(a.secrets->save("account", "device-token-1234"));  // signed in, never refreshed: stale
    a.vt.drain();
    LogTail log;
    // A double tap starts an ordinary read, and one virtual second later its player exists; it is
    // kept as `first` to show that readText replaces it.
    a.doubleTap();
    a.vt.advance(1);
    const auto first = a.app->read().player();
    ASSERT_NE(first, nullptr);
    // The trace is cleared so that only refreshes caused by readText are counted.
    a.trace->clear();
    std::vector<std::string> pill;
    a.app->pill().model().onChange = [&](std::optional<Curve>) { pill.push_back(shown(a)); };

    // No virtual time passes before the checks below, so the pill change, the new player and its
    // options all follow from this call alone.
    a.app->readText(kText);
    EXPECT_EQ(std::count(pill.begin(), pill.end(), "working: Reading"), 1)
        << "the pill says so while the text is prepared";
    const auto read = a.app->read().player();
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, first);
    EXPECT_EQ(read->source(), (Player::Source{"debug", "text", std::nullopt}));
    EXPECT_EQ(read->opts().earcon, cue);
    EXPECT_FALSE(read->opts().mute);
    EXPECT_EQ(std::count(a.trace->begin(), a.trace->end(), "account: refresh"), 1);
    // Thirty virtual seconds let the replaced read end and its end be logged with the "highlights"
    // trigger.
    a.vt.advance(30);
    EXPECT_EQ(log.count("read end (highlights)"), 1) << "the read under way stops as the library's\n" << log.text();
    ASSERT_TRUE(a.app->read().lastRead());
    EXPECT_EQ(a.app->read().lastRead()->trigger, "highlights");
    EXPECT_EQ(a.app->read().lastRead()->startChar, 0);
    EXPECT_EQ(a.app->read().lastRead()->startReason, "top");
    // rfind(prefix, 0) == 0 is a prefix test: some utterance starts with the text's first
    // sentence.
    EXPECT_TRUE(std::any_of(a.onDevice->sent.begin(), a.onDevice->sent.end(),
                            [](const auto& s) { return s.text.rfind("Your highlights from Rivers.", 0) == 0; }));
  }
}

TEST(LibraryReadTest, ABusyCaptureOnlyLogsAndAMissingKeyIsNoted) {
  {
    // Every Accessibility answer takes 50 ms: the capture is still running when the library asks.
    const std::string scene = articleScene(R"("latency": 0.05,)");
    App a(scene.c_str(), true, Mic::granted);
    a.app->launch();
    a.vt.drain();
    LogTail log;
    a.doubleTap();
    // No virtual time has passed since the double tap, so with 50 ms answers the capture is still
    // running here.
    ASSERT_TRUE(a.app->read().capturing());
    std::vector<std::string> pill;
    a.app->pill().model().onChange = [&](std::optional<Curve>) { pill.push_back(shown(a)); };
    a.app->readText(kText);
    // While a capture is busy, readText starts no player and never shows "Reading"; the log line
    // appears only once the queued work is drained.
    EXPECT_EQ(a.app->read().player(), nullptr);
    EXPECT_EQ(std::count(pill.begin(), pill.end(), "working: Reading"), 0);
    a.vt.drain();
    EXPECT_EQ(log.count("trigger ignored: capture busy"), 1);
  }
  {
    const std::string scene = articleScene();
    App a(scene.c_str(), true, Mic::granted);
    a.prefs->d->set(Prefs::kDeveloperFlag, true);
    a.prefs->setVendor(Vendor::inworld);  // with no Inworld key
    a.app->launch();
    a.vt.drain();
    LogTail log;
    a.app->readText(kText);
    ASSERT_NE(a.app->read().player(), nullptr);
    // The Inworld vendor is chosen with no key, so the read falls back to the on-device engine and
    // logs the note once.
    EXPECT_EQ(a.app->read().player()->engine(), a.onDevice);
    a.vt.drain();
    EXPECT_EQ(log.count("No Inworld TTS-2 Flash key — using the on-device voice"), 1);
  }
}
