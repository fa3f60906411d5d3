/*
 * Runs the first-run window's seven steps without any widgets. `make` wires the flow to the host's
 * notifications, permission changes and settings, and each callback holds the flow only weakly.
 * `setStep` is the one place the step moves: it applies the new step's effects (the hotkey test on
 * "Your key", reading our own window on "Try it"), then calls `onChange` so the window redraws.
 * `appeared` and `disappeared` bracket the window's life, starting and stopping the 0.3 s sampler
 * that watches a read. The page methods work out their labels, rows and prose afresh from the host
 * on each call.
 */
#include "app/onboarding/onboarding_flow.h"

#include <algorithm>

#include "app/hotkey/hotkey_picker_model.h"
#include "app/hotkey/modifier_tap.h"
#include "app/library/notifications.h"
#include "core/base/log.h"

namespace orvak {

// The constructor takes a private `Token`, so only `make` can build a flow; the flow must be owned
// by a `shared_ptr` for `weak_from_this` to work. Every observer captures a weak pointer, so host
// callbacks never keep a destroyed flow alive and do nothing once it is gone.
std::shared_ptr<OnboardingFlow> OnboardingFlow::make(OnboardingHost& host) {
  auto flow = std::make_shared<OnboardingFlow>(Token{}, host);
  std::weak_ptr<OnboardingFlow> weak = flow;
  // A change to the notes counts as the highlight saved, but only while on the try-it step; on any
  // other step it is ignored.
  flow->notesObservation_ =
      host.notifications().observe(std::string(notifications::orvakNotesChanged), [weak](const auto&) {
        auto self = weak.lock();
        if (!self || self->step_ != kTryIt) return;
        self->saved_ = true;
        self->changed();
      });
  // The developer channel carries the step index as the notification's object. A missing or
  // out-of-range index is dropped: with seven steps, 7 is ignored and 6 moves to Ready.
  flow->stepObservation_ = host.notifications().observe(std::string(notifications::orvakDebugOnboardingStep),
                                                        [weak](const platform::Notification& n) {
                                                          auto self = weak.lock();
                                                          if (!self || !n.object) return;
                                                          if (*n.object < 0 || *n.object >= std::int64_t(kSteps.size()))
                                                            return;
                                                          self->setStep(int(*n.object));
                                                        });
  // Only a change to granted counts, found by comparing with the last grants seen. Example:
  // accessibility goes from off to on while on step 1, so 0.9 s later the flow moves to step 2,
  // provided it is still on step 1.
  flow->permissionsObserver_ = host.observePermissions([weak] {
    auto self = weak.lock();
    if (!self) return;
    const bool ax = self->host_.accessibility();
    const auto mic = self->host_.mic();
    const bool axTurnedOn = ax && !self->lastAccessibility_;
    const bool micTurnedOn = mic == OnboardingHost::Mic::granted && self->lastMic_ != mic;
    self->lastAccessibility_ = ax;
    self->lastMic_ = mic;
    if (axTurnedOn && self->step_ == kAccessibility) self->advance(kAdvanceDelay);
    if (micTurnedOn && self->step_ == kMicrophone) self->advance(kAdvanceDelay);
    self->changed();
  });
  // Only settings that change what the pages show trigger a redraw: the key's name, the selected
  // voice card and launch at login.
  flow->prefsObserver_ = host.prefs().addObserver([weak](Prefs::Setting s) {
    auto self = weak.lock();
    if (self &&
        (s == Prefs::Setting::hotkeyCode || s == Prefs::Setting::vendor || s == Prefs::Setting::launchAtLogin)) {
      self->changed();
    }
  });
  return flow;
}

// Seeding the last-seen grants from the current state means a grant already present when the flow
// is made never causes an automatic advance.
OnboardingFlow::OnboardingFlow(Token, OnboardingHost& host)
    : host_(host), lastAccessibility_(host.accessibility()), lastMic_(host.mic()) {}

// Cancels pending automatic advances and removes the two observers that `make` registered by
// token.
OnboardingFlow::~OnboardingFlow() {
  for (const auto& work : advances_) work.cancel();
  host_.unobservePermissions(permissionsObserver_);
  host_.prefs().removeObserver(prefsObserver_);
}

void OnboardingFlow::changed() {
  if (onChange) onChange();
}

// ---- The window ----

void OnboardingFlow::appeared() {
  // Closing undid the step's effects; showing the window again at the same step brings them back.
  // Only those two steps have any: on the others a test the settings window runs is left alone.
  if (step_ == kHotkey || step_ == kTryIt) enterEffects(step_);
  // Starts the host's poll of the grants, so a grant given while the window was hidden is noticed.
  host_.startPolling();
  // Replacing the optional timer restarts the 0.3 s watch; its presence is what `isShown` reports.
  sampler_.emplace(dispatch::main(), kSampleInterval, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->sample();
  });
  changed();
}

