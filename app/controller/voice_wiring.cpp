/*
 * Connects the voice-command controller to the reading session, the windows and the notices. `use`
 * hands in the commands and wires their events. `startIfAllowed` runs the set-up once, and
 * `status_` records its outcome: "starting…", then "on" or the error text. `holdStart` and
 * `holdEnd` send key presses to the read under way, to the library, or to a question about a
 * freshly captured page. That capture is shared: callers queued through `whenIdleCaptured` receive
 * it when it lands, and every callback holds the wiring weakly.
 */
#include "app/controller/voice_wiring.h"

#include "core/base/dispatch.h"
#include "core/base/log.h"

namespace orvak {

// Built shared because every callback below reaches it through weak_from_this, which needs a
// shared owner.
std::shared_ptr<VoiceWiring> VoiceWiring::make(Parts parts, Hooks hooks) {
  return std::make_shared<VoiceWiring>(Token{}, std::move(parts), std::move(hooks));
}

VoiceWiring::VoiceWiring(Token, Parts parts, Hooks hooks) : parts_(std::move(parts)), hooks_(std::move(hooks)) {}

void VoiceWiring::use(std::shared_ptr<VoiceCommands> commands) {
  commands_ = std::move(commands);
  if (commands_) wire();
}

void VoiceWiring::startIfAllowed() {
  // Set-up happens at most once: after the first call `status_` is never "off" again, so a failed
  // set-up is not retried.
  if (!commands_ || parts_.perms->mic() != Permissions::Mic::granted || status_ != "off") return;
  status_ = "starting…";
  commands_->setAlwaysOn(parts_.prefs->alwaysOnListening());
  const std::uint64_t started = dispatch::monotonicNanos();
  std::weak_ptr<VoiceWiring> weak = weak_from_this();
  commands_->setup([weak, started](std::optional<std::string> error) {
    auto self = weak.lock();
    if (!self) return;
    // On success the status becomes "on"; on failure it becomes the error message itself, which
    // `holdStart` treats as a failed set-up.
    self->status_ = error.value_or("on");
    const std::uint64_t now = dispatch::monotonicNanos();
    // The clamp keeps the unsigned subtraction from wrapping; for example, started at 5.00e9 ns
    // and now 5.25e9 ns gives 250 ms.
    const double ms = static_cast<double>(now - std::min(now, started)) / 1e6;
    Log::write("voice: " + error.value_or("ready") + " in " + Log::whole(ms) + " ms (stt warm " +
               Log::whole(self->commands_->prepareMs()) + " ms, echo cancellation " +
               (self->commands_->echoCancellation() ? "true" : "false") + ")");
    // A read begun while the model loaded was not followed then; it is now, or it would go
    // unheard to its end.
    if (!error) {
      if (const auto& player = self->parts_.read->player()) self->follow(player);
    }
    if (self->hooks_.changed) self->hooks_.changed();
  });
}

void VoiceWiring::follow(const std::shared_ptr<Player>& player) {
  // Under the debug control flag, a read is attached even before the commands are ready.
  if (commands_ && (commands_->ready() || parts_.prefs->d->flag(Prefs::kDebugControlFlag))) commands_->attach(player);
}

void VoiceWiring::alwaysOnChanged() {
  if (commands_) commands_->setAlwaysOn(parts_.prefs->alwaysOnListening());
}

void VoiceWiring::reconnect() {
  if (commands_) commands_->reconnect();
}

bool VoiceWiring::libraryInFront() const {
  const auto front = parts_.workspace->frontmostApplication();
  // The library counts only while this application is the frontmost one.
  const bool weAreInFront = front && front->pid == parts_.workspace->ownPid();
  Windows* w = windows();
  return weAreInFront && w && w->libraryInFront();
}

void VoiceWiring::holdStart() {
  if (!commands_ || !commands_->ready()) {
    if (parts_.perms->mic() != Permissions::Mic::granted) {
      parts_.notices->note("Voice commands need the microphone");
    } else if (status_ != "off" && status_ != "starting…" && status_ != "on") {
      // The set-up failed and is not tried again while Orvak runs.
      parts_.notices->note("Voice commands couldn't start (" + status_ + ") — quit and reopen Orvak to try again");
    } else {
      parts_.notices->note("Voice commands are starting…");
    }
    return;
  }
  // Priority order: a playing read first, then the library, then an idle page question, which
  // needs Accessibility and no read capture running; otherwise nothing is held.
  if (parts_.read->player()) {
    commands_->holdDown(false, false);
  } else if (libraryInFront()) {
    idleHeld_ = true;
    commands_->holdDown(true, true);
  } else if (parts_.perms->accessibility() && !parts_.read->capturing()) {
    idleHeld_ = true;
    // The capture starts before listening, so the page can arrive while the user is still
    // speaking.
    captureForAsking();
    commands_->holdDown(true, false);
  }
}

void VoiceWiring::holdEnd(bool cancelled) {
  // Ignores a release when `holdStart` started no hold, so `holdUp` only follows a real
  // `holdDown`.
  if (!parts_.read->player() && !idleHeld_) return;
  idleHeld_ = false;
  if (commands_) commands_->holdUp(cancelled);
}

void VoiceWiring::wire() {
  std::weak_ptr<VoiceWiring> weak = weak_from_this();
  // Wraps a handler so it runs only while the wiring lives, receiving it as the first argument.
  const auto with = [weak](auto f) {
    return [weak, f](auto&&... args) {
      if (auto self = weak.lock()) f(*self, std::forward<decltype(args)>(args)...);
    };
  };
  VoiceCommands::Events e;
  e.onStatus = with([](VoiceWiring& v, const std::string& text) { v.parts_.notices->note(text); });
  e.onStop = with([](VoiceWiring& v) {
    if (const auto& player = v.parts_.read->player()) player->stop("voice");
  });
  e.onStartOver = with([](VoiceWiring& v) { v.parts_.read->startOver(); });
  e.onReadFromHere = with([](VoiceWiring& v) { v.parts_.read->readFromHere("voice"); });
  e.libraryAsk = with([](VoiceWiring& v, const std::string& question) {
    if (Windows* w = v.windows()) w->askLibrary(question);
  });
  e.onWriteDoc = with([](VoiceWiring& v, const std::string& topic, std::optional<Player::Moment> at) {
    if (v.hooks_.writeDoc) v.hooks_.writeDoc(topic, at);
  });
  e.idlePage = with([](VoiceWiring& v, std::function<void(std::optional<VoiceCommands::Page>)> reply) {
    v.whenIdleCaptured([reply](const std::optional<Capture>& capture) {
      if (!capture) return reply(std::nullopt);
      reply(VoiceCommands::Page{capture->clean.text, capture->windowTitle.value_or("")});
    });
  });
  e.onReadAt = with([weak](VoiceWiring& v, std::optional<std::string> quote) {
    // The inner closure may run later, when the capture lands, so it locks the weak pointer again
    // instead of keeping the reference.
    v.whenIdleCaptured([weak, quote](const std::optional<Capture>& capture) {
      auto again = weak.lock();
      if (!again || !again->hooks_.readAsked) return;
      ReadOptions opts;
      opts.startQuote = quote;
      again->hooks_.readAsked(opts, capture);
    });
  });
  // Not wrapped with `with` because it must return a value.
  e.makeAnswerEngine = [weak]() -> std::shared_ptr<SpeechEngine> {
    auto self = weak.lock();
    // Gone, it leaves the answer to the on-device voice the spoken answers fall back on.
    if (!self) return nullptr;
    const Vendor vendor = self->parts_.read->vendorFor(std::nullopt).first;
    return self->parts_.engines->fresh(vendor, self->parts_.prefs->engineConfig());
  };
  commands_->setEvents(std::move(e));
}

void VoiceWiring::whenIdleCaptured(std::function<void(const std::optional<Capture>&)> then) {
  // Answers at once if the capture has already come back, even an empty one; otherwise the caller
  // waits.
  if (idleCaptured_) {
    then(idleCapture_);
  } else {
    idleWaiters_.push_back(std::move(then));
  }
}

void VoiceWiring::captureForAsking() {
  // Cleared so a new question never gets the page from an earlier hold.
  idleCapture_.reset();
  idleCaptured_ = false;
  std::weak_ptr<VoiceWiring> weak = weak_from_this();
  parts_.capturer->capture(dispatch::monotonicNanos(), [weak](CaptureOutcome outcome) {
    auto self = weak.lock();
    if (!self) return;
    // A failed capture leaves the page empty, so waiters get none.
    if (auto* capture = std::get_if<Capture>(&outcome)) self->idleCapture_ = std::move(*capture);
    self->idleCaptured_ = true;
    // The waiter list is taken before any call, so it is already empty while the waiters run.
    auto waiters = std::move(self->idleWaiters_);
    self->idleWaiters_.clear();
    for (auto& waiter : waiters) waiter(self->idleCapture_);
  });
}

void VoiceWiring::debugSay(const std::string& text) {
  // Without a read, a debug phrase goes to the library when it is in front; otherwise the page is
  // captured, as for a held key.
  if (!parts_.read->player()) {
    if (libraryInFront()) {
      windows()->askLibrary(text);
      return;
    }
    captureForAsking();
  }
  if (commands_) commands_->simulate(text, !parts_.read->player());
}

void VoiceWiring::highlightNow() {
  const std::shared_ptr<Player> player = parts_.read->player();
  if (!commands_ || !player) return;
  // `holdRead` pauses the read and returns the moment heard; `keep` highlights that moment and
  // resumes the read.
  commands_->keep(VoiceCommand(VoiceCommand::Kind::highlight), commands_->holdRead(player), player);
}

void VoiceWiring::noteNow() {
  const std::shared_ptr<Player> player = parts_.read->player();
  Windows* w = windows();
  if (!commands_ || !player || !w) return;
  // The sentence heard as the user asked, not the one playing once the note is typed.
  const auto moment = commands_->holdRead(player);
  w->askNote(moment ? moment->text : std::string(),
             [weak = weak_from_this(), read = std::weak_ptr(player), moment](std::optional<std::string> text) {
               auto self = weak.lock();
               auto p = read.lock();
               if (!self || !self->commands_ || !p) return;
               // A dismissed note is passed on as an empty command, so `keep` still resumes the
               // paused read.
               self->commands_->keep(text ? VoiceCommand::note(*text) : VoiceCommand(VoiceCommand::Kind::empty), moment, p);
             });
}

}  // namespace orvak
