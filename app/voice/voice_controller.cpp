/*
 * Turns speech into reading commands and acts on them against the attached player, writing one
 * timing record per utterance. Utterances come from the listener's voice detector, a held hotkey,
 * text typed on the developer channel, an injected recording, or a reply awaited after an answer.
 * Every start arrives as an onset event and every finish as an end or tooShort event, handled
 * through handle(). Onset opens a transcriber session and the open-utterance state (rec_,
 * session_, mode_, withheld audio). End hands the words to command() on a global queue, which
 * interprets them, pauses or resumes the player, executes, and appends the record. setup() must
 * run first: it installs the listener callbacks, starts the listener and loads the transcriber,
 * which sets ready_.
 */
#include "app/voice/voice_controller.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/audio/audio_graph.h"
#include "app/hotkey/modifier_tap.h"
#include "app/prefs.h"
#include "app/voice/research_save.h"
#include "core/base/date.h"
#include "core/base/dispatch.h"
#include "core/base/jsonl.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/timing.h"
#include "core/page/definition.h"
#include "core/page/privacy.h"
#include "core/text/text.h"
#include "core/voice/own_speech.h"
#include "core/voice/unasked_answer.h"
#include "platform/dictionary.h"
#include "platform/keys.h"
#include "speech/engine_factory.h"