// Dropping the sampler stops `sample` and makes `isShown` false.
void OnboardingFlow::disappeared() {
  sampler_.reset();
  // Undoes both effects whatever the step, mirroring what `enterEffects` switched on.
  host_.setAllowSelf(false);
  host_.tester().disarm();
  // The sample read belongs to the window; it does not outlive it.
  if (step_ == kTryIt && host_.hasPlayer()) host_.stopPlayer("user");
}

// `started_` is sticky: once a read is seen, it stays true until entering the try-it step clears
// it. `changed` runs only when a flag moves, so a quiet tick redraws nothing.
void OnboardingFlow::sample() {
  if (step_ != kTryIt) return;
  const bool reading = host_.hasPlayer();
  const bool started = started_ || reading;
  if (reading == reading_ && started == started_) return;
  reading_ = reading;
  started_ = started;
  changed();
}

// ---- Steps ----

void OnboardingFlow::setStep(int step) {
  // Asked for the step on show (the developer channel), nothing changes: a test's verdict or the
  // try-it step's read stays.
  if (step == step_) return;
  // Callers keep the step in range: Back appears only from step 1, the last step offers finish
  // rather than forward, and the developer channel checks its bounds.
  const int old = step_;
  step_ = step;
  enter(old, step);
  changed();
}

void OnboardingFlow::enter(int oldStep, int newStep) {
  enterEffects(newStep);
  // Leaving the try-it step stops its sample read; moving between other steps leaves any read
  // alone.
  if (oldStep == kTryIt && newStep != kTryIt && host_.hasPlayer()) host_.stopPlayer("user");
}

// Entering "Your key" arms the test and forbids self-capture. Every other step disarms the test
// and allows self-capture only on try-it, where the flags reset and any read stops so the
// checklist starts empty.
void OnboardingFlow::enterEffects(int newStep) {
  if (newStep == kHotkey) {
    // Where the key cannot be watched the test would wait for a tap that never comes.
    if (host_.canWatchKey()) {
      host_.tester().arm();
    } else {
      host_.tester().disarm();
    }
    host_.setAllowSelf(false);
    return;
  }
  host_.tester().disarm();
  host_.setAllowSelf(newStep == kTryIt);
  if (newStep == kTryIt) {
    started_ = false;
    saved_ = false;
    reading_ = false;
    if (host_.hasPlayer()) host_.stopPlayer("user");
  }
}

void OnboardingFlow::advance(double after) {
  // The delayed move records the step it was asked from and fires only if the flow is still there.
  // A user who moves on during the 0.9 s is therefore not pushed a further step.
  const int from = step_;
  // Finished work items are pruned before a new one is added, so the list does not grow with each
  // grant.
  std::erase_if(advances_, [](const dispatch::WorkItem& w) { return w.isDone(); });
  advances_.push_back(dispatch::main().asyncAfter(after, [weak = weak_from_this(), from] {
    auto self = weak.lock();
    if (self && self->step_ == from) self->setStep(from + 1);
  }));
}

// ---- Footer ----

