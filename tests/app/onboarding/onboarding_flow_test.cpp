// The first-run window's logic in virtual time, over a host that records what it was asked.
#include "app/onboarding/onboarding_flow.h"

#include <gtest/gtest.h>

#include "app/library/notifications.h"
#include "tests/app/onboarding/fake_onboarding_host.h"

namespace {

using namespace orvak;
using orvak::test::FakeOnboardingHost;
using Mic = OnboardingHost::Mic;
using Button = OnboardingFlow::Button;
using Action = OnboardingFlow::Action;
using Kind = HotkeyTest::State::Kind;

// host is declared before flow, so it is fully built when OnboardingFlow::make(host) runs in
// flow's initializer; swapping the two members would hand make an unconstructed host.
struct OnboardingFixture {
  dispatch::VirtualTime vt;
  FakeOnboardingHost host;
  std::shared_ptr<OnboardingFlow> flow = OnboardingFlow::make(host);
  // Advancing by zero runs whatever the notification queued on the virtual clock, so the test's
  // next check sees the handled result.
  void post(std::string_view name, std::optional<std::int64_t> object = std::nullopt) {
    host.notifications().post(std::string(name), object);
    vt.advance(0);
  }
};

TEST(OnboardingFlow, FooterByStepAndGrant) {
  // The fourth field decides whether the button acts: step 1's Continue has false there until
  // Accessibility is granted, and both press and pressReturn then leave the step unchanged.
  const Button back{"Back", false, false, true, Action::back};
  struct Case {
    int step;
    bool ax;
    Mic mic;
    std::vector<Button> footer;
  };
  // The step 2 rows show that only Mic::granted turns Skip for Now into Continue; notAsked counts
  // the same as denied. Step 5 offers Skip until a read is heard or a note is saved, and only step
  // 6 carries Action::finish.
  const std::vector<Case> cases{
      {0, false, Mic::denied, {{"Get Started", true, true, true, Action::forward}}},
      {1, false, Mic::denied, {back, {"Continue", true, true, false, Action::forward}}},
      {1, true, Mic::denied, {back, {"Continue", true, true, true, Action::forward}}},
      {2, true, Mic::denied, {back, {"Skip for Now", false, false, true, Action::forward}}},
      {2, true, Mic::notAsked, {back, {"Skip for Now", false, false, true, Action::forward}}},
      {2, true, Mic::granted, {back, {"Continue", true, true, true, Action::forward}}},
      {3, true, Mic::granted, {back, {"Continue", true, true, true, Action::forward}}},
      {4, true, Mic::granted, {back, {"Continue", true, true, true, Action::forward}}},
      {5, true, Mic::granted, {back, {"Skip", false, false, true, Action::forward}}},
      {6, true, Mic::granted, {back, {"Start Using Orvak", true, true, true, Action::finish}}},
  };
  for (const auto& c : cases) {
    OnboardingFixture f;
    // Each case gets a new fixture, and the grant is published before the step is set, so the
    // footer reflects the grant from the first moment.
    f.host.grant(c.ax, c.mic);
    f.flow->setStep(c.step);
    EXPECT_EQ(f.flow->footer(), c.footer) << "step " << c.step;
  }
}

TEST(OnboardingFlow, FooterButtonsMoveOneStepAndOnlyTheLastFinishes) {
  OnboardingFixture f;
  // From step 0 Return presses Get Started, the only button, and moves to step 1.
  f.flow->pressReturn();
  EXPECT_EQ(f.flow->step(), 1);
  f.flow->pressReturn();  // Continue is disabled without Accessibility
  EXPECT_EQ(f.flow->step(), 1);
  // Index 1 is Continue and index 0 is Back, as in every footer past step 0.
  f.flow->press(f.flow->footer()[1]);
  EXPECT_EQ(f.flow->step(), 1) << "a disabled button does nothing";
  f.flow->press(f.flow->footer()[0]);
  EXPECT_EQ(f.flow->step(), 0) << "Back still works";

  f.flow->setStep(2);  // no microphone: Skip for Now carries no key
  // Skip for Now has false in its second and third fields, and Return ignores it here, while a
  // click still moves on.
  f.flow->pressReturn();
  EXPECT_EQ(f.flow->step(), 2);
  f.flow->press(f.flow->footer()[1]);
  EXPECT_EQ(f.flow->step(), 3);
  // Neither the skip nor the earlier presses asked the host for a permission, a poll or settings.
  EXPECT_EQ(f.host.calls, std::vector<std::string>{}) << "skipping asks for nothing";

  f.flow->setStep(6);
  // Return on step 6 presses Start Using Orvak, whose Action::finish reaches host.finish.
  f.flow->pressReturn();
  EXPECT_EQ(f.host.finishes, 1);
  EXPECT_EQ(f.flow->step(), 6) << "finishing leaves the step to the window manager";
}

// A grant for the current step moves on 0.9 s later: at 0.89 s the step is unchanged, at 0.9 s it
// has advanced. Only Accessibility counts on step 1 and only the microphone on step 2, and a user
// move made before the delay ends cancels the automatic one.
TEST(OnboardingFlow, AGrantAdvancesItsStepAfterTheDelayUnlessTheUserMovedFirst) {
  struct Case {
    const char* name;
    int step;
    bool ax;
    Mic mic;
    std::optional<Action> userMoveAt05;
    int stepAt089;
    int stepAt09;
  };
  const std::vector<Case> cases{
      {"accessibility on step 1", 1, true, Mic::denied, std::nullopt, 1, 2},
      {"microphone on step 2", 2, false, Mic::granted, std::nullopt, 2, 3},
      {"user pressed Back first", 1, true, Mic::denied, Action::back, 0, 0},
      {"user pressed Continue first", 1, true, Mic::denied, Action::forward, 2, 2},
      {"accessibility on step 2", 2, true, Mic::denied, std::nullopt, 2, 2},
      {"microphone on step 1", 1, false, Mic::granted, std::nullopt, 1, 1},
      {"accessibility on step 3", 3, true, Mic::granted, std::nullopt, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OnboardingFixture f;
    f.flow->setStep(c.step);
    f.host.grant(c.ax, c.mic);
    // 0.5 s, then 0.39 s more, brings the clock to 0.89 s, just short of the delay.
    f.vt.advance(0.5);
    // An inline button with an empty label, whose fourth field is true, acts as if the user
    // clicked Back or Continue.
    if (c.userMoveAt05) f.flow->press({"", true, true, true, *c.userMoveAt05});
    f.vt.advance(0.39);
    EXPECT_EQ(f.flow->step(), c.stepAt089);
    // The clock now stands at exactly 0.9 s. In the Back case the step stays 0 rather than
    // becoming 1, and in the Continue case it stays 2 rather than 3.
    f.vt.advance(0.01);
    EXPECT_EQ(f.flow->step(), c.stepAt09);
    // Five more seconds show the delayed move happens once and does not repeat.
    f.vt.advance(5);
    EXPECT_EQ(f.flow->step(), c.stepAt09) << "one step only";
  }
}

// Entering step 4 arms the key test once and switches allowSelf off; leaving returns an armed test
// to idle but leaves a verdict standing; each entry arms again.
TEST(OnboardingFlow, TheKeyStepArmsTheTestAndLeavingItIdlesAnArmedOne) {
  OnboardingFixture f;
  auto& t = f.host.tester_;
  // Set beforehand so the test can see step 4 clearing it.
  f.host.allowSelf = true;
  f.flow->setStep(4);
  EXPECT_EQ(t.arms, 1);
  EXPECT_EQ(t.state().kind, Kind::waiting);
  EXPECT_FALSE(f.host.allowSelf);

  f.flow->setStep(5);
  EXPECT_EQ(t.state().kind, Kind::idle) << "an armed test ends";
  f.flow->setStep(4);
  // A verdict shown while the test is armed means the disarm on leaving finds armed() false and
  // leaves the state alone.
  t.show({Kind::clash, {"Alpha"}});
  f.flow->setStep(3);
  EXPECT_EQ(t.state(), (HotkeyTest::State{Kind::clash, {"Alpha"}})) << "a verdict stays";
  // The second entry to step 4 armed again; leaving with a verdict did not reset the count.
  EXPECT_EQ(t.arms, 2);
}

// With KeyReach::nowhere, neither the step change nor the window appearing arms the test, and
// Return is not held back by a key that can never be pressed.
TEST(OnboardingFlow, WhereTheKeyCannotBeWatchedTheKeyStepArmsNothingAndLetsTheUserOn) {
  OnboardingFixture unwatched;
  unwatched.host.reach = platform::KeyReach::nowhere;
  unwatched.flow->setStep(4);
  unwatched.flow->appeared();
  EXPECT_EQ(unwatched.host.tester_.arms, 0);
  EXPECT_EQ(unwatched.host.tester_.state().kind, Kind::idle);
  unwatched.flow->pressReturn();
  EXPECT_EQ(unwatched.flow->step(), 5);
}

// Step 5 lets the capturer read the flow's own window and clears that on exit. The step stops a
// playing read with reason "user" on entry and on exit, and resets saved on each new visit.
TEST(OnboardingFlow, TheTryItStepReadsOurWindowAndStopsTheSampleReadOnEntryAndExit) {
  OnboardingFixture f;
  f.flow->setStep(5);
  EXPECT_TRUE(f.host.allowSelf);
  // Set only after the step change, so the entry to step 5 found nothing to stop.
  f.host.player = true;
  f.post(notifications::orvakNotesChanged);
  EXPECT_TRUE(f.flow->saved());

  f.flow->setStep(6);
  EXPECT_FALSE(f.host.allowSelf);
  EXPECT_EQ(f.host.stops, std::vector<std::string>{"user"});

  // stopPlayer cleared player at the last exit, so it is set again to stand for a read begun
  // outside the flow.
  f.host.player = true;  // a read started elsewhere
  f.flow->setStep(5);
  EXPECT_FALSE(f.flow->saved()) << "a new visit starts afresh";
  EXPECT_EQ(f.host.stops, (std::vector<std::string>{"user", "user"}));
  f.flow->setStep(4);
  // The entry to step 5 left player false, so leaving finds nothing and records no stop.
  EXPECT_EQ(f.host.stops.size(), 2u) << "nothing to stop";
}

// Sampling runs every 0.3 s once the window has appeared and only on step 5. reading follows the
// player at each sample, while started stays set once any sample saw a read during the visit.
TEST(OnboardingFlow, TheTryItStepSamplesTheReadWhileTheWindowShows) {
  OnboardingFixture f;
  f.flow->setStep(5);
  f.host.player = true;
  // A whole second passes with player set, yet reading stays false because appeared has not been
  // called.
  f.vt.advance(1);
  EXPECT_FALSE(f.flow->reading()) << "no watch before the window shows";

  f.flow->appeared();
  // The first sample after appeared comes at 0.3 s: 0.29 s is still before it and 0.01 s more
  // reaches it.
  f.vt.advance(0.29);
  EXPECT_FALSE(f.flow->reading());
  f.host.player = true;
  f.vt.advance(0.01);
  EXPECT_TRUE(f.flow->reading());
  EXPECT_TRUE(f.flow->started());
  f.host.player = false;
  // One more interval samples player false, so reading drops while started stays set.
  f.vt.advance(0.3);
  EXPECT_FALSE(f.flow->reading());
  EXPECT_TRUE(f.flow->started()) << "kept for the visit";

  // Leaving step 5 stops the sampling, so player set afterwards goes unseen.
  f.flow->setStep(3);
  f.host.player = true;
  f.vt.advance(0.3);
  EXPECT_FALSE(f.flow->reading()) << "other steps do not watch";
}

TEST(OnboardingFlow, LibraryChangesCountOnTheTryItStepOnly) {
  OnboardingFixture f;
  // A notes-changed notice on any step other than 5 is ignored, and none of these carry over to
  // the visit below.
  for (int step : {0, 3, 4, 6}) {
    f.flow->setStep(step);
    f.post(notifications::orvakNotesChanged);
  }
  f.flow->setStep(5);
  EXPECT_FALSE(f.flow->saved());
  EXPECT_EQ(f.flow->footer().back().label, "Skip");
  // Only a save on step 5 sets saved, and the footer's last button turns from Skip into Continue.
  f.post(notifications::orvakNotesChanged);
  EXPECT_TRUE(f.flow->saved());
  EXPECT_EQ(f.flow->footer().back().label, "Continue");
}

TEST(OnboardingFlow, TheDeveloperStepTakesValidStepsOnly) {
  OnboardingFixture f;
  f.flow->setStep(2);
  // A step number past 6, a negative one, and a notice with no object are each ignored.
  for (std::optional<std::int64_t> bad :
       {std::optional<std::int64_t>(7), std::optional<std::int64_t>(-1), std::optional<std::int64_t>()}) {
    f.post(notifications::orvakDebugOnboardingStep, bad);
    EXPECT_EQ(f.flow->step(), 2);
  }
  // A valid step is applied as setStep would apply it, so entering step 4 arms the key test.
  f.post(notifications::orvakDebugOnboardingStep, 4);
  EXPECT_EQ(f.flow->step(), 4);
  EXPECT_EQ(f.host.tester_.state().kind, Kind::waiting);

  // The step on show asked for again is no change of step: the verdict stays, nothing is re-armed.
  f.host.tester_.show({Kind::ok, {}});
  // Posting the step already shown counts as no change: the ok verdict stays and arms stays at 1.
  f.post(notifications::orvakDebugOnboardingStep, 4);
  EXPECT_EQ(f.host.tester_.state().kind, Kind::ok);
  EXPECT_EQ(f.host.tester_.arms, 1);
  f.flow->setStep(5);
  f.host.player = true;
  // Reposting step 5 is no entry either, so the read is not stopped.
  f.post(notifications::orvakDebugOnboardingStep, 5);
  EXPECT_TRUE(f.host.stops.empty()) << "the sample read goes on";
}

TEST(OnboardingFlow, ClosingUndoesTheStepAndShowingAgainRestoresIt) {
  OnboardingFixture f;
  f.flow->setStep(5);
  f.flow->appeared();
  f.host.player = true;
  f.post(notifications::orvakNotesChanged);
  // Disappearing undoes step 5's effects: allowSelf off and the read stopped with "user".
  f.flow->disappeared();
  EXPECT_FALSE(f.host.allowSelf);
  EXPECT_EQ(f.host.stops, std::vector<std::string>{"user"}) << "the sample read ends with the window";
  f.vt.advance(1);

  // Appearing again keeps the step, redoes its effects, starts the visit afresh with saved false,
  // and asks the host to poll last.
  f.flow->appeared();
  EXPECT_EQ(f.flow->step(), 5);
  EXPECT_TRUE(f.host.allowSelf) << "the capturer may read the window again";
  EXPECT_FALSE(f.flow->saved());
  // "poll" is the last entry in the host's recorded calls.
  EXPECT_EQ(f.host.calls.back(), "poll");

  // On step 4 disappearing idles the armed test, and appearing arms it again.
  f.flow->setStep(4);
  f.flow->disappeared();
  EXPECT_EQ(f.host.tester_.state().kind, Kind::idle);
  f.flow->appeared();
  EXPECT_EQ(f.host.tester_.state().kind, Kind::waiting) << "a test waits again";

  // Shown on a step without effects (from the settings window, say), a test running there goes on.
  f.flow->setStep(2);
  f.flow->disappeared();
  // Step 2 has neither effect, so a test armed while the window was hidden is left waiting when
  // the window shows.
  f.host.tester_.arm();
  f.flow->appeared();
  EXPECT_EQ(f.host.tester_.state().kind, Kind::waiting);
}

TEST(OnboardingFlow, EyebrowsCountFromOneAndOnlyTheMicrophoneIsOptional) {
  OnboardingFixture f;
  for (int step = 0; step < 7; ++step) {
    f.flow->setStep(step);
    // Steps are 0-based inside the flow and shown 1-based out of 7: step 2 reads "Step 3 of 7".
    EXPECT_EQ(f.flow->eyebrow(), "Step " + std::to_string(step + 1) + " of 7");
    // Step 2, the microphone step, is the only step with an accent.
    EXPECT_EQ(f.flow->eyebrowAccent(), step == 2 ? std::optional<std::string>("Optional") : std::nullopt);
  }
}

// The hint counts from the first waitingShown call. It appears only once more than 12 s have
// passed, so with waiting from 100 it is absent at 112 and present at 112.001.
TEST(OnboardingFlow, TheHintComesOnlyAfterTwelveSecondsOfWaiting) {
  OnboardingFixture f;
  EXPECT_EQ(f.flow->hint(100), std::nullopt) << "nothing before the waiting block showed";
  // The second call at 105 is ignored, so the count still begins at 100.
  f.flow->waitingShown(100);
  f.flow->waitingShown(105);
  EXPECT_EQ(f.flow->waitingSince(), 100) << "set once";
  EXPECT_EQ(f.flow->hint(112), std::nullopt);
  EXPECT_EQ(f.flow->hint(112.0), std::nullopt) << "exactly 12 s is not yet";
  ASSERT_TRUE(f.flow->hint(112.001));
  EXPECT_EQ(f.flow->hint(112.001)->rfind("Still off? Check that at-spi2-core is installed", 0), 0u);
  // A grant withdrawn later shows the block again; its count began at the first showing.
  f.flow->waitingShown(300);
  // The call at 300 keeps 100 as the start, so 200 s have passed and the hint shows at once.
  EXPECT_TRUE(f.flow->hint(300));
}

TEST(OnboardingFlow, AccessibilityButtonSwitchesOnPollsAndOpensTheSettings) {
  OnboardingFixture f;
  // The button requests Accessibility, polls, opens the Accessibility settings, and polls again,
  // in that order.
  f.flow->turnOnAccessibility();
  EXPECT_EQ(f.host.calls, (std::vector<std::string>{"request ax", "poll", "settings accessibility", "poll"}));
  EXPECT_EQ(f.flow->accessibilityStatus(), "Waiting for Accessibility\u2026");
  // The status line follows the published grant without another call to the flow.
  f.host.grant(true, Mic::denied);
  EXPECT_EQ(f.flow->accessibilityStatus(), "Accessibility is on");
}

// micButton acts on a fresh readMic rather than the published grant. notAsked requests the
// microphone; notAsked whose fresh read is granted asks nothing. denied opens the sound settings
// and polls, or only polls where no settings program is known, and its help line then names no
// settings pane.
TEST(OnboardingFlow, MicrophoneRowAndButtonByState) {
  struct Case {
    Mic published;
    Mic fresh;
    OnboardingFlow::MicRow row;
    std::vector<std::string> calls;
    bool settingsProgram = true;  // the desktop's sound settings can be opened
  };
  const std::vector<Case> cases{
      {Mic::granted, Mic::granted, {true, "Microphone is on", std::nullopt, std::nullopt}, {}},
      {Mic::notAsked,
       Mic::notAsked,
       {false, "Microphone not allowed yet", "Allow Microphone", std::nullopt},
       {"request mic"}},
      {Mic::notAsked, Mic::granted, {false, "Microphone not allowed yet", "Allow Microphone", std::nullopt}, {}},
      {Mic::denied,
       Mic::denied,
       {false, "No microphone Orvak can use", "Open Sound Settings",
        "Connect a microphone or choose one in Settings \u2192 Sound."},
       {"settings sound", "poll"}},
      {Mic::denied,
       Mic::denied,
       {false, "No microphone Orvak can use", std::nullopt,
        "Connect a microphone, or choose one in your desktop's sound settings."},
       {"poll"},
       false},
  };
  // Each case starts a new fixture, so calls holds only what the one micButton press asked for.
  for (const auto& c : cases) {
    OnboardingFixture f;
    f.host.settingsProgram = c.settingsProgram;
    f.host.grant(false, c.published);
    // Set after the grant, so micRow shows the published state while micButton sees this fresh
    // one.
    f.host.freshMic = c.fresh;
    EXPECT_EQ(f.flow->micRow(), c.row);
    f.flow->micButton();
    EXPECT_EQ(f.host.calls, c.calls) << c.row.status;
  }
}

TEST(OnboardingFlow, TheMicrophoneProseNamesTheKeyInForce) {
  OnboardingFixture f;
  EXPECT_EQ(f.flow->micProse().rfind("Hold Right Shift while Orvak reads", 0), 0u);
  int changes = 0;
  // onChange counts the flow's change notices; the hotkey change below should trigger exactly one.
  f.flow->onChange = [&] { ++changes; };
  // The prose is rebuilt from prefs on each call, so the new key appears without touching the
  // flow.
  f.host.prefs().setHotkeyCode(platform::kLeftAlt);
  EXPECT_EQ(f.flow->micProse().rfind("Hold Left Alt while Orvak reads", 0), 0u);
  EXPECT_EQ(changes, 1) << "the page is redrawn";
}

}  // namespace

// ---- The voice, try-it and ready pages ----

namespace {

// The inworld card is ready only while the host has a key named "inworld"; without one, tapping or
// hearing that voice does nothing. hasKey is asked each time, so a key stored later counts at
// once.
TEST(OnboardingPages, VoiceCardsAreReadyWithoutAKeyOrWithAStoredOne) {
  OnboardingFixture f;
  f.host.prefs().setVendor(Vendor::onDevice);
  const std::string notSetUp = "Not set up on this computer yet. Orvak uses On-device until it is.";
  EXPECT_EQ(f.flow->voiceCards(),
            (std::vector<OnboardingFlow::VoiceCard>{
                {Vendor::inworld, false, false, "Natural", notSetUp},
                {Vendor::onDevice, true, true, "On-device", "Runs on this computer. Works offline."}}));
  // Neither call has an effect, since the card is not ready.
  f.flow->tapVoice(Vendor::inworld);
  f.flow->hearVoice(Vendor::inworld);
  EXPECT_EQ(f.host.prefs().vendor(), Vendor::onDevice) << "a voice that is not set up cannot be chosen";
  EXPECT_TRUE(f.host.triggers.empty()) << "nor heard";

  f.host.keys = {"inworld"};
  const auto cards = f.flow->voiceCards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(cards[0].ready) << "a key stored meanwhile counts at once";
  EXPECT_EQ(cards[0].description, "Our most lifelike voice. Streams over the internet.");
  // With the key stored, tapping writes the vendor to prefs and marks that card.
  f.flow->tapVoice(Vendor::inworld);
  EXPECT_EQ(f.host.prefs().vendor(), Vendor::inworld);
  EXPECT_TRUE(f.flow->voiceCards()[0].selected);
}

// The card marked is the voice that will read, not simply the one prefs name.
TEST(OnboardingPages, TheMarkedCardIsTheVoiceThatWillRead) {
  // The natural voice chosen (the default) but its key gone: the on-device voice reads, and its
  // card is the one marked, whichever card the settings name.
  struct Case {
    Vendor chosen;
    bool key;
    Vendor marked;
  };
  // cartesia has no card here, so choosing it with only the inworld key stored marks On-device.
  const std::vector<Case> cases{{Vendor::inworld, false, Vendor::onDevice},
                                {Vendor::inworld, true, Vendor::inworld},
                                {Vendor::onDevice, true, Vendor::onDevice},
                                {Vendor::cartesia, true, Vendor::onDevice}};
  for (const auto& c : cases) {
    OnboardingFixture f;
    if (c.key) f.host.keys = {"inworld"};
    // The vendor is set after the keys so that both are in place before the cards are built.
    f.host.prefs().setVendor(c.chosen);
    std::vector<Vendor> marked;
    for (const auto& card : f.flow->voiceCards()) {
      if (card.selected) marked.push_back(card.vendor);
    }
    EXPECT_EQ(marked, std::vector<Vendor>{c.marked}) << rawValue(c.chosen) << (c.key ? " with a key" : "");
  }
}

TEST(OnboardingPages, HearItAndReadItToMeStartTheirReads) {
  OnboardingFixture f;
  f.host.keys = {"inworld"};
  f.host.prefs().setVendor(Vendor::inworld);
  // hearVoice triggers a read with source "test", a fixed sentence naming the voice, and that
  // voice as vendor, whichever voice prefs name.
  f.flow->hearVoice(Vendor::onDevice);
  f.flow->hearVoice(Vendor::inworld);
  using test::Triggered;
  EXPECT_EQ(f.host.triggers,
            (std::vector<Triggered>{
                {"test", ReadOptions{},
                 "This is the On-device voice. Double-tap your key in any app, and I'll read what's in front of you.",
                 Vendor::onDevice},
                {"test", ReadOptions{},
                 "This is the Natural voice. Double-tap your key in any app, and I'll read what's in front of you.",
                 Vendor::inworld}}));
  // The key is removed so the try-it trigger below can be seen to carry no key-dependent vendor.
  f.host.keys.clear();

  f.host.triggers.clear();
  f.flow->setStep(OnboardingFlow::kTryIt);
  f.flow->appeared();
  EXPECT_EQ(f.flow->tryItButton(), "Read It to Me");
  // Read It to Me triggers source "onboarding" with no text and no vendor.
  f.flow->pressTryIt();
  EXPECT_EQ(f.host.triggers, (std::vector<Triggered>{{"onboarding", ReadOptions{}, std::nullopt, std::nullopt}}));

  f.host.player = true;
  // Once a sample sees the read, the button becomes Stop.
  f.vt.advance(OnboardingFlow::kSampleInterval);
  EXPECT_EQ(f.flow->tryItButton(), "Stop");
  // Stop ends the read with "user", but the label follows the last sample, so it reads Stop until
  // the next one.
  f.flow->pressTryIt();
  EXPECT_EQ(f.host.stops, std::vector<std::string>{"user"});
  EXPECT_EQ(f.flow->tryItButton(), "Stop") << "until the next look at the read";
  f.vt.advance(OnboardingFlow::kSampleInterval);
  EXPECT_EQ(f.flow->tryItButton(), "Read It to Me");

  // A desktop that cannot capture our window still reads the sample, as text.
  f.host.captureSelf = false;
  // With captureSelf false the sample is sent as text, so the read needs no capture of the window.
  f.host.triggers.clear();
  f.flow->pressTryIt();
  ASSERT_EQ(f.host.triggers.size(), 1u);
  EXPECT_EQ(f.host.triggers[0].source, "onboarding");
  EXPECT_EQ(f.host.triggers[0].text, OnboardingFlow::sampleText());
  EXPECT_NE(OnboardingFlow::sampleText().find("find it later in Highlights."), std::string::npos);
}

// Each Check is done, text, dimmed. The checklist has three rows with a granted microphone and two
// with a denied one; the third row's text changes once a note is saved.
TEST(OnboardingPages, ChecklistByMicrophoneAndFlags) {
  struct Case {
    Mic mic;
    bool started, saved;
    std::vector<OnboardingFlow::Check> rows;
  };
  // Right Shift is the hotkey that fresh prefs name, as these texts show.
  const std::string first = "Double-tap Right Shift, or click Read It to Me.";
  const std::string hold = "While it reads, hold Right Shift and say \u201Chighlight that.\u201D";
  const std::vector<Case> cases{
      {Mic::granted,
       false,
       false,
       {{false, first, false}, {false, hold, false}, {false, "Orvak saves the sentence for you.", false}}},
      {Mic::granted,
       true,
       false,
       {{true, first, false}, {false, hold, false}, {false, "Orvak saves the sentence for you.", false}}},
      {Mic::granted,
       true,
       true,
       {{true, first, false}, {true, hold, false}, {true, "Saved to Highlights. That's the whole idea.", false}}},
      {Mic::denied,
       true,
       true,
       {{true, first, false},
        {false, "Voice commands need the microphone. You can allow it later in Settings.", true}}},
  };
  for (const auto& c : cases) {
    OnboardingFixture f;
    f.host.grant(true, c.mic);
    f.flow->setStep(OnboardingFlow::kTryIt);
    f.flow->appeared();
    if (c.started) {
      f.host.player = true;
      f.vt.advance(OnboardingFlow::kSampleInterval);
    }
    // Saving also marks the hold row done, since that row is how the highlight is made.
    if (c.saved) f.post(notifications::orvakNotesChanged);
    EXPECT_EQ(f.flow->checklist(), c.rows);
  }
}

TEST(OnboardingPages, TextsNamingTheKeyFollowTheSetting) {
  OnboardingFixture f;
  // Both the ready prose and the checklist read the key's name from prefs when called.
  f.host.prefs().setHotkeyCode(platform::kRightAlt);
  EXPECT_EQ(f.flow->readyProse(),
            "Click into any article, email or PDF and double-tap Right Alt. Orvak lives in the system tray.");
  EXPECT_EQ(f.flow->checklist().front().text, "Double-tap Right Alt, or click Read It to Me.");
}

TEST(OnboardingPages, WithoutAWatchedKeyNoTextAsksForATapOrAHold) {
  OnboardingFixture f;
  // With no key watched, no text may ask for a double-tap or a hold, and the step cannot need a
  // read to be left.
  f.host.reach = platform::KeyReach::nowhere;
  f.host.grant(true, Mic::granted);
  f.flow->setStep(OnboardingFlow::kTryIt);
  f.flow->appeared();
  const auto rows = f.flow->checklist();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (OnboardingFlow::Check{false, "Click Read It to Me.", false}));
  EXPECT_TRUE(rows[1].dimmed);
  EXPECT_NE(rows[1].text.find("can't watch keys"), std::string::npos) << rows[1].text;
  // rfind from 0 checks only the opening of each text.
  for (const std::string& text : {rows[0].text, rows[1].text, f.flow->readyProse()}) {
    EXPECT_EQ(text.rfind("Double-tap ", 0), std::string::npos) << text;
    EXPECT_EQ(text.find("hold Right Shift and say"), std::string::npos) << text;
  }
  EXPECT_NE(f.flow->readyProse().find("This session can't watch keys"), std::string::npos) << f.flow->readyProse();
  // started never becomes true without a read, so the footer offers Skip.
  EXPECT_EQ(f.flow->footer().back().label, "Skip") << "the step can be left without a read";
}

TEST(OnboardingPages, OnWaylandTheKeyIsOfferedAndTheShortcutNamedForWindowsThatDontPassItOn) {
  OnboardingFixture f;
  // KeyReach::everywhere, the fake's default, gives no reach line.
  EXPECT_FALSE(f.flow->keyReachLine()) << "X11 hears every window";
  f.host.reach = platform::KeyReach::someWindows;
  // With someWindows the key can still be heard in the flow's own window, so step 4 arms the test.
  f.flow->setStep(OnboardingFlow::kHotkey);
  EXPECT_TRUE(f.host.tester().armed()) << "the key's test is heard in Orvak's own window";
  EXPECT_EQ(f.flow->checklist().front().text, "Double-tap Right Shift, or click Read It to Me.");
  EXPECT_NE(f.flow->readyProse().find("runs \u201Corvak --read\u201D"), std::string::npos) << f.flow->readyProse();
  ASSERT_TRUE(f.flow->keyReachLine());
  EXPECT_NE(f.flow->keyReachLine()->find("GTK 3, Firefox or Qt"), std::string::npos);
  // The line is built on each call, so a later change of reach shows without another step change.
  f.host.reach = platform::KeyReach::nowhere;
  EXPECT_NE(f.flow->keyReachLine()->find("can't watch the key"), std::string::npos);
}

TEST(OnboardingPages, TheLastPageSaysHowToSwitchTheShellExtensionOnOnlyWhereItIsWanted) {
  OnboardingFixture f;
  f.host.reach = platform::KeyReach::someWindows;
  EXPECT_EQ(f.flow->readyProse().find("extension"), std::string::npos) << f.flow->readyProse();
  // The extension's enable command is added only when wantsShellExtension is true, and the rest of
  // the prose stays.
  f.host.shellExtension = true;
  const std::string prose = f.flow->readyProse();
  EXPECT_NE(prose.find("\u201Cgnome-extensions enable window-places@orvak.app\u201D"), std::string::npos) << prose;
  EXPECT_NE(prose.find("Orvak lives in the system tray."), std::string::npos) << "the rest of the page stays";
}

TEST(OnboardingPages, TheLastPagePointsAtTheTrayOnlyWhenThereIsOne) {
  OnboardingFixture f;
  // Without a tray, the prose explains how to reopen the app in place of the tray sentence.
  f.host.tray = false;
  const std::string prose = f.flow->readyProse();
  EXPECT_EQ(prose.find("system tray."), std::string::npos) << prose;
  EXPECT_EQ(prose.rfind("Click into any article, email or PDF and double-tap Right Shift. ", 0), 0u) << prose;
  EXPECT_NE(prose.find("Orvak's window, open Orvak again from your applications"), std::string::npos) << prose;
  f.host.tray = true;
  EXPECT_NE(f.flow->readyProse().find("Orvak lives in the system tray."), std::string::npos) << "asked each time";
}

}  // namespace