namespace orvak {
namespace {

using CommandKind = VoiceCommand::Kind;
using Mode = VoiceController::Mode;

// Converts a nanosecond span to milliseconds, clamped to 0 when `to` is not after `from`, so
// out-of-order readings never wrap: from 1,000,000 to 3,500,000 gives 2.5.
double msBetween(std::uint64_t from, std::uint64_t to) { return to > from ? static_cast<double>(to - from) / 1e6 : 0; }

// Signed: an injected recording may start before or after the onset it caused.
double signedMs(std::uint64_t a, std::uint64_t b) {
  // Subtracts the smaller from the larger before negating, so unsigned values never wrap: a =
  // 2,000,000 and b = 5,000,000 give -3 ms.
  return a >= b ? static_cast<double>(a - b) / 1e6 : -static_cast<double>(b - a) / 1e6;
}

// rfind starting at position 0 can only match at the very start, so this tests a prefix without
// scanning the whole string.
bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// Spoken between reads: the words are not about a sentence being read.
bool nothingReads(Mode mode) { return mode == Mode::idle || mode == Mode::idleReply; }

// The mode as the utterance's record names it: a hold typed on the developer channel is
// "hold+sim"; an utterance an injected recording set off names that recording's label
// ("hold+test:L", or "test:L" when not held).
std::string recordedMode(Mode mode, bool simulated, const std::optional<std::string>& injected) {
  // The injected label wins over the simulated flag. A hold set off by recording "L1" gives
  // "hold+test:L1"; a detector onset gives "test:L1".
  if (injected) return (mode == Mode::hold ? "hold+test:" : "test:") + *injected;
  if (mode == Mode::hold && simulated) return "hold+sim";
  return std::string(VoiceController::modeName(mode));
}

// Splits the lowercased transcript by grapheme. With lettersOnly, any non-letter separates words;
// otherwise only a single space does. Runs of separators yield no empty words, so "Is it, this?"
// gives is/it/this in the first case and "is"/"it,"/"this?" in the second.
std::vector<std::string> lowerWords(const std::string& transcript, bool lettersOnly) {
  std::vector<std::string> out;
  std::string cur;
  const std::string lower = text::lowercase(transcript);
  for (const auto ch : text::graphemes(lower)) {
    const bool split = lettersOnly ? !text::isLetter(ch) : ch == " ";
    if (split) {
      // A moved-from string is left unspecified, so the clear below is what makes cur an empty
      // word again.
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += ch;
    }
  }
  // The last word has no separator after it, so it is pushed here.
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// Missing or non-finite values (NaN, infinity) print as a dash so summary lines stay aligned.
// Others are rounded to whole milliseconds: 12.6 prints "13".
std::string figure(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return "–";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", *v);
  return buf;
}

}  // namespace

// Each callback on the answers' context locks the controller weakly and does nothing, or returns
// null, once it is gone. The answers therefore never keep the controller alive.
std::shared_ptr<VoiceController> VoiceController::make(Wiring wiring) {
  // Commands, timers and the listener's work take the controller from their weak hold for as long
  // as they run, so the owner letting go (the program quitting) may leave one of them last. Its end
  // lets go of what the main queue drives (the answers' and the definer's voices, the application's
  // callbacks, its share of the audio graph), so it ends there all the same.
  auto self = dispatch::endingOnMain(std::unique_ptr<VoiceController>(new VoiceController(std::move(wiring))));
  // The answers reach back through the controller, held weakly.
  std::weak_ptr<VoiceController> weak = self;
  auto& c = self->answers_->context;
  c.player = [weak]() -> std::shared_ptr<VoicePlayer> {
    auto s = weak.lock();
    return s ? s->player() : nullptr;
  };
  c.status = [weak](const std::string& text) {
    if (auto s = weak.lock()) s->status(text);
  };
  c.listenForReply = [weak] {
    if (auto s = weak.lock()) s->listenForReply();
  };
  c.onReadAt = [weak](std::optional<std::string> quote) {
    if (auto s = weak.lock(); s && s->onReadAt) s->onReadAt(std::move(quote));
  };
  c.onStop = [weak] {
    if (auto s = weak.lock(); s && s->onStop) s->onStop();
  };
  c.store = [weak]() -> ResearchStore* {
    auto s = weak.lock();
    // Null when the controller is gone or the wiring supplies no store function.
    return s && s->w_.store ? s->w_.store() : nullptr;
  };
  c.onSaved = [weak] {
    if (auto s = weak.lock(); s && s->onSaved) s->onSaved();
  };
  c.saves = self->saves_;
  c.prefs = self->w_.prefs;
  c.playSound = self->w_.playSound;
  c.log = [weak](const std::string& line) {
    if (auto s = weak.lock()) s->log(line);
  };
  return self;
}

// Fills defaults for optional wiring: no other app recording, an app named by its own id, an
// output device named "?", and a voice log in the logs folder. definer_ is made before answers_
// because answers_ is built with it.
VoiceController::VoiceController(Wiring wiring) : w_(std::move(wiring)) {
  if (!w_.othersRecording) w_.othersRecording = [] { return std::vector<std::string>{}; };
  if (!w_.appName) w_.appName = [](const std::string& id) { return id; };
  if (!w_.outputDeviceName) w_.outputDeviceName = [] { return std::string("?"); };
  if (w_.voiceLog.empty()) w_.voiceLog = OrvakPaths::logs() / "voice.jsonl";
  definer_ = Definer::make(w_.graph);
  answers_ = SpokenAnswers::make(definer_, w_.graph);
}

// player_ is held weakly under playerMutex_ because attach() may replace it while queues read it.
// The result is null when nothing is attached or the player has gone.
std::shared_ptr<VoicePlayer> VoiceController::player() const {
  std::lock_guard lock(playerMutex_);
  return player_.lock();
}

// The text is captured by value and posted to the main queue. A status posted after the controller
// is gone is dropped.
void VoiceController::status(const std::string& text) const {
  dispatch::main().async([weak = std::weak_ptr<const VoiceController>(weak_from_this()), text] {
    if (auto s = weak.lock(); s && s->onStatus) s->onStatus(text);
  });
}

// The wiring's log function, when given, takes every line instead of the shared log.
void VoiceController::log(const std::string& line) const {
  if (w_.log) {
    w_.log(line);
  } else {
    Log::write(line);
  }
}

// Runs the task on the main queue only if the controller still exists when the task comes up.
void VoiceController::onMain(std::function<void(VoiceController&)> task) {
  dispatch::main().async([weak = weak_from_this(), task = std::move(task)] {
    if (auto s = weak.lock()) task(*s);
  });
}

// setupError_ is written both by setup() and by its main-queue completion, so it is read under the
// same mutex.
std::optional<std::string> VoiceController::setupError() const {
  std::lock_guard lock(setupMutex_);
  return setupError_;
}

std::string VoiceController::glyph(std::uint16_t keyCode) {
  // A stored code that is none of the offered keys is watched as Right Shift, so it is named so.
  return ModifierTap::glyph(ModifierTap::Choice::with(keyCode).keyCode);
}

// Without prefs, the default Right Shift is named.
std::string VoiceController::hotkeyGlyph() const { return glyph(w_.prefs ? w_.prefs->hotkeyCode() : platform::kRightShift); }

// ---- Setting up ----

void VoiceController::setup(std::function<void(std::optional<std::string>)> done) {
  std::weak_ptr<VoiceController> weak = weak_from_this();
  // The callbacks hold the controller weakly, so the listener outliving it only drops events and
  // audio.
  w_.listener->onEvent = [weak](const Listener::Event& e) {
    if (auto s = weak.lock()) s->handle(e);
  };
  w_.listener->onAudio = [weak](const audio::PcmBuffer& buffer) {
    auto s = weak.lock();
    // Audio arriving with no recognition session open is not counted or heard. heardMs_ adds each
    // buffer's length: 480 samples at 48000 Hz add 10 ms. The sample-rate guard avoids dividing by
    // zero.
    if (!s || !s->session_) return;
    if (buffer.format.sampleRate > 0) {
      s->heardMs_ += static_cast<double>(buffer.samples.size()) / buffer.format.sampleRate * 1000;
    }
    s->hear(buffer);
  };
  // When the listener cannot start, the error is stored and reported, the transcriber is never
  // prepared, and ready_ is not set.
  if (auto error = w_.listener->start()) {
    {
      std::lock_guard lock(setupMutex_);
      setupError_ = error;
    }
    if (done) done(error);
    return;
  }
  // Loading takes seconds and holds only the transcriber: a controller let go of meanwhile (the
  // program quitting) ends on the main queue, not on the worker once the load is over, when the
  // process may be exiting.
  dispatch::global().async([weak, transcriber = w_.transcriber, done = std::move(done)] {
    // A controller already let go of skips the load entirely.
    if (weak.expired()) return;
    const auto error = transcriber->prepare();
    dispatch::main().async([weak, error, done] {
      if (auto s = weak.lock()) {
        {
          std::lock_guard lock(s->setupMutex_);
          s->setupError_ = error;
        }
        // ready_ turns true only when preparing succeeded. Until then onset() refuses every
        // utterance that is not simulated.
        s->ready_ = !error.has_value();
      }
      // done is called even when the controller went away during the load, so the caller always
      // hears back.
      if (done) done(error);
    });
  });
}

// Turning always-on listening on or off enables or disables the listener's voice detector.
void VoiceController::setAlwaysOn(bool on) { w_.listener->setVadEnabled(on); }

// A null player detaches and installs no callbacks. The player's callbacks hop onto the listener's
// queue, so arming and session teardown happen in order with onset and end handling.
void VoiceController::attach(const std::shared_ptr<VoicePlayer>& player) {
  {
    std::lock_guard lock(playerMutex_);
    player_ = player;
  }
  if (!player) return;
  std::weak_ptr<VoiceController> weak = weak_from_this();
  std::weak_ptr<VoicePlayer> weakPlayer = player;
  // The callbacks capture the queue as a shared pointer, keeping it alive as long as the player
  // keeps them.
  auto queue = w_.listener->queue().shared_from_this();
  // Recognition expects the words of what is read (a word to define, a note, a question); the
  // read is asked off its own queue.
  const auto readToTranscriber = [](VoiceController& s) {
    const auto p = s.player();
    // With no player or no context to ask, the transcriber's context is left as it was.
    if (const auto context = p ? p->askContext(std::nullopt) : std::nullopt) {
      s.w_.transcriber->setContext(context->section, context->text);
    }
  };
  player->setOnPlaybackStarted([weak, queue, readToTranscriber] {
    queue->async([weak, readToTranscriber] {
      if (auto s = weak.lock()) {
        // The listener is armed only while a read plays; rearmSoon() and the ended callback keep
        // it that way.
        s->w_.listener->setArmed(true);
        readToTranscriber(*s);
      }
    });
  });
  player->setOnPlaybackEnded([weak, weakPlayer, queue] {
    queue->async([weak, weakPlayer] {
      auto s = weak.lock();
      if (!s) return;
      auto now = s->player();
      if (now && now != weakPlayer.lock()) return;  // a newer read is attached
      s->w_.listener->setArmed(false);
      // The utterance heard over the read that ended goes without a record. Its push-to-talk ends
      // with it: a reply awaited after an answer has no release of its own, and a listener left in
      // push-to-talk never hears the always-on detector again.
      if (s->rec_) s->w_.listener->endPTT();
      // The open session is cancelled and rec_ dropped without write(), so no record is written
      // for that utterance.
      s->closeSession();
      s->rec_.reset();
    });
  });
  // Attached late (recognition became ready during the read), its playback has started already
  // and will not say so again.
  if (player->isPlaying()) {
    queue->async([weak, readToTranscriber] {
      if (auto s = weak.lock()) {
        s->w_.listener->setArmed(true);
        readToTranscriber(*s);
      }
    });
  }
}

// ---- Utterances ----

void VoiceController::holdDown(bool idle, bool library) {
  // Stored before the mic-busy check; idle() consumes it with exchange, so it applies to one
  // utterance only.
  libraryHold_ = library;
  const auto others = w_.othersRecording();
  // Another app holding the mic opens nothing. micBusy_ makes the matching holdUp() a no-op so it
  // ends no utterance.
  if (!others.empty()) {
    status(w_.appName(others.front()) + " is using the mic, so Orvak isn't listening");
    micBusy_ = true;
    return;
  }
  micBusy_ = false;
  onMain([](VoiceController& s) { s.answers_->silence(); });
  // Between reads the audio graph may be stopped. It is started at its known rate, or 24000 when
  // it reports none, at full mixer volume, and handed to releaseIfIdle with 30 on the main queue.
  if (idle) {
    if (!w_.graph->engine().isRunning()) {
      const double rate = w_.graph->sampleRate();
      w_.graph->ensure(rate > 0 ? rate : 24000);
      w_.graph->engine().mainMixer().setOutputVolume(1.0f);
    }
    w_.graph->releaseIfIdle(30, dispatch::main());
  }
  w_.listener->queue().async([weak = weak_from_this(), idle] {
    auto s = weak.lock();
    // With an utterance still open the hold adds nothing, not even push-to-talk.
    if (!s || s->rec_) return;  // an utterance is still open
    const std::uint64_t now = dispatch::monotonicNanos();
    s->holdDownNs_ = now;
    s->nextMode_ = idle ? Mode::idle : Mode::hold;
    // kInjectionWindow is compared in milliseconds after multiplying by 1000. A window of 2 tags a
    // hold beginning within 2000 ms of the injection with its label.
    if (!idle && s->injLabel_ && msBetween(s->injAt_, now) < kInjectionWindow * 1000) s->nextInjected_ = s->injLabel_;
    // The onset is synthesized with the listener's floor level and handled before beginPTT, so
    // rec_ exists before push-to-talk starts.
    s->handle(Listener::Event::onset(now, 0, s->w_.listener->floorDb()));
    s->w_.listener->beginPTT();
  });
}

void VoiceController::holdUp(bool cancelled) {
  if (micBusy_) {
    micBusy_ = false;
    return;
  }
  // Push-to-talk ends at once, on the caller's thread, ahead of the queued work below.
  w_.listener->endPTT();
  w_.listener->queue().async([weak = weak_from_this(), cancelled] {
    auto s = weak.lock();
    // Returns when there is no utterance, or when it has neither a session nor simulated text
    // (onset's tooShort path already closed it).
    if (!s || !s->rec_ || (!s->session_ && !s->simText_)) return;
    if (!cancelled) {
      const std::uint64_t now = dispatch::monotonicNanos();
      // A release ends the utterance with the time the key was held as its speech length.
      s->handle(Listener::Event::end(now, msBetween(s->holdDownNs_, now)));
      return;
    }
    // A cancelled hold closes recognition, resumes the read where it paused, and records
    // "cancelled".
    s->closeSession();
    s->simText_.reset();
    VoiceTiming record = std::move(*s->rec_);
    s->rec_.reset();
    if (auto p = s->player()) p->commandResume(std::nullopt);
    record.outcome = "cancelled";
    s->write(std::move(record));
    s->status("");
  });
}

// Typed text runs through the same onset and end handling with no audio: both events fire at the
// same instant, with a speech length of 400 ms.
void VoiceController::simulate(std::string text, bool idle) {
  onMain([](VoiceController& s) { s.answers_->silence(); });
  w_.listener->queue().async([weak = weak_from_this(), text = std::move(text), idle] {
    auto s = weak.lock();
    if (!s) return;
    if (s->rec_) {
      s->log("say: busy");
      return;
    }
    const std::uint64_t now = dispatch::monotonicNanos();
    // Set before the onset so onset() accepts the utterance without a loaded recognizer and opens
    // no session.
    s->simText_ = text;
    s->nextMode_ = idle ? Mode::idle : Mode::hold;
    s->holdDownNs_ = now;
    s->handle(Listener::Event::onset(now, 0, 0));
    s->handle(Listener::Event::end(now, 400));
  });
}

void VoiceController::inject(const std::string& path, const std::string& label, float peakDb) {
  std::weak_ptr<VoiceController> weak = weak_from_this();
  w_.listener->queue().async([weak, path, label, peakDb] {
    auto s = weak.lock();
    if (!s) return;
    // The label and time let the next onset within the injection window be attributed to this
    // recording. injOnsetNs_ is cleared here and refilled when the listener reports the injection
    // starting.
    s->injLabel_ = label;
    s->injAt_ = dispatch::monotonicNanos();
    s->injOnsetNs_.reset();
    s->w_.listener->onInjectStart = [weak](std::uint64_t ns) {
      if (auto c = weak.lock()) c->injOnsetNs_ = ns;
    };
    std::string expanded = path;
    // "~/x" becomes "$HOME/x"; with HOME unset the path is used as written.
    if (startsWith(expanded, "~")) {
      if (const char* home = std::getenv("HOME")) expanded = home + expanded.substr(1);
    }
    // A failed injection is only logged; the label set above stays for the window.
    if (!s->w_.listener->injectFile(expanded, peakDb)) s->log("inject failed: " + path);
  });
}

void VoiceController::handle(const Listener::Event& event) {
  switch (event.kind) {
    case Listener::Event::Kind::onset:
      onset(event);
      break;
    case Listener::Event::Kind::end:
      end(event);
      break;
    case Listener::Event::Kind::tooShort:
      tooShort();
      break;
  }
}

void VoiceController::hear(const audio::PcmBuffer& buffer) {
  // Every mode but vad paused the read at onset, so no read plays over the speech and audio goes
  // straight to recognition.
  if (pausesAtOnset(mode_)) {
    w_.transcriber->feed(*session_, buffer);
    return;
  }
  // The detector ends an utterance only after its hang of quiet, over which a read that goes on
  // plays: recognition hears what of it the echo's cancellation leaves as words of the utterance.
  // So the latest audio is held back as long as that quiet, less a little after the speech, and
  // what is held back when the utterance ends is never heard.
  const double keepMs = std::max(0.0, w_.listener->config().hangMs - kTrailMs);
  withheldFrames_ += buffer.frameLength();
  withheld_.push_back(buffer);
  // The sample-rate guard keeps a malformed buffer from feeding everything on a zero rate.
  while (!withheld_.empty() && buffer.format.sampleRate > 0 &&
         static_cast<double>(withheldFrames_ - withheld_.front().frameLength()) >= keepMs / 1000 * buffer.format.sampleRate) {
    withheldFrames_ -= withheld_.front().frameLength();
    w_.transcriber->feed(*session_, withheld_.front());
    withheld_.pop_front();
  }
}

// Withheld audio is dropped without being fed. With no session open, only the withheld buffers are
// cleared.
void VoiceController::closeSession() {
  withheld_.clear();
  withheldFrames_ = 0;
  if (!session_) return;
  w_.transcriber->cancel(session_);
  session_.reset();
}

void VoiceController::onset(const Listener::Event& event) {
  auto p = player();
  // The mode set by a hold, simulation or reply is taken once and reset to vad. A detector onset
  // with nothing pending is therefore vad.
  Mode mode = nextMode_;
  std::optional<std::string> injected = std::move(nextInjected_);
  nextMode_ = Mode::vad;
  nextInjected_.reset();
  const std::uint64_t now = dispatch::monotonicNanos();
  std::optional<double> injectedOnsetMs;
  // Any non-hold onset consumes the injection label. Within the window it is tagged as a vad
  // utterance of that recording, with the offset between the listener's injection start and this
  // onset.
  if (mode != Mode::hold && injLabel_) {
    if (msBetween(injAt_, now) < kInjectionWindow * 1000) {
      mode = Mode::vad;
      injected = injLabel_;
      if (injOnsetNs_) injectedOnsetMs = signedMs(*injOnsetNs_, event.hostNs);
    }
    injLabel_.reset();
  }
  // The record is built before acceptance so refused onsets are written as well.
  VoiceTiming r(Timestamp::now(), recordedMode(mode, simText_.has_value(), injected), p ? p->engineLabel() : "",
                w_.outputDeviceName(), w_.listener->voiceProcessing());
  r.injectedOnsetMs = injectedOnsetMs;
  onsetNs_ = event.hostNs;
  heardMs_ = 0;
  const bool idle = nothingReads(mode);
  // Accepted when recognition is loaded (or the text is simulated) and either nothing reads or a
  // player is attached whose read has not ended.
  const bool accepted = (ready_.load() || simText_) && (idle || (p && !p->hasEnded()));
  if (!accepted) {
    r.outcome = "noReader";
    write(std::move(r));
    simText_.reset();
    return;
  }
  // How long ago the onset was, clamped to 0 if the event time is ahead of the clock.
  const std::uint64_t ago = now > event.hostNs ? now - event.hostNs : 0;
  // Idle has no read position. Held and reply modes pause the read back at the onset. vad only
  // notes the moment: its pause waits until command() knows the words are a command.
  if (idle) {
    moment_.reset();
  } else if (pausesAtOnset(mode)) {
    moment_ = p->commandPause(ago);
  } else {
    moment_ = p->momentAgo(ago);
  }
  if (idle || pausesAtOnset(mode)) {
    // Measured from the onset to just after the pause, so it includes the pause call itself.
    r.pauseMs = msBetween(event.hostNs, dispatch::monotonicNanos());
    if (r.injectedOnsetMs) r.trueOnsetToPauseMs = *r.pauseMs - *r.injectedOnsetMs;
  }
  if (moment_) {
    r.sentence = moment_->sentence;
    r.quote = moment_->text;
    r.intoSentenceSec = moment_->intoSentenceSec;
  }
  // Only audio utterances get a recognition session.
  if (!simText_) session_ = w_.transcriber->begin();
  withheld_.clear();
  withheldFrames_ = 0;
  rec_ = std::move(r);
  mode_ = mode;
  injected_ = injected.has_value();
  status("Listening…");
  // Recognition could not open a session: nothing will hear this utterance, so it ends here as
  // a blip and the read resumes, rather than leaving the hotkey deaf until the read ends.
  if (!simText_ && !session_) tooShort();
}

// An end with no open utterance is ignored. The state is moved out at once so a new onset can open
// while recognition still finishes this one.
void VoiceController::end(const Listener::Event& event) {
  if (!rec_ || (!session_ && !simText_)) return;
  const auto sim = std::move(simText_);
  simText_.reset();
  auto session = std::move(session_);
  session_.reset();
  withheld_.clear();
  withheldFrames_ = 0;
  VoiceTiming r = std::move(*rec_);
  rec_.reset();
  // Disarmed while the command is worked out; rearmSoon() re-arms if the read is still playing.
  w_.listener->setArmed(false);
  r.utteranceMs = msBetween(onsetNs_, event.hostNs);
  // Holds tagged with an injection skipped measuring its offset at onset; the listener may report
  // the injection start only after that, so it is measured here.
  if (!r.injectedOnsetMs && injected_ && injOnsetNs_) {
    r.injectedOnsetMs = signedMs(*injOnsetNs_, onsetNs_);
  }
  if (r.pauseMs && r.injectedOnsetMs) r.trueOnsetToPauseMs = *r.pauseMs - *r.injectedOnsetMs;
  if (!sim) {
    log("voice: " + Log::whole(heardMs_) + " ms of mic audio in a " +
        Log::whole(*r.utteranceMs) + " ms utterance");
  }
  const auto moment = moment_;
  const Mode mode = mode_;
  const std::uint64_t endNs = event.hostNs;
  // The detector ends an utterance a while after its last voiced frame; a release ends it at once.
  const Speech speech{event.speechMs, onsetNs_,
                      std::min(endNs, onsetNs_ + static_cast<std::uint64_t>(std::max(0.0, event.speechMs) * 1e6))};
  std::weak_ptr<VoiceController> weak = weak_from_this();
  // Everything is captured by value, so command() does not read the controller's open-utterance
  // state, which may already belong to the next utterance.
  auto run = [weak, r, mode, moment, endNs, speech](Words words) {
    dispatch::global().async([weak, r, mode, moment, endNs, speech, words = std::move(words)] {
      if (auto s = weak.lock()) s->command(r, mode, words, moment, endNs, speech);
    });
  };
  if (sim) {
    // Simulated words are treated as inside the grammar, fully confident and on time.
    run({*sim, false, 1, false});
  } else {
    // The session is captured so its flags can be read once recognition finishes.
    w_.transcriber->finish(session, [run, session](std::string transcript) {
      run({std::move(transcript), session->outsideGrammar(), session->confidence(), session->fellBehind()});
    });
  }
}

// A blip resumes the read only if its mode paused it at onset; vad never paused it.
void VoiceController::tooShort() {
  if (!rec_) return;
  VoiceTiming r = std::move(*rec_);
  rec_.reset();
  r.outcome = "blip";
  closeSession();
  simText_.reset();
  if (auto p = player(); p && pausesAtOnset(mode_)) p->commandResume(std::nullopt);
  write(std::move(r));
  status("");
}

// ---- Replies ----

void VoiceController::listenForReply() {
  // Returns without listening when an utterance is open, recognition is not ready, or the read has
  // ended. The reply is reply mode with a player attached and idleReply without one.
  w_.listener->queue().async([weak = weak_from_this()] {
    auto s = weak.lock();
    if (!s || s->rec_ || !s->ready_.load()) return;
    auto p = s->player();
    if (p && p->hasEnded()) return;
    const std::uint64_t now = dispatch::monotonicNanos();
    s->nextMode_ = p ? Mode::reply : Mode::idleReply;
    s->holdDownNs_ = now;
    s->handle(Listener::Event::onset(now, 0, s->w_.listener->floorDb()));
    // If onset refused the utterance or opened no session, there is no push-to-talk or polling.
    if (!s->session_) return;
    s->w_.listener->beginPTT();
    s->status(p ? "Keep reading?" : "Read it?");
    auto session = s->session_;
    // Polling starts with both the start and the last change at now and no text yet.
    s->w_.listener->queue().asyncAfter(kReplyTick, [weak, session, now] {
      if (auto c = weak.lock()) c->tick(session, now, "", now);
    });
  });
}

void VoiceController::tick(std::shared_ptr<Transcriber::Session> session, std::uint64_t start, std::string last,
                           std::uint64_t lastChange) {
  // A tick for a session that was closed or replaced stops polling.
  if (!session || session != session_) return;
  const std::uint64_t now = dispatch::monotonicNanos();
  const std::string text = session->finalText() + session->volatileText();
  if (text != last) {
    last = text;
    lastChange = now;
  }
  const double elapsed = msBetween(start, now);
  const double quiet = msBetween(lastChange, now);
  bool over = false;
  // Silence ends after kReplySilenceMs. Words end when resume, pause or stop has been unchanged
  // for kReplyWordSettleMs, when any text has been unchanged for kReplySettleMs, or after
  // kReplyLongestMs in all.
  if (text::trim(text).empty()) {
    over = elapsed > kReplySilenceMs;
  } else {
    const auto kind = VoiceCommand::parse(text, true).kind();
    const bool settlesSooner = kind == CommandKind::resume || kind == CommandKind::pause || kind == CommandKind::stop;
    over = (settlesSooner && quiet > kReplyWordSettleMs) || elapsed > kReplyLongestMs || quiet > kReplySettleMs;
  }
  if (over) {
    w_.listener->endPTT();
    // The time spent listening stands in for the speech length.
    handle(Listener::Event::end(now, elapsed));
    return;
  }
  // The next tick carries the last text and when it changed, so quiet is measured across ticks.
  w_.listener->queue().asyncAfter(kReplyTick, [weak = weak_from_this(), session, start, last, lastChange] {
    if (auto c = weak.lock()) c->tick(session, start, last, lastChange);
  });
}

// ---- The command ----

std::string_view VoiceController::modeName(Mode mode) {
  switch (mode) {
    case Mode::vad:
      return "vad";
    case Mode::hold:
      return "hold";
    case Mode::idle:
      return "idle";
    case Mode::reply:
      return "reply";
    case Mode::idleReply:
      return "idleReply";
  }
  // Reached only for a value outside the enum's cases.
  return "vad";
}

VoiceCommand VoiceController::interpret(const VoiceCommand& command, const std::string& transcript, Mode mode,
                                        bool aiAllowed) {
  // Only the detector's onsets may be speech not meant for Orvak.
  const bool liberal = mode != Mode::vad;
  if (command.kind() == CommandKind::ask && !liberal) {
    static const std::array<std::string_view, 12> questionWords{"this",   "that",    "it",   "they", "he",    "she",
                                                                "author", "article", "page", "mean", "orvak", "listen"};
    for (const auto& w : lowerWords(transcript, true)) {
      if (std::find(questionWords.begin(), questionWords.end(), w) != questionWords.end()) return command;
    }
    return VoiceCommand(CommandKind::unrecognized);
  }
  // In a liberal mode with AI allowed, unrecognized speech of more than two space-separated words
  // is asked as a question: "why did rome fall" becomes an ask.
  if (command.kind() == CommandKind::unrecognized && liberal && aiAllowed && lowerWords(transcript, false).size() > 2) {
    return VoiceCommand::ask(std::string(text::trim(transcript)));
  }
  return command;
}

VoiceCommand VoiceController::understood(const std::string& transcript, bool outsideGrammar) {
  auto command = VoiceCommand::parse(transcript, true);
  // Speech that fitted none of the command phrases may still hold a command's words ("go back to
  // sleep"); only what carries the speaker's own words is taken from it.
  const auto kind = command.kind();
  // Text-carrying kinds keep their words even outside the grammar; any other kind found there is
  // refused.
  if (outsideGrammar && !VoiceCommand::carriesText(kind) && kind != CommandKind::empty) {
    return VoiceCommand(CommandKind::unrecognized);
  }
  return command;
}

VoiceCommand VoiceController::heard(const std::string& transcript, bool outsideGrammar, double confidence, Mode mode) {
  const bool said = !text::trim(transcript).empty();
  // An empty transcript skips both confidence checks and is judged by parsing alone.
  if (confidence < kMinConfidence && said) return VoiceCommand(CommandKind::unrecognized);
  // Over the read nothing was asked: a bare "yes" or "no" is what other speech was bent into.
  if (mode == Mode::vad && voice::isBareAnswer(transcript)) return VoiceCommand(CommandKind::unrecognized);
  // Dictation's words alone are seldom what was said: a garbled "save a note …" comes back as "do
  // not know we go", which the liberal rule would ask as a question, a wrong action where a
  // refusal costs only a repeat. Outside the command phrases words ask only when they read as a
  // question.
  auto command = interpret(understood(transcript, outsideGrammar), transcript, mode, !outsideGrammar);
  // The second bar depends on the interpreted kind, so it can only be checked after
  // interpretation.
  if (said && confidence < confidenceBar(command.kind(), mode)) return VoiceCommand(CommandKind::unrecognized);
  return command;
}

double VoiceController::confidenceBar(VoiceCommand::Kind kind, Mode mode) {
  // Kinds that keep something need the higher kMinConfidenceToKeep unless the key was held. A note
  // heard by the detector faces it; a held note faces only kMinConfidence.
  const bool keyHeld = mode == Mode::hold || mode == Mode::idle;
  const bool keeps = kind == CommandKind::note || kind == CommandKind::highlight ||
                     kind == CommandKind::highlightParagraph || kind == CommandKind::writeDoc;
  return keeps && !keyHeld ? kMinConfidenceToKeep : kMinConfidence;
}

// Only detector onsets leave the read playing while the words are recognized.
bool VoiceController::pausesAtOnset(Mode mode) { return mode != Mode::vad; }

bool VoiceController::echoesRead(const std::string& transcript, const std::string& sentence) {
  return voice::echoesSpeech(transcript, sentence);
}

void VoiceController::command(VoiceTiming r, Mode mode, Words words, std::optional<ReadMoment> moment,
                              std::uint64_t endNs, Speech speech) {
  const std::uint64_t ready = dispatch::monotonicNanos();
  // Time from the end event to the words being ready on this queue.
  r.sttMs = msBetween(endNs, ready);
  r.transcript = words.transcript;
  const double lateMs = msBetween(speech.endNs, ready);
  // Words that came too late are dropped rather than acted on.
  if (words.fellBehind || lateMs > kLateSpeechMs) {
    drop(std::move(r), mode, words, lateMs, speech);
    return;
  }
  const std::string& transcript = words.transcript;
  auto cmd = heard(transcript, words.outsideGrammar, words.confidence, mode);
  // Unheld speech longer than kLongestUnheldCommandMs is taken as conversation and refused.
  const bool talk = mode == Mode::vad && speech.ms > kLongestUnheldCommandMs;
  if (talk) cmd = VoiceCommand(CommandKind::unrecognized);
  // Heard without the key while the read played: words that the sentence being read holds are
  // most likely the read itself coming back through the microphone.
  const bool ownSpeech = mode == Mode::vad && moment && echoesRead(transcript, moment->text);
  if (ownSpeech) cmd = VoiceCommand(CommandKind::empty);
  const std::string name(cmd.name());
  r.command = name;
  const auto heardLog = [&] {
    // Reparsing at confidence 1 gives the bar the kind would face, so the log can tell a
    // confidence refusal from the others.
    const double bar = confidenceBar(heard(transcript, words.outsideGrammar, 1, mode).kind(), mode);
    const std::string why = talk ? "talk, not a command" : refusal(transcript, words.confidence, bar, ownSpeech, cmd.kind());
    log(heardLine(mode, name, why, speech.ms, msBetween(speech.endNs, dispatch::monotonicNanos())));
  };
  // Between reads, the outcome is left unset and the command is prefixed "idle:".
  if (nothingReads(mode)) {
    idle(cmd, moment, transcript, r);
    heardLog();
    r.command = "idle:" + name;
    write(std::move(r));
    return;
  }
  // A reply that says nothing, is not understood, or asks to pause leaves the read paused and
  // tells how to go on.
  if (mode == Mode::reply &&
      (cmd.kind() == CommandKind::empty || cmd.kind() == CommandKind::unrecognized || cmd.kind() == CommandKind::pause)) {
    status("Paused · press play, or hold " + hotkeyGlyph() + " to ask");
    heardLog();
    r.command = "reply:" + name;
    write(std::move(r));
    return;
  }
  const auto p = player();
  const bool refused = cmd.kind() == CommandKind::empty || cmd.kind() == CommandKind::unrecognized;
  const bool held = pausesAtOnset(mode);
  if (!held && !refused && p) {
    // Only now are the words a command: the read pauses where it was when they began.
    p->commandPause(ready > speech.startNs ? ready - speech.startNs : 0);
    r.pauseMs = msBetween(speech.startNs, dispatch::monotonicNanos());
    if (r.injectedOnsetMs) r.trueOnsetToPauseMs = *r.pauseMs - *r.injectedOnsetMs;
  }
  execute(cmd, moment, transcript, r, p);
  r.commandMs = msBetween(ready, dispatch::monotonicNanos());
  // Refused detector speech never paused the read, so there is nothing to resume.
  if (held || !refused) resumeAfter(cmd, moment, p);
  r.endToResumeMs = msBetween(endNs, dispatch::monotonicNanos());
  // "falseTrigger" covers empty commands, including the read's own voice coming back.
  r.outcome = cmd.kind() == CommandKind::empty ? "falseTrigger" : "handled";
  heardLog();
  write(std::move(r));
  rearmSoon();
}

void VoiceController::drop(VoiceTiming r, Mode mode, const Words& words, double lateMs, Speech speech) {
  const std::string why = words.fellBehind ? std::string("recognition fell behind the speech")
                                           : "words ready " + Log::whole(lateMs) + " ms after the speech";
  log(heardLine(mode, "", "too late, " + why, speech.ms, lateMs));
  r.outcome = "late";
  if (mode == Mode::reply) {
    status("Paused · press play, or hold " + hotkeyGlyph() + " to ask");
  } else {
    status("");
    // Only a read paused at onset is resumed; a vad utterance never paused it, and idle modes have
    // none.
    if (auto p = player(); p && pausesAtOnset(mode) && !nothingReads(mode)) p->commandResume(std::nullopt);
  }
  write(std::move(r));
  rearmSoon();
}

void VoiceController::rearmSoon() {
  // Re-arms only if the read is still playing when the delay is over.
  w_.listener->queue().asyncAfter(0.25, [weak = weak_from_this()] {
    auto s = weak.lock();
    if (!s) return;
    if (auto p = s->player(); p && p->isPlaying()) s->w_.listener->setArmed(true);
  });
}

void VoiceController::execute(const VoiceCommand& cmd, const std::optional<ReadMoment>& moment,
                              const std::string& transcript, VoiceTiming& r, const std::shared_ptr<VoicePlayer>& p) {
  const std::string& text = cmd.payload();
  // Without a moment the saved quote is empty and the sentence index is unset.
  const auto docSentence = moment ? std::optional<std::int64_t>(moment->docSentence) : std::nullopt;
  const std::string quote = moment ? moment->text : std::string();
  switch (cmd.kind()) {
    case CommandKind::writeDoc:
      r.noteText = text;
      onMain([text, moment](VoiceController& s) {
        if (s.onWriteDoc) s.onWriteDoc(text, moment);
      });
      status("Writing a document…");
      break;
    case CommandKind::note:
      r.noteText = text;
      save(p, ResearchItem::Kind::note, quote, text, docSentence, transcript, "Note saved ✓");
      break;
    case CommandKind::ask:
      r.noteText = text;
      onMain([text, moment](VoiceController& s) { s.answers_->answer("ask", text, moment); });
      break;
    case CommandKind::define:
      onMain([text](VoiceController& s) { s.define(text); });
      break;
    case CommandKind::highlight:
      save(p, ResearchItem::Kind::highlight, quote, std::nullopt, docSentence, transcript, "Highlighted ✓");
      break;
    case CommandKind::highlightParagraph: {
      std::string paragraph = quote;
      // Uses the whole paragraph when the player can supply it, otherwise only the sentence.
      if (moment && p && p->spokenFrom()) {
        if (auto whole = p->paragraph(moment->sentence)) paragraph = *whole;
      }
      save(p, ResearchItem::Kind::highlight, paragraph, std::nullopt, docSentence, transcript,
           "Highlighted ✓ the whole paragraph");
      break;
    }
    // These only set a status; moving the read is resumeAfter()'s jump.
    case CommandKind::skipAhead:
      status("Skipping ahead");
      break;
    case CommandKind::goBack:
      status("Going back");
      break;
    case CommandKind::summarize:
      onMain([moment](VoiceController& s) { s.answers_->answer("summary", "", moment); });
      break;
    case CommandKind::summarizeSection:
      onMain([moment](VoiceController& s) { s.answers_->answer("section", "", moment); });
      break;
    case CommandKind::pause:
      status("Paused");
      break;
    case CommandKind::faster:
    case CommandKind::slower:
      speed(cmd.kind() == CommandKind::faster);
      break;
    case CommandKind::repeatThat:
      status("Again");
      break;
    case CommandKind::nextSection:
      if (p) p->skipParagraph(1, true);
      status("Next section");
      break;
    case CommandKind::previousSection:
      if (p) p->skipParagraph(-1, true);
      status("Back to the section start");
      break;
    case CommandKind::nextParagraph:
      if (p) p->skipParagraph(1, false);
      status("Next paragraph");
      break;
    case CommandKind::previousParagraph:
      if (p) p->skipParagraph(-1, false);
      status("Back a paragraph");
      break;
    case CommandKind::resume:
      status("Resuming");
      break;
    case CommandKind::stop:
      onMain([](VoiceController& s) {
        if (s.onStop) s.onStop();
      });
      break;
    case CommandKind::startOver:
      onMain([](VoiceController& s) {
        if (s.onStartOver) s.onStartOver();
      });
      break;
    case CommandKind::readFromHere:
      onMain([](VoiceController& s) {
        if (s.onReadFromHere) s.onReadFromHere();
      });
      break;
    case CommandKind::unrecognized:
      status(didNotCatch(transcript));
      break;
    case CommandKind::empty:
      status("");
      break;
  }
}

void VoiceController::resumeAfter(const VoiceCommand& cmd, const std::optional<ReadMoment>& moment,
                                  const std::shared_ptr<VoicePlayer>& p) {
  if (!p) return;
  // A goBack within 2 s of the first sentence of a read that began later than the start steps back
  // before that start.
  if (cmd.kind() == CommandKind::goBack && moment && moment->playingSentence == 0 && moment->intoSentenceSec <= 2) {
    if (const auto from = p->spokenFrom(); from && *from > 0) {
      p->backPastStart();
      return;
    }
  }
  switch (cmd.kind()) {
    case CommandKind::ask:
    case CommandKind::define:
    case CommandKind::summarize:
    case CommandKind::summarizeSection:
    case CommandKind::pause:
    case CommandKind::stop:
    case CommandKind::startOver:
    case CommandKind::readFromHere:
      return;  // answers, definitions and the application continue or end the read themselves
    default:
      break;
  }
  std::optional<int> jump;
  if (moment && !VoiceCommand::carriesText(cmd.kind())) {
    if (cmd.kind() == CommandKind::skipAhead) {
      jump = moment->playingSentence + 1;
    } else if (cmd.kind() == CommandKind::repeatThat || cmd.kind() == CommandKind::goBack) {
      // Example: playing sentence 5, 3.1 s in, repeats 5; 1.5 s in goes to 4; sentence 0 stays at
      // 0.
      jump = moment->intoSentenceSec > 2 ? moment->playingSentence : std::max(0, moment->playingSentence - 1);
    }
  }
  p->commandResume(jump);
}

// Pauses at the current position and returns it; none when there is no player or the read has
// ended.
std::optional<ReadMoment> VoiceController::holdRead(const std::shared_ptr<VoicePlayer>& p) {
  if (!p || p->hasEnded()) return std::nullopt;
  return p->commandPause(0);
}

// Typed highlights and notes run through execute() and resumeAfter() like spoken ones; the timing
// record is never written.
void VoiceController::keep(const VoiceCommand& command, const std::optional<ReadMoment>& moment,
                           const std::shared_ptr<VoicePlayer>& p) {
  if (!p) return;
  std::string said;
  if (command.kind() == CommandKind::highlight) {
    said = "highlight that";
  } else if (command.kind() == CommandKind::note) {
    said = "save a note: " + command.payload();
  } else {
    p->commandResume(std::nullopt);  // nothing else is asked this way; the read goes on
    return;
  }
  VoiceTiming unheard(Timestamp::now(), "typed", p->engineLabel(), "", false);
  execute(command, moment, said, unheard, p);
  resumeAfter(command, moment, p);
}

void VoiceController::idle(const VoiceCommand& cmd, const std::optional<ReadMoment>&, const std::string& transcript,
                           VoiceTiming& r) {
  const std::string g = hotkeyGlyph();
  // exchange clears the flag so only this utterance goes to the library.
  if (libraryHold_.exchange(false)) {
    const std::string trimmed(text::trim(transcript));
    if (trimmed.empty()) {
      status("Didn't hear anything. Hold " + g + " and ask");
    } else {
      status("");
      onMain([trimmed](VoiceController& s) {
        if (s.libraryAsk) s.libraryAsk(trimmed);
      });
    }
    return;
  }
  switch (cmd.kind()) {
    case CommandKind::ask:
      r.noteText = cmd.payload();
      onMain([text = cmd.payload()](VoiceController& s) { s.answers_->answerBefore("ask", text); });
      break;
    case CommandKind::define:
      onMain([text = cmd.payload()](VoiceController& s) { s.define(text); });
      break;
    case CommandKind::summarize:
    case CommandKind::summarizeSection:
      onMain([](VoiceController& s) { s.answers_->answerBefore("summary", ""); });
      break;
    case CommandKind::resume:
    case CommandKind::startOver:
    case CommandKind::readFromHere:
      onMain([](VoiceController& s) {
        if (s.onReadAt) s.onReadAt(std::nullopt);
      });
      break;
    case CommandKind::stop:
    case CommandKind::pause:
      status("");
      break;
    case CommandKind::unrecognized:
      status(didNotCatch(transcript));
      break;
    case CommandKind::empty:
      status("Didn't hear anything. Hold " + g + " and ask, or double-tap to read");
      break;
    // Any other kind needs a read playing.
    default:
      status("Double-tap " + g + " to start reading first");
      break;
  }
}

// The item is tagged with the player's source and engine when a player exists. The completion
// reports the outcome and calls onSaved only when the item was kept.
void VoiceController::save(const std::shared_ptr<VoicePlayer>& p, ResearchItem::Kind kind, std::string quote,
                           std::optional<std::string> note, std::optional<std::int64_t> sentence,
                           const std::string& transcript, std::string saved) {
  ResearchItem item;
  item.ts = Date::now();
  item.kind = kind;
  item.quote = std::move(quote);
  item.note = std::move(note);
  item.transcript = transcript;
  if (p) {
    const auto source = p->source();
    item.app = source.app;
    item.windowTitle = source.windowTitle;
    item.url = source.url;
    item.engine = p->engineLabel();
  }
  item.sentenceIndex = sentence;
  std::weak_ptr<VoiceController> weak = weak_from_this();
  saveResearchOn(
      *saves_, w_.store, std::move(item), w_.graph, w_.playSound,
      [weak](const std::string& line) {
        if (auto s = weak.lock()) s->log(line);
      },
      [weak, saved = std::move(saved)](bool kept) {
        auto s = weak.lock();
        if (!s) return;
        s->status(kept ? saved : "Couldn't save — see log");
        if (kept && s->onSaved) s->onSaved();
      });
}

float VoiceController::speedStep(float current, bool faster) {
  if (faster) {
    // The 0.01 nudge moves a speed sitting on a step past it: 1.0 faster becomes 1.25, 1.75
    // becomes 2.0, and 1.1 becomes 1.25.
    const float v = current + 0.01f;
    for (float step : {0.8f, 1.0f, 1.25f, 1.5f, 1.75f}) {
      if (step > v) return step;
    }
    return 2.0f;
  }
  // Slower works the same way: 1.0 becomes 0.8, and anything above 2.01 drops to 2.0.
  const float v = current - 0.01f;
  if (v > 2.0f) return 2.0f;
  for (float step : {1.75f, 1.5f, 1.25f, 1.0f}) {
    if (step < v) return step;
  }
  return 0.8f;
}

void VoiceController::speed(bool faster) {
  auto p = player();
  // Uses the playing speed, else the saved preference, else 1.
  const float current = p ? p->currentSpeed() : (w_.prefs ? w_.prefs->speed() : 1.0f);
  const float next = speedStep(current, faster);
  onMain([next](VoiceController& s) {
    if (s.w_.prefs) s.w_.prefs->setSpeed(next);
  });
  // An unchanged speed means an end of the range was reached. Whole values print without decimals:
  // "Speed 2×", "Speed 1.25×".
  if (std::abs(next - current) > 1e-4f) {
    char buf[32];
    if (next == std::floor(next)) {
      std::snprintf(buf, sizeof buf, "%d", static_cast<int>(next));
    } else {
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(next));
    }
    status(std::string("Speed ") + buf + "×");
  } else {
    status(faster ? "That's the fastest" : "That's the slowest");
  }
}

std::string VoiceController::didNotCatch(const std::string& transcript) {
  // Offers a suggested phrase when one exists; otherwise it quotes the first 40 graphemes.
  if (const auto hint = VoiceCommand::suggestion(transcript)) return "Didn't catch that. Try “" + *hint + "”";
  return "Didn't catch that: “" + std::string(text::graphemePrefix(transcript, 40)) + "”";
}

void VoiceController::define(const std::string& word) {
  const std::uint64_t found = dispatch::monotonicNanos();
  const auto entry = w_.dictionary ? w_.dictionary->entry(word) : std::nullopt;
  const auto spoken = entry ? Definition::spoken(word, *entry) : std::nullopt;
  if (!spoken) {
    status("No dictionary entry for “" + word + "”");
    // With no entry, the read resumes at once.
    if (auto p = player()) p->commandResume(std::nullopt);
    return;
  }
  status(*spoken);
  log("define: entry found, " + std::to_string(text::graphemeCount(*spoken)) + " chars" +
      (Privacy::keepTextInLogs() ? " · " + *spoken : std::string()));
  // The answers' engine is preferred; otherwise an on-device engine is made from prefs.
  std::shared_ptr<SpeechEngine> engine =
      answers_->context.makeAnswerEngine ? answers_->context.makeAnswerEngine() : nullptr;
  if (!engine) {
    EngineConfig config;
    if (w_.prefs) config.onDeviceVoice = w_.prefs->onDeviceVoice();
    engine = EngineFactory::make(Vendor::onDevice, config, {.synth = answers_->context.synth});
  }
  definer_->say(*spoken, engine, w_.prefs ? w_.prefs->pronunciations() : std::vector<Pronunciation>{},
                [weak = weak_from_this(), found] {
                  auto s = weak.lock();
                  if (!s) return;
                  s->log("define: spoken in " +
                         Log::whole(msBetween(found, dispatch::monotonicNanos())) +
                         " ms, resuming");
                  // The read resumes only after the definition has been spoken.
                  if (auto p = s->player()) p->commandResume(std::nullopt);
                });
}

// ---- Records ----

std::string VoiceController::refusal(const std::string& transcript, double confidence, double bar, bool ownSpeech,
                                     VoiceCommand::Kind kind) {
  // Checks run in order: own speech, nothing heard, low confidence, not a command. An empty string
  // means the command was acted on.
  if (ownSpeech) return "own speech";
  if (text::trim(transcript).empty() || kind == CommandKind::empty) return "nothing heard";
  if (confidence < bar) {
    char figure[16];
    std::snprintf(figure, sizeof figure, "%.2f", confidence);
    return std::string("below confidence (") + figure + ")";
  }
  if (kind == CommandKind::unrecognized) return "not a command";
  return "";
}

std::string VoiceController::heardLine(Mode mode, std::string_view command, const std::string& refused,
                                       double speechMs, double toActionMs) {
  // Example: "voice: heard 820 ms (vad) → acted note · end of speech→action 310 ms".
  return "voice: heard " + Log::whole(speechMs) + " ms (" + std::string(modeName(mode)) + ") → " +
         (refused.empty() ? "acted " + std::string(command) : "refused, " + refused) + " · end of speech→action " +
         Log::whole(toActionMs) + " ms";
}

std::string VoiceController::summary(const VoiceTiming& r, bool withText) {
  // Example: "voice handled vad → note · pause 120 ms (true onset –) · stt 300 ms · end→resume 450
  // ms".
  std::string line = "voice " + r.outcome + " " + r.mode;
  if (withText) line += " “" + r.transcript.value_or("") + "”";
  line += " → " + r.command.value_or("-") + " · pause " + figure(r.pauseMs) + " ms (true onset " +
          figure(r.trueOnsetToPauseMs) + ") · stt " + figure(r.sttMs) + " ms · end→resume " + figure(r.endToResumeMs) +
          " ms";
  return line;
}

void VoiceController::write(VoiceTiming r) const {
  const bool withText = Privacy::keepTextInLogs();
  // Unless text may be kept in logs, the transcript, note and quote are stripped before the record
  // is appended or summarized.
  if (!withText) {
    r.transcript.reset();
    r.noteText.reset();
    r.quote.reset();
  }
  const auto failure = JSONL::append(r, w_.voiceLog);
  log(summary(r, withText));
  // A failed append is only logged; the summary line has already been written.
  if (failure) log("voice: record not written: " + *failure);
}

}  // namespace orvak