std::vector<OnboardingFlow::Button> OnboardingFlow::footer() const {
  std::vector<Button> buttons;
  // Back appears from step 1 on and never answers Return; the default case below covers Ready.
  if (step_ >= 1) buttons.push_back({"Back", false, false, true, Action::back});
  switch (step_) {
    case 0:
      buttons.push_back({"Get Started", true, true, true, Action::forward});
      break;
    case kAccessibility:
      // Continue stays disabled until accessibility is granted, so neither a click nor Return
      // moves on before that.
      buttons.push_back({"Continue", true, true, host_.accessibility(), Action::forward});
      break;
    case kMicrophone:
      if (host_.mic() == OnboardingHost::Mic::granted) {
        buttons.push_back({"Continue", true, true, true, Action::forward});
      } else {
        // Without the microphone, the forward button is a secondary Skip that Return does not
        // press.
        buttons.push_back({"Skip for Now", false, false, true, Action::forward});
      }
      break;
    case kVoice:
    case kHotkey:
      buttons.push_back({"Continue", true, true, true, Action::forward});
      break;
    case kTryIt:
      // A read heard is the step done: staying for a highlight is the user's choice, not a skip.
      if (saved_ || started_) {
        buttons.push_back({"Continue", true, true, true, Action::forward});
      } else {
        buttons.push_back({"Skip", false, false, true, Action::forward});
      }
      break;
    default:
      buttons.push_back({"Start Using Orvak", true, true, true, Action::finish});
      break;
  }
  return buttons;
}

void OnboardingFlow::press(const Button& button) {
  // Disabled buttons are ignored here, so a stale button handed in cannot move the flow.
  if (!button.enabled) return;
  switch (button.action) {
    case Action::back:
      setStep(step_ - 1);
      break;
    case Action::forward:
      setStep(step_ + 1);
      break;
    case Action::finish:
      host_.finish();
      break;
  }
}

void OnboardingFlow::pressReturn() {
  // Presses the first enabled button marked for Return. On a Skip-only footer, such as try-it
  // before any read, Return does nothing.
  for (const auto& b : footer()) {
    if (b.returnKey && b.enabled) {
      press(b);
      return;
    }
  }
}

// ---- Page kit ----

std::string OnboardingFlow::eyebrow() const {
  // `step_` counts from zero: step 0 shows "Step 1 of 7".
  return "Step " + std::to_string(step_ + 1) + " of " + std::to_string(kSteps.size());
}

std::optional<std::string> OnboardingFlow::eyebrowAccent() const {
  if (step_ == kMicrophone) return "Optional";
  return std::nullopt;
}

std::string OnboardingFlow::keyName() const { return ModifierTap::Choice::with(host_.prefs().hotkeyCode()).name; }

// ---- Accessibility page ----

double OnboardingFlow::now() { return dispatch::monotonicSeconds(); }

std::string OnboardingFlow::accessibilityStatus() const {
  return host_.accessibility() ? "Accessibility is on" : "Waiting for Accessibility\u2026";
}

void OnboardingFlow::waitingShown(double now) {
  // Only the first call counts, so the 12 s wait runs from the block's first showing and not from
  // later redraws.
  if (!waitingSince_) waitingSince_ = now;
}

std::optional<std::string> OnboardingFlow::hint(double now) const {
  // The limit is strict: at exactly 12.0 s there is no hint; at 12.1 s there is one.
  if (!waitingSince_ || now - *waitingSince_ <= kHintAfter) return std::nullopt;
  return "Still off? Check that at-spi2-core is installed, then log out and back in. Programs already open may need "
         "a restart.";
}

void OnboardingFlow::turnOnAccessibility() {
  // Polling starts around opening the settings so a grant made there is published, and the
  // permission observer then advances the step.
  host_.requestAccessibility();
  host_.startPolling();
  host_.openSettings(OnboardingHost::SettingsPane::accessibility);
  host_.startPolling();
}

// ---- Microphone page ----

OnboardingFlow::MicRow OnboardingFlow::micRow() const {
  // Granted shows no button, not-asked offers the system prompt, and denied falls through to the
  // sound-settings row.
  switch (host_.mic()) {
    case OnboardingHost::Mic::granted:
      return {true, "Microphone is on", std::nullopt, std::nullopt};
    case OnboardingHost::Mic::notAsked:
      return {false, "Microphone not allowed yet", "Allow Microphone", std::nullopt};
    case OnboardingHost::Mic::denied:
      break;
  }
  // The button only where the desktop's own sound settings can be opened.
  if (!host_.canOpenSettings(OnboardingHost::SettingsPane::sound)) {
    return {false, "No microphone Orvak can use", std::nullopt,
            "Connect a microphone, or choose one in your desktop's sound settings."};
  }
  return {false, "No microphone Orvak can use", "Open Sound Settings",
          "Connect a microphone or choose one in Settings \u2192 Sound."};
}

