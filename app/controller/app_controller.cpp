/*
 * Builds and wires the running application around one shared `AppController`. `make` constructs it
 * and then `makeRead` builds the notices, the read session and the voice wiring, whose hooks hold
 * weak pointers so they do nothing once the controller is gone. `launch` runs once, in named steps
 * reported through `onLaunchStep`: account, timers, windows and menu, engines, audio, hotkey,
 * voice and the handlers for permission and setting changes. Every read, whether from the double
 * tap, the menu, a voice request, the debug bus or a command-line argument, enters through
 * `trigger`, which checks permissions and a busy capture before handing it to the read session.
 */
#include "app/controller/app_controller.h"

#include <unistd.h>

#include "app/account/account.h"
#include "app/audio/earcon.h"
#include "app/controller/controller_host.h"
#include "app/controller/controller_onboarding_host.h"
#include "app/system/install_place.h"
#include "core/base/atomic_file.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/library/jsonl_research_store.h"
#include "core/library/spilling_research_store.h"
#include "core/page/privacy.h"
#include "platform/audio_device.h"
#include "platform/bundle.h"
#include "speech/engine_factory.h"
#include "speech/secrets.h"

namespace orvak {

namespace {

// Names a microphone state for the launch and permissions log lines; "?" is returned only for a
// value outside the three listed.
const char* micName(Permissions::Mic m) {
  switch (m) {
    case Permissions::Mic::granted:
      return "granted";
    case Permissions::Mic::notAsked:
      return "notAsked";
    case Permissions::Mic::denied:
      return "denied";
  }
  return "?";
}

// `trigger` refreshes a signed-in account when its last refresh is older than this, in seconds:
// one hour.
constexpr double kAccountStaleSeconds = 3600;
// What the first tap walked is kept this much past the longest gap of a double tap: the second
// press may be handled a moment after it happened.
constexpr double kFirstTapLapseMargin = 0.1;

}  // namespace

// `makeRead` needs `weak_from_this`, which works only once a `shared_ptr` owns the object, so it
// cannot run inside the constructor and must follow `make_shared` here.
std::shared_ptr<AppController> AppController::make(AppServices services) {
  auto app = std::make_shared<AppController>(Token{}, std::move(services));
  app->makeRead();
  return app;
}

void AppController::makeRead() {
  std::weak_ptr<AppController> weak = weak_from_this();
  notices_ = std::make_shared<Notices>(Notices::Parts{
      pill_,
      storeLater(), services_.notifications, services_.graph, services_.playSound});
  notices_->onHighlighted = weakly([](AppController& c) { c.read_->showSavedHighlights(); });
  notices_->onFailed = weakly([](AppController& c) { c.refreshMenu(); });

  ReadSession::Parts parts;
  parts.prefs = services_.prefs;
  parts.engines = engines_;
  parts.graph = services_.graph;
  parts.pill = pill_;
  parts.notices = notices_;
  parts.capturer = capturer_;
  parts.captureForRead = services_.captureForRead;
  parts.clicks = clicks_;
  parts.notes = notes_;
  parts.account = services_.account;
  parts.secrets = services_.secrets;
  parts.notifications = services_.notifications;
  parts.workspace = services_.workspace;
  parts.events = services_.events;
  parts.makeOverlay = services_.makeOverlay;
  ReadSession::Hooks hooks;
  hooks.changed = weakly([](AppController& c) {
    c.refreshMenu();
    c.readObservers_.notify();
  });
  // `interruptions_` is made lazily by `launch`, so a read that begins before then only has its
  // player followed by the voice.
  hooks.began = [weak](const std::shared_ptr<Player>& player) {
    if (auto self = weak.lock()) {
      self->voice_->follow(player);
      if (self->interruptions_) self->interruptions_->readBegan();
    }
  };
  hooks.result = [weak](const ReadTiming& timing) {
    auto self = weak.lock();
    if (self && self->debug_) self->debug_->firstAudio(timing);
  };
  hooks.needsAccess = weakly([](AppController& c) {
    if (c.windows_) c.windows_->showOnboarding();
  });
  // Reads asked for by the session itself go through the same `trigger` path, so they get the same
  // permission and busy-capture checks.
  hooks.trigger = [weak](const std::string& source, const ReadOptions& opts) {
    if (auto self = weak.lock()) self->trigger(source, -1, opts);
  };
  read_ = ReadSession::make(std::move(parts), std::move(hooks));

  VoiceWiring::Hooks voiceHooks;
  voiceHooks.windows = windowsLater();
  voiceHooks.readAsked = [weak](const ReadOptions& opts, std::optional<Capture> captured) {
    if (auto self = weak.lock()) self->trigger("ask", -1, opts, std::nullopt, std::nullopt, std::move(captured));
  };
  voiceHooks.writeDoc = [weak](const std::string& topic, const std::optional<Player::Moment>& at) {
    if (auto self = weak.lock()) self->writeDoc(topic, at);
  };
  voiceHooks.changed = weakly([](AppController& c) { c.refreshMenu(); });
  voice_ = VoiceWiring::make({services_.prefs, perms_, read_, notices_, capturer_, engines_, services_.workspace},
                             std::move(voiceHooks));
}

// Resolves the store when called, not when made: it gives `nullptr` once the controller is gone,
// and otherwise whichever store `store()` settles on.
std::function<ResearchStore*()> AppController::storeLater() {
  return [weak = weak_from_this()]() -> ResearchStore* {
    auto self = weak.lock();
    return self ? &self->store() : nullptr;
  };
}

// `windows_` is only made in `launch`, after `makeRead` has handed this getter to the voice
// wiring, so the pointer is read at call time; it is `nullptr` before the windows exist or when no
// `makeWindows` service was given.
std::function<Windows*()> AppController::windowsLater() {
  return [weak = weak_from_this()]() -> Windows* {
    auto self = weak.lock();
    return self ? self->windows_.get() : nullptr;
  };
}

// Each call builds a fresh set; `makeWindowsAndMenu` takes three of them, one each for the window
// host, the onboarding factory and the menu host.
HostParts AppController::hostParts() {
  HostParts parts;
  parts.prefs = services_.prefs;
  parts.perms = perms_;
  parts.tester = tester_;
  parts.notes = notes_;
  parts.notifications = services_.notifications;
  parts.workspace = services_.workspace;
  parts.ax = services_.ax;
  parts.account = services_.account;
  parts.synth = services_.synth;
  parts.secrets = services_.secrets;
  parts.engines = engines_;
  parts.voices = services_.voices;
  parts.read = read_;
  parts.capturer = capturer_;
  parts.notices = notices_;
  parts.voice = voice_;
  parts.trigger = [weak = weak_from_this()](const std::string& source, double eventLagMs, const ReadOptions& opts,
                                            std::optional<std::string> text, std::optional<Vendor> vendor) {
    if (auto self = weak.lock()) self->trigger(source, eventLagMs, opts, std::move(text), vendor);
  };
  parts.refreshMenu = weakly([](AppController& c) { c.refreshMenu(); });
  parts.observeRead = [weak = weak_from_this()](std::function<void()> observer) {
    auto self = weak.lock();
    return self ? self->observeRead(std::move(observer)) : Observers<>::Subscription{};
  };
  parts.windows = windowsLater();
  return parts;
}

void AppController::refreshMenu() {
  if (menu_) menu_->refresh();
}

// Missing services are filled with defaults before anything uses them. Secrets come before the
// engine factory that takes them, and the audio graph, on a null device, comes before the voice
// catalog that is built on it. If the notes store throws, `library_` stays null and `store()`
// falls back to the JSONL file.
AppController::AppController(Token, AppServices services)
    : services_(std::move(services)) {
  if (!services_.secrets) services_.secrets = std::make_shared<Secrets>(nullptr);
  engines_ =
      std::make_shared<EngineFactory>(EngineFactory::Parts{services_.synth, services_.secrets}, services_.makeEngine);
  if (!services_.graph) services_.graph = AudioGraph::make(platform::makeNullAudioDevice());
  if (!services_.voices) services_.voices = VoiceCatalog::make(VoiceCatalog::defaultCacheFile(), *services_.graph);
  perms_ = Permissions::make(services_.ax, services_.microphone);
  tester_ = HotkeyTester::make(services_.workspace);
  try {
    notes_ = std::make_shared<NotesStore>(NotesStore::defaultURL(), OrvakPaths::research());
    library_ = std::make_unique<SpillingResearchStore>(notes_, OrvakPaths::research());
  } catch (const std::exception& e) {
    Log::write(std::string("notes store unavailable, using research.jsonl: ") + e.what());
  }
  capturer_ = Capturer::make(services_.ax, services_.workspace, services_.events);
  capturer_->keepWalk = true;
  pill_ = Pill::make(services_.pillPanel, services_.screens);
  clicks_ = ClickTracker::make(services_.ax, services_.events, services_.workspace);
}

// The JSONL store is made at most once, on first need, and only when the notes-backed library
// could not be built.
ResearchStore& AppController::store() {
  if (library_) return *library_;
  if (!jsonlStore_) jsonlStore_ = std::make_unique<JSONLResearchStore>(OrvakPaths::research());
  return *jsonlStore_;
}

// Names each launch step to the host as it starts, so a launch that stalls or crashes can be
// traced to the step it was in.
void AppController::step(const char* name) {
  if (services_.onLaunchStep) services_.onLaunchStep(name);
}

// `launched_` makes a second call do nothing. The developer flag decides both whether logs keep
// page text and, together with the preference, whether capture dumps are saved.
void AppController::launch() {
  if (launched_) return;
  launched_ = true;
  const bool developer = prefs().d->flag(Prefs::kDeveloperFlag);

  step("launch line");
  Log::write("launch: Orvak " + platform::bundle::shortVersion() + " pid " + std::to_string(::getpid()) +
             " ax=" + (perms_->accessibility() ? "true" : "false") + " mic=" + micName(perms_->mic()));

  step("sound and privacy");
  Earcon::enabled = prefs().sound();
  Privacy::setKeepTextInLogs(developer);

  step("account");
  startAccount();

  step("interruptions");
  interruptions().start();

  step("click tracker");
  clicks_->start();

  step("housekeeping");
  // Housekeeping runs once after a short delay and then every six hours, each time only while the
  // controller still exists.
  dispatch::main().asyncAfter(kHousekeepingDelay, weakly([](AppController& c) { c.historyHousekeeping(); }));
  housekeepingTimer_ =
      dispatch::RepeatingTimer(dispatch::main(), kSixHours, weakly([](AppController& c) { c.historyHousekeeping(); }));

  step("account timer");
  accountTimer_ =
      dispatch::RepeatingTimer(dispatch::main(), kSixHours, weakly([](AppController& c) { c.account().refresh(); }));

  step("capture dumps");
  capturer_->saveDumps = prefs().saveCaptures() && developer;
  sweepTemporaryFiles();

  step("windows and menu");
  makeWindowsAndMenu();

  step("engines");
  warmEngines();

  step("ready for the first read");
  // Without accessibility neither the capturer is prepared nor the tap started;
  // `permissionsChanged` does both when the grant arrives.
  if (perms_->accessibility()) capturer_->prepare();
  readyAudio();

  step("network");
  watchNetwork();

  step("hotkey");
  makeTap();
  if (perms_->accessibility()) tap_->start();

  step("voice");
  startVoice();

  step("permissions and settings");
  // The permission and preference handlers are set only after the tap, the voice and the windows
  // exist, since both handlers reach into them.
  perms_->onChange = weakly([](AppController& c) { c.permissionsChanged(); });
  prefs().onChange = [weak = weak_from_this()](Prefs::Setting s) {
    if (auto self = weak.lock()) self->prefsChanged(s);
  };

  step("pill actions");
  wirePill();

  step("scroll watch");
  read_->startScrollWatch();

  step("debug control");
  startDebugControl();

  step("crash report offer");
  dispatch::main().asyncAfter(kCrashOfferDelay, weakly([](AppController& c) {
                                if (c.prefs().onboardingDone() && c.services_.offerCrashReport)
                                  c.services_.offerCrashReport();
                              }));

  step("onboarding");
  // Onboarding shows unless accessibility is granted and onboarding was finished before.
  if (!(perms_->accessibility() && prefs().onboardingDone()) && windows_) windows_->showOnboarding();

  step("permission polling");
  // Polling is needed while either accessibility or the microphone is not yet granted.
  if (!(perms_->accessibility() && perms_->mic() == Permissions::Mic::granted)) perms_->startPolling();

  step("menu");
  if (menu_) menu_->refresh();
  // Said once the key listener is attached, so a double tap from now on is heard.
  Log::write(tap_->isWatching() ? "launch: ready" : "launch: ready, the double tap heard once accessibility is on");
}

// An account change points the voice proxy at the new account and, when signed in, reloads the
// voices. Waking from sleep refreshes a signed-in account, and the observer tokens are kept so the
// subscriptions last as long as the controller.
void AppController::startAccount() {
  std::weak_ptr<AppController> weak = weak_from_this();
  account().onMessage = [weak](const std::string& text) {
    if (auto self = weak.lock()) self->pill_->flash(text);
  };
  account().onChange = weakly([](AppController& c) {
    c.configureVoiceProxy();
    if (c.signedIn() && c.services_.reloadVoices) c.services_.reloadVoices();
  });
  configureVoiceProxy();
  if (services_.session) {
    auto token = services_.session->addObserver([weak](platform::SessionEvent e) {
      auto self = weak.lock();
      if (self && e == platform::SessionEvent::didWake) self->refreshAccountIfSignedIn();
    });
    if (token) sessionObservers_.push_back(*token);
  }
  account().refresh();
}

// Sweeps three folders: captures, support, and the folder holding the preferences file. A line is
// logged only for a folder where something was removed.
void AppController::sweepTemporaryFiles() {
  for (const auto& folder : {OrvakPaths::captures(), OrvakPaths::support(), prefs().d->file().parent_path()}) {
    if (const auto n = sweepStaleTemporaryFiles(folder, dispatch::wallMillis())) {
      Log::write("launch: removed " + std::to_string(n) + " stale temporary file(s) in " + folder.filename().string());
    }
  }
}

// The onboarding host is made only when the windows ask for one, each time from its own copy of
// the host parts taken now. The install place is checked later on the main queue, not inside
// launch.
void AppController::makeWindowsAndMenu() {
  if (services_.makeWindows) {
    WindowsHosts hosts;
    hosts.windows = std::make_unique<ControllerHost>(hostParts());
    hosts.onboarding = [parts = hostParts(), openSettings = services_.openDesktopSettings,
                        canOpenSettings = services_.canOpenDesktopSettings](std::function<void()> finish,
                                                                            std::function<bool()> hasTray) {
      return std::make_unique<ControllerOnboardingHost>(parts, std::move(finish), std::move(hasTray), openSettings,
                                                        canOpenSettings);
    };
    windows_ = services_.makeWindows(std::move(hosts));
  }
  if (services_.makeStatusMenu) {
    menu_ = services_.makeStatusMenu(std::make_unique<ControllerMenuHost>(hostParts(), services_.menuHooks));
  }
  dispatch::main().async([] { installPlace::check(); });
}

// Both the on-device engine and the chosen vendor's engine are made now; the keyring lookup runs
// on the global queue, and its result comes back to the main queue before anything is prepared.
void AppController::warmEngines() {
  std::weak_ptr<AppController> weak = weak_from_this();
  read_->engine(Vendor::onDevice);
  const Vendor chosen = prefs().vendor();
  read_->engine(chosen);
  // Looking the keys up once warms their cache (the keyring tool is slow); then the chosen voice
  // connects ahead of the first read, a cloud voice only when its key is there.
  dispatch::global().async([weak, chosen, engines = engines_] {
    bool hasKey = false;
    for (const Vendor vendor : allVendors()) {
      const bool has = engines->hasKey(vendor);
      if (vendor == chosen) hasKey = has;
    }
    dispatch::main().async([weak, chosen, hasKey] {
      auto self = weak.lock();
      // A read that began meanwhile (a double tap while the keyring tool was slow) has prepared
      // the engine itself: preparing it again would drop the sentences that read has sent.
      if (self && hasKey && !self->read_->player()) self->read_->engine(chosen)->prepare();
    });
  });
}

// Without a network service the read session is never told of connectivity changes.
void AppController::watchNetwork() {
  if (!services_.network) return;
  services_.network->start([weak = weak_from_this()](bool online) {
    if (auto self = weak.lock()) self->read_->setOnline(online);
  });
}

// A voice is built only when a `makeVoice` service exists; `startIfAllowed` runs either way, and
// `permissionsChanged` calls it again later.
void AppController::startVoice() {
  if (services_.makeVoice) {
    voice_->use(services_.makeVoice({graph().shared_from_this(), services_.prefs, services_.account,
                                     services_.notifications, storeLater(), services_.audioHardware,
                                     engines_->synth(), services_.playSound}));
  }
  voice_->startIfAllowed();
}

// `onPlayer` turns a player action into a pill action that does nothing when no read is playing;
// `this` is used only while building the wrapper, and the wrapper itself holds the controller
// weakly.
void AppController::wirePill() {
  Pill::Actions actions;
  auto onPlayer = [this](auto f) {
    return weakly([f](AppController& c) {
      if (const auto& player = c.read_->player()) f(*player);
    });
  };
  actions.back = onPlayer([](Player& p) { p.skip(-1); });
  actions.playPause = onPlayer([](Player& p) { p.togglePause(); });
  actions.skip = onPlayer([](Player& p) { p.skip(1); });
  actions.stop = onPlayer([](Player& p) { p.stop("user"); });
  actions.speed = weakly([](AppController& c) { c.read_->cycleSpeed(); });
  actions.highlight = weakly([](AppController& c) { c.voice_->highlightNow(); });
  actions.note = weakly([](AppController& c) { c.voice_->noteNow(); });
  actions.readFromHere = weakly([](AppController& c) { c.read_->readFromHere("pill"); });
  pill_->setActions(actions);
}

// The debug control is made only when both the debug-control flag is set and a debug bus is
// provided; `debug_` otherwise stays null, which the result hook checks.
void AppController::startDebugControl() {
  if (!prefs().d->flag(Prefs::kDebugControlFlag) || !services_.debugBus) return;
  DebugControl::Parts parts;
  parts.bus = services_.debugBus;
  parts.read = read_;
  parts.voice = voice_;
  parts.prefs = services_.prefs;
  parts.ax = services_.ax;
  parts.events = services_.events;
  parts.workspace = services_.workspace;
  parts.audioHardware = services_.audioHardware;
  parts.notifications = services_.notifications;
  parts.windows = windowsLater();
  parts.trigger = [weak = weak_from_this()](const ReadOptions& opts, std::optional<std::string> text,
                                            std::optional<Vendor> vendor) {
    if (auto self = weak.lock()) self->trigger("debug", -1, opts, std::move(text), vendor);
  };
  debug_ = DebugControl::make(std::move(parts));
}

AudioGraph& AppController::graph() { return *services_.graph; }

// `handlerTime` is taken first so it is available for the account check and is passed on to the
// read as the moment the trigger was handled.
void AppController::trigger(const std::string& source, double eventLagMs, ReadOptions opts,
                            std::optional<std::string> text, std::optional<Vendor> vendor,
                            std::optional<Capture> captured) {
  const std::uint64_t handlerTime = dispatch::monotonicNanos();
  // The hotkey and the menu stop the read under way; other sources replace it.
  if (read_->stop(source) && (source == "hotkey" || source == "menu")) return;
  if (signedIn()) {
    const auto last = account().lastRefresh();
    // `std::min` keeps the unsigned subtraction from wrapping when `last` is later than
    // `handlerTime`; the age is then 0. For example, with `handlerTime` at 5e12 ns and `last` at
    // 1e12 ns the age is 4000 s, over 3600, so the account is refreshed.
    if (!last || static_cast<double>(handlerTime - std::min(handlerTime, *last)) / 1e9 > kAccountStaleSeconds) {
      account().refresh();
    }
  }
  // A read given its text needs no capture, so only a read with no text requires accessibility.
  if (!text && !perms_->accessibility()) {
    notices_->fail(CaptureError::notTrusted().description());
    if (windows_) windows_->showOnboarding();
    return;
  }
  // A second trigger while a capture runs is dropped, not queued.
  if (read_->capturing()) {
    Log::write("trigger ignored: capture busy");
    return;
  }
  const auto front = services_.workspace->frontmostApplication();
  const std::string name = front && front->name ? *front->name : "window";
  // The pill names the frontmost application when there is one, "window" when it has no name, and
  // only "Reading…" for a read with given text.
  pill_->show(text ? "Reading…" : "Reading " + name + "…", Pill::Tone::working);
  read_->begin({source, handlerTime, eventLagMs, std::move(opts), vendor, std::move(text), std::move(captured)});
}

// The tap is made with the preferred key; `prefsChanged` swaps its choice later instead of making
// a new one.
void AppController::makeTap() {
  tap_ = ModifierTap::make(services_.events, ModifierTap::Choice::with(prefs().hotkeyCode()));
  std::weak_ptr<AppController> weak = weak_from_this();
  tap_->onDoubleTap = [weak](double lag) {
    if (auto self = weak.lock()) self->doubleTap(lag);
  };
  tap_->onFirstPress = [weak](double at) {
    if (auto self = weak.lock()) self->tester_->firstPress(at);
  };
  tap_->onFirstTap = [weak](double) {
    if (auto self = weak.lock()) self->firstTap();
  };
  tap_->onHoldStart = weakly([](AppController& c) { c.voice_->holdStart(); });
  tap_->onHoldEnd = [weak](bool cancelled) {
    if (auto self = weak.lock()) self->voice_->holdEnd(cancelled);
  };
}

// The capturer gets the longest double-tap gap plus the margin, so what it walks on the first tap
// is still fresh when a late second press is handled.
void AppController::firstTap() {
  // A double tap now would stop the read or the key test: nothing to walk for.
  if (tester_->armed() || read_->player() || read_->capturing()) return;
  capturer_->firstTap(ModifierTap::kMaxGapSeconds + kFirstTapLapseMargin);
  readyAudio();
}

// The sample rate comes from the engine of the vendor a read with no choice would use, so the
// output is opened at the rate the first sentence will need.
void AppController::readyAudio() {
  // Opening the output (a stream on the sound server) takes tens of milliseconds, hundreds on a
  // busy machine: begun now, it runs by the time the read's first sentence is spoken instead of
  // holding it back. An output no read claims stops again after its idle time.
  const double rate = read_->engine(read_->vendorFor(std::nullopt).first)->sampleRate();
  dispatch::global().async([graph = services_.graph, rate] {
    graph->ensure(rate);
    graph->releaseIfIdle(kAudioReadySeconds, dispatch::global());
  });
}

// While the key tester is armed, a double tap completes the test instead of starting a read.
void AppController::doubleTap(double lagMs) {
  if (tester_->armed()) {
    tester_->fired();
    return;
  }
  trigger("hotkey", lagMs);
}

// Created on first use; after that the same instance is returned, and its reconnect hook reaches
// the voice only while the controller exists.
Interruptions& AppController::interruptions() {
  if (!interruptions_) {
    interruptions_ = Interruptions::make(read_, {services_.ax, services_.session, services_.workspace,
                                                 services_.audioHardware, services_.graph, pill_});
    interruptions_->reconnectListener = weakly([](AppController& c) { c.voice_->reconnect(); });
  }
  return *interruptions_;
}

void AppController::becameActive() {
  // A grant made while Orvak was in the background, where the desktop could not tell of it.
  perms_->refresh();
  refreshAccountIfSignedIn();
}

void AppController::refreshAccountIfSignedIn() {
  if (signedIn()) account().refresh();
}

// Re-run at account start and on every account change, so the engines follow the current account.
void AppController::configureVoiceProxy() {
  engines_->setVoiceProxy(Account::voiceProxy(services_.secrets, *services_.prefs->d));
}

// Signed in means the secrets hold an "account" entry; nothing else is checked.
bool AppController::signedIn() const { return services_.secrets->has("account"); }

// Visible windows are only brought forward; with none visible, the models are reloaded first so
// the library opens current.
void AppController::reopen() {
  if (!windows_) return;
  if (windows_->hasVisibleWindows()) {
    windows_->bringForward();
    return;
  }
  windows_->reloadModels();
  windows_->showMain(MainModel::Page::library);
}

// Each argument is handled on its own: the read argument toggles a read as the hotkey does, and
// any other argument counts only if it starts with "orvak:".
void AppController::open(const std::vector<std::string>& urls) {
  for (const std::string& url : urls) {
    if (url == kReadArgument) {
      // What a desktop's own keyboard shortcut runs where the trigger key cannot be heard: it
      // starts or stops a read as the double tap does.
      Log::write("trigger: " + std::string(kReadArgument) + " from another start");
      trigger("hotkey", -1);
      continue;
    }
    // `rfind(..., 0)` can match only at position 0, so this is a prefix test.
    if (url.rfind("orvak:", 0) != 0) continue;  // the scheme, exactly
    account().handle(url);
    pill_->show("Signing in…", Pill::Tone::working, kSigningInSeconds);
  }
}

// The tap and the capturer are started only on the first grant; `isWatching` keeps a later change
// from starting them twice.
void AppController::permissionsChanged() {
  Log::write(std::string("permissions: ax=") + (perms_->accessibility() ? "true" : "false") +
             " mic=" + micName(perms_->mic()));
  if (perms_->accessibility() && tap_ && !tap_->isWatching()) {
    tap_->start();
    capturer_->prepare();
  }
  voice_->startIfAllowed();
  if (menu_) menu_->refresh();
}

// The first switch applies the changes that take effect at once; the second refreshes the status
// menu for the settings it shows.
void AppController::prefsChanged(Prefs::Setting setting) {
  using S = Prefs::Setting;
  switch (setting) {
    case S::sound:
      Earcon::enabled = prefs().sound();
      break;
    case S::saveCaptures:
      capturer_->saveDumps = prefs().saveCaptures() && prefs().d->flag(Prefs::kDeveloperFlag);
      break;
    case S::hotkeyCode:
      // The tap is changed only when the newly chosen key differs from the one it already watches.
      if (const auto choice = ModifierTap::Choice::with(prefs().hotkeyCode()); tap_ && !(choice == tap_->choice()))
        tap_->setChoice(choice);
      break;
    case S::alwaysOnListening:
      voice_->alwaysOnChanged();
      break;
    case S::speed:
      // Only a read in progress is changed; the next read takes the speed from the preferences
      // itself.
      if (const auto& player = read_->player()) player->setSpeed(prefs().speed());
      break;
    default:
      // The rest is read afresh by the next read (voices, highlighting, the never-read list).
      break;
  }
  // The status menu shows the key, the voice, the speed and listening.
  switch (setting) {
    case S::hotkeyCode:
    case S::vendor:
    case S::inworldVoice:
    case S::cartesiaVoice:
    case S::onDeviceVoice:
    case S::studioVoice:
    case S::speed:
    case S::alwaysOnListening:
      if (menu_) menu_->refresh();
      break;
    default:
      break;
  }
}

}  // namespace orvak