namespace {

TEST(OnboardingFlow, TheTryItStepSaysWhereItStandsAndAReadHeardIsTheWayOn) {
  OnboardingFixture f;
  f.host.grant(true, Mic::granted);
  f.flow->setStep(OnboardingFlow::kTryIt);
  f.flow->appeared();
  // These are the two last buttons step 5 can show before and after a read is heard or a note
  // saved.
  const Button skip{"Skip", false, false, true, Action::forward};
  const Button next{"Continue", true, true, true, Action::forward};
  EXPECT_EQ(f.flow->tryItState(), "") << "nothing to tell before a read";
  EXPECT_EQ(f.flow->footer().back(), skip);

  // One sample seeing the read is enough to make Continue the way on.
  f.host.player = true;
  f.vt.advance(OnboardingFlow::kSampleInterval);
  EXPECT_EQ(f.flow->tryItState(), "Reading the sample page.");
  EXPECT_EQ(f.flow->footer().back(), next) << "a read heard is the step done; Return goes on";

  // Once the read ends, the state line says it was read, and Continue stays because started is
  // kept for the visit.
  f.host.player = false;
  f.vt.advance(OnboardingFlow::kSampleInterval);
  EXPECT_EQ(f.flow->tryItState(), "The sample page was read. Continue, or read it again.");
  // Return presses Continue and moves to kReady, where tryItState is empty.
  f.flow->pressReturn();
  EXPECT_EQ(f.flow->step(), OnboardingFlow::kReady);
  EXPECT_EQ(f.flow->tryItState(), "") << "other steps tell nothing";

  // Back on the step, the visit starts over; a highlight saved is the last news.
  f.flow->setStep(OnboardingFlow::kTryIt);
  // A new visit resets started and saved, so Skip comes back.
  EXPECT_EQ(f.flow->tryItState(), "");
  EXPECT_EQ(f.flow->footer().back(), skip);
  // A saved highlight replaces the read message as the state line, and Continue returns.
  f.post(notifications::orvakNotesChanged);
  EXPECT_EQ(f.flow->tryItState(), "Saved to Highlights. That's the whole idea.");
  EXPECT_EQ(f.flow->footer().back(), next);
}

}  // namespace