std::string OnboardingFlow::micProse() const {
  return "Hold " + keyName() +
         " while Orvak reads and say \u201Chighlight that\u201D, \u201Csave a note: \u2026\u201D, \u201Cskip "
         "ahead\u201D, \u201Cgo back\u201D or \u201Cstop\u201D. Speech is turned into text on this computer, and the "
         "mic is only used while Orvak is reading or while you hold the key.";
}

void OnboardingFlow::micButton() {
  // Reads the microphone state afresh, since the published state may lag behind what the button
  // acts on.
  switch (host_.readMic()) {
    case OnboardingHost::Mic::granted:
      return;  // the published state lags; the next poll catches up
    case OnboardingHost::Mic::notAsked:
      host_.requestMic();
      return;
    case OnboardingHost::Mic::denied:
      if (host_.canOpenSettings(OnboardingHost::SettingsPane::sound)) {
        host_.openSettings(OnboardingHost::SettingsPane::sound);
      }
      // After a denial the poll runs, so a microphone chosen in the settings is picked up.
      host_.startPolling();
      return;
  }
}

// ---- Voice page ----

std::vector<OnboardingFlow::VoiceCard> OnboardingFlow::voiceCards() const {
  std::vector<VoiceCard> cards;
  for (Vendor v : offeredVendors(false)) {
    const auto key = orvak::keyName(v);
    // A voice with no key name needs nothing stored and is always ready; the others are ready only
    // once their key is stored.
    const bool ready = !key || host_.hasKey(*key);
    cards.push_back(
        {v, ready, false, std::string(displayName(v)),
         ready ? std::string(blurb(v)) : "Not set up on this computer yet. Orvak uses On-device until it is."});
  }
  // The card marked is the voice that will read: a chosen voice that is not set up yet reads
  // with the on-device one, so that card is the one marked meanwhile.
  const Vendor chosen = host_.prefs().vendor();
  // Example: the settings choose a cloud voice whose key is missing, so the on-device card is the
  // one marked.
  const bool chosenReady =
      std::any_of(cards.begin(), cards.end(), [chosen](const VoiceCard& c) { return c.vendor == chosen && c.ready; });
  const Vendor reads = chosenReady ? chosen : Vendor::onDevice;
  for (auto& card : cards) card.selected = card.vendor == reads;
  return cards;
}

void OnboardingFlow::tapVoice(Vendor vendor) {
  // Readiness comes from `voiceCards`, so a tap on a card that is not set up changes nothing.
  for (const auto& card : voiceCards()) {
    if (card.vendor == vendor && card.ready) host_.prefs().setVendor(vendor);
  }
}

std::string OnboardingFlow::voiceSentence(Vendor vendor) {
  return "This is the " + std::string(displayName(vendor)) +
         " voice. Double-tap your key in any app, and I'll read what's in front of you.";
}

void OnboardingFlow::hearVoice(Vendor vendor) {
  for (const auto& card : voiceCards()) {
    // Reads the naming sentence as given text with that card's vendor, tagged as a "test" read.
    if (card.vendor == vendor && card.ready) host_.trigger("test", ReadOptions{}, voiceSentence(vendor), vendor);
  }
}

// ---- Try-it page ----

const std::string& OnboardingFlow::sampleText() {
  // Built once on first use; the returned reference stays valid for the program's life.
  static const std::string text =
      "Orvak reads what is in front of you, out loud. While it reads, the sentence you are hearing is marked on the "
      "page, so your eyes can follow along or wander off. When a line matters, hold the key and say \u201Chighlight "
      "that.\u201D Orvak keeps the sentence, the page and the time, and you will find it later in Highlights.";
  return text;
}

std::optional<std::string> OnboardingFlow::keyReachLine() const {
  switch (host_.keyReach()) {
    case platform::KeyReach::everywhere: return std::nullopt;
    case platform::KeyReach::someWindows: return HotkeyPickerModel::kSomeWindowsNote;
    case platform::KeyReach::nowhere:
      return "On this session Orvak can't watch the key (it needs an X11 session); read from the tray menu instead.";
  }
  // Reached only for a reach value outside the three named ones.
  return std::nullopt;
}

std::vector<OnboardingFlow::Check> OnboardingFlow::checklist() const {
  const std::string key = keyName();
  if (!host_.canWatchKey()) {
    // The button still reads; the key, tapped or held, is not seen in this session.
    return {{started_, "Click Read It to Me.", false},
            {false, "Double-tapping and holding " + key + " need an X11 session; this one can't watch keys.", true}};
  }
  std::vector<Check> rows{{started_, "Double-tap " + key + ", or click Read It to Me.", false}};
  // With the microphone granted, both voice rows tick off together when `saved_` is set; without
  // it, one dimmed row stands in for them.
  if (host_.mic() == OnboardingHost::Mic::granted) {
    rows.push_back({saved_, "While it reads, hold " + key + " and say \u201Chighlight that.\u201D", false});
    rows.push_back(
        {saved_, saved_ ? "Saved to Highlights. That's the whole idea." : "Orvak saves the sentence for you.", false});
  } else {
    rows.push_back({false, "Voice commands need the microphone. You can allow it later in Settings.", true});
  }
  return rows;
}

std::string OnboardingFlow::tryItState() const {
  // Saved takes precedence over reading, and reading over started, so a highlight saved mid-read
  // already says saved.
  if (step_ != kTryIt) return {};
  if (saved_) return "Saved to Highlights. That's the whole idea.";
  if (reading_) return "Reading the sample page.";
  if (started_) return "The sample page was read. Continue, or read it again.";
  return {};
}

void OnboardingFlow::pressTryIt() {
  // While a read runs the button reads Stop, and pressing it only stops that read.
  if (reading_) {
    if (host_.hasPlayer()) host_.stopPlayer("user");
    return;
  }
  if (!host_.canCaptureSelf()) {
    // The read still happens: the same sentences, handed over as text instead of captured.
    Log::write("onboarding: this desktop cannot capture Orvak's own window; reading the sample as text");
    host_.trigger("onboarding", ReadOptions{}, sampleText(), std::nullopt);
    return;
  }
  // Reads the front window, which is this one; `enterEffects` allowed self-capture on entering
  // this step.
  host_.trigger("onboarding", ReadOptions{}, std::nullopt, std::nullopt);
}

// ---- Ready page ----

std::string OnboardingFlow::readyProse() const {
  const std::string key = keyName();
  // Nothing on the panel to point at: the window is found the way Orvak was started.
  const std::string noTray = "There is no system tray here: to see Orvak's window, open Orvak again from your "
                             "applications.";
  // Without key watching the prose points to the tray menu when there is one, and otherwise to
  // reopening the application.
  if (!host_.canWatchKey()) {
    const std::string x11 = "in an X11 session, double-tap " + key + " in any article, email or PDF.";
    if (host_.hasTray()) return "This session can't watch keys, so read from Orvak's menu in the system tray; " + x11;
    return "This session can't watch keys: " + x11 + " " + noTray;
  }
  std::string read = "Click into any article, email or PDF and double-tap " + key + ". ";
  // The shortcut line appears only where the key reaches some windows and not others.
  if (host_.keyReach() == platform::KeyReach::someWindows) {
    // A Wayland session: where the key goes unheard, the desktop's own shortcut reads instead.
    read += "Where a window doesn't pass the key on, a keyboard shortcut that runs \u201Corvak --read\u201D reads it. ";
  }
  if (host_.wantsShellExtension()) {
    read += "For the highlight over this desktop's windows, switch on the \u201COrvak Window Places\u201D extension "
            "(\u201Cgnome-extensions enable window-places@orvak.app\u201D) and log in again. ";
  }
  // Closes with where Orvak lives: the tray if there is one, otherwise the no-tray sentence.
  return read + (host_.hasTray() ? "Orvak lives in the system tray." : noTray);
}

}  // namespace orvak
