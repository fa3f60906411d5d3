// Construction, the shared fields, starting a read and feeding the engine.
#include "app/player/player.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/audio/earcon.h"
#include "app/capture/document_more.h"
#include "core/base/log.h"
#include "core/base/timing.h"
#include "core/page/privacy.h"
#include "core/speech/sentence_splitter.h"
#include "core/speech/speech_text.h"
#include "core/text/grapheme_text.h"

namespace orvak {

namespace {

// Up to this many leading characters of a sentence form the probe that `locate` searches for in
// the text; a sentence shorter than that is matched by all of its characters.
constexpr std::size_t kProbeChars = 24;
// Bytes of text split per turn of the player queue: the first stretch small, for the first sound,
// the others a few milliseconds of work each, the longest a stop or a chunk of audio waits.
constexpr std::size_t kFirstStretchBytes = 16 << 10;
// 64 KiB. A stretch bigger than this before the start point, or after the end point, is not split
// in the first turn; `splitStep` works through it one stretch per turn instead.
constexpr std::size_t kStretchBytes = 64 << 10;

// Process-wide and atomic, so any thread may read them or call the setters below. The setters
// refuse non-finite values; keep-behind accepts 0, but the trim step must be above 0.
std::atomic<double> gKeepBehindSec{600};
std::atomic<double> gTrimStepSec{120};

}  // namespace

// The timing record reads the engine's model and voice here, before the engine is moved into the
// setup on the next lines.
Player::Setup Player::forRead(Vendor vendor, std::shared_ptr<SpeechEngine> engine, const std::string& source,
                              std::uint64_t t0, double eventLagMs, const ReadOptions& opts) {
  Setup setup;
  setup.q = dispatch::makeQueue("orvak.player");
  setup.rec =
      ReadTiming(Timestamp::now(), std::string(rawValue(vendor)), engine->model(), engine->voice(), source, eventLagMs);
  setup.engine = std::move(engine);
  setup.opts = opts;
  setup.t0 = t0;
  return setup;
}

// Every Player must live in a shared_ptr, because its queued tasks capture shared_from_this().
std::shared_ptr<Player> Player::make(Setup setup) { return std::shared_ptr<Player>(new Player(std::move(setup))); }

// `sr_` reads the sample rate from `engine_`, which by then already holds the engine moved out of
// the setup.
Player::Player(Setup setup)
    : engine_(std::move(setup.engine)),
      opts_(std::move(setup.opts)),
      q_(std::move(setup.q)),
      t0_(setup.t0),
      wallStartMs_(dispatch::wallMillis()),
      graph_(std::move(setup.graph)),
      pronunciations_(std::move(setup.pronunciations)),
      rec_(std::move(setup.rec)),
      sr_(engine_->sampleRate()),
      speed_(setup.speed) {}

Player::~Player() = default;

// Posts `f` asynchronously; it never runs inside the caller's frame.
void Player::toMain(std::function<void()> f) const { dispatch::main().async(std::move(f)); }

// ---- Shared fields ----

Player::Source Player::source() const {
  // The fields from here to `setReplaces` are shared with other threads. Each getter returns a
  // copy taken under `lock_`, and each setter moves its value in under it.
  std::lock_guard lock(lock_);
  return source_;
}
void Player::setSource(Source s) {
  std::lock_guard lock(lock_);
  source_ = std::move(s);
}
std::optional<std::string> Player::readKey() const {
  std::lock_guard lock(lock_);
  return readKey_;
}
void Player::setReadKey(std::optional<std::string> key) {
  std::lock_guard lock(lock_);
  readKey_ = std::move(key);
}
std::string Player::startSnippet() const {
  std::lock_guard lock(lock_);
  return startSnippet_;
}
void Player::setStartSnippet(std::string snippet) {
  std::lock_guard lock(lock_);
  startSnippet_ = std::move(snippet);
}
std::optional<Player::Spoken> Player::spoken() const {
  std::lock_guard lock(lock_);
  return spoken_;
}
std::optional<int> Player::spokenFrom() const {
  std::lock_guard lock(lock_);
  // None until `speak` has stored a text.
  if (!spoken_) return std::nullopt;
  return spoken_->from;
}
std::optional<int> Player::spokenUntil() const {
  std::lock_guard lock(lock_);
  return spokenUntil_;
}
std::optional<Player::EndPosition> Player::endPosition() const {
  std::lock_guard lock(lock_);
  return endPosition_;
}
std::shared_ptr<Player> Player::replaces() const {
  std::lock_guard lock(lock_);
  // Held weakly: this returns null once the replaced player has been destroyed.
  return replaces_.lock();
}
void Player::setReplaces(const std::shared_ptr<Player>& failed) {
  std::lock_guard lock(lock_);
  replaces_ = failed;
}

void Player::setOnPlaybackStarted(std::function<void()> f) {
  // The callback is stored on the player queue, so it is only ever touched there, and it takes
  // effect after any tasks already queued.
  q_->async([self = shared_from_this(), f = std::move(f)]() mutable { self->onPlaybackStarted_ = std::move(f); });
}
void Player::setOnPlaybackEnded(std::function<void()> f) {
  q_->async([self = shared_from_this(), f = std::move(f)]() mutable { self->onPlaybackEnded_ = std::move(f); });
}

double Player::keepBehindSec() { return gKeepBehindSec.load(); }
double Player::trimStepSec() { return gTrimStepSec.load(); }
bool Player::setKeepBehindSec(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return false;
  gKeepBehindSec.store(seconds);
  return true;
}
bool Player::setTrimStepSec(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return false;
  gTrimStepSec.store(seconds);
  return true;
}

// ---- Notes ----

void Player::note(const std::string& text) {
  // Each event is stored as "<ms since t0_> <text> @s<sentence at the play position>", for example
  // "1520 page cut at 4000 nodes @s3".
  const auto ms = static_cast<std::int64_t>(Clock::ms(t0_));
  rec_.events.push_back(std::to_string(ms) + " " + text + " @s" + std::to_string(timeline_.sentence(playedUpTo_)));
}

// ---- Starting ----

void Player::begin() {
  // The claim on the graph happens on the caller's thread. Setting up the audio waits for the
  // player queue.
  graph_->claim(this);
  q_->async([self = shared_from_this()] { self->beginOnQueue(); });
}

void Player::beginOnQueue() {
  // A read that ended before this queued start ran does nothing at all.
  if (ended_) return;
  rec_.audioGraphMs = graph_->ensure(sr_);
  if (!graph_->engine().isRunning()) {
    // Nothing could be heard: saying sentences as if they were would report a read that never
    // happened.
    const std::string message = "the audio output could not start (" + graph_->engine().deviceName() + ")";
    rec_.errors.push_back(message);
    Log::write("player: " + message);
    finish("error");
    return;
  }
  // The sink is set before `prepare`, so the engine already has somewhere to deliver what it
  // produces.
  applyVolume();
  if (opts_.earcon) graph_->playCue(Earcon::samples(Earcon::Kind::start));
  graph_->pitch()->setRate(speed_);
  engine_->setSink(shared_from_this());
  engine_->prepare();
}

void Player::applyVolume() { graph_->engine().mainMixer().setOutputVolume(opts_.mute ? 0.0f : 1.0f); }

void Player::speak(std::string_view given, std::shared_ptr<const Capture> capture, int from, std::string reason,
                   std::optional<int> until) {
  // The size before the cut is kept, so the queue side can note how much was dropped.
  const std::size_t givenBytes = given.size();
  std::string text(given.substr(0, text::cutPoint(given, kTextLimitBytes)));
  {
    // Stored at once under the lock, so other threads see the new text before the queued work has
    // run.
    std::lock_guard lock(lock_);
    spoken_ = Spoken{text, capture, from};
    spokenUntil_ = until;
  }
  // The time is taken when `speak` is called, not when the queue gets to the work.
  const double captureDoneMs = Clock::ms(t0_);
  q_->async([self = shared_from_this(), text = std::move(text), capture = std::move(capture), from,
             reason = std::move(reason), until, captureDoneMs, givenBytes]() mutable {
    if (self->ended_) return;
    self->text_ = std::move(text);
    self->speakOnQueue(capture, from, reason, until, captureDoneMs, givenBytes);
  });
}

void Player::speakOnQueue(const std::shared_ptr<const Capture>& capture, int from, const std::string& reason,
                          std::optional<int> until, double captureDoneMs, std::size_t givenBytes) {
  from_ = from;
  if (capture) {
    rec_.captureDoneMs = captureDoneMs;
    // The stages the capture and the session marked are this read's only when they were taken for it.
    if (capture->askedAt == t0_) stagesBefore_ = capture->stages;
    rec_.app = capture->appName;
    rec_.bundleId = capture->bundleId;
    rec_.axWalkMs = capture->axWalkTotalMs;
    rec_.axAttempts = capture->attempts;
    rec_.cleanMs = capture->cleanMs;
    rec_.captureStrategy = capture->clean.regionStrategy;
    rec_.docsSetup = capture->docsSetup;
    rec_.score = capture->clean.score.score;
    headingStarts_ = capture->clean.headingStarts;
    // A read with an end point never waits for more text.
    awaitsMore_ = DocumentMore::goesOn(*capture) && !until;
    if (capture->cutAtNodes) note("page cut at " + std::to_string(*capture->cutAtNodes) + " nodes");
    if (capture->cutByTime) note("page cut: the walk ran out of time");
    if (capture->cutByDepth) note("page cut: parts nested too deep were left out");
    if (capture->cutByCycle) note("page cut: the window's tree leads back into itself");
    if (capture->cutAtTextBytes) {
      note("page cut at " + std::to_string(*capture->cutAtTextBytes) + " bytes of text: the rest is not read");
    }
  } else {
    rec_.captureDoneMs.reset();
  }
  if (givenBytes > text_.size()) {
    const std::string cut = "page cut at " + std::to_string(text_.size()) + " of " + std::to_string(givenBytes) +
                            " bytes of text: the rest is not read";
    note(cut);
    Log::write("player: " + cut);
  }

  // Character offsets become byte offsets by walking the text up to them and no further.
  const std::string_view whole(text_);
  // Example: from = 500 in a 300-character text. The prefix is the whole text, so startByte equals
  // its size and start = 300. A negative from counts as 0.
  const int wanted = std::max(from, 0);
  const std::size_t startByte = text::graphemePrefix(whole, wanted).size();
  const int start = startByte < whole.size() ? wanted : std::min(wanted, text::graphemeCount(whole));
  std::size_t endByte = whole.size();
  if (until) {
    // Example: from 10 and until 40 give 30 characters. An until at or before from gives 0
    // characters, so nothing lies ahead.
    const int count = std::max(std::max(*until, from) - start, 0);
    endByte = startByte + text::graphemePrefix(whole.substr(startByte), count).size();
  }

  // Only a start past 0 has earlier text; its sentences are just counted into `base_` and never
  // spoken.
  if (from >= 1) before_.emplace(whole.substr(0, startByte), SentenceSplitter::kMaxSentenceChars);
  // The stream is given `start`, so the positions of its sentences are in characters of the whole
  // text.
  ahead_.emplace(whole.substr(startByte, endByte - startByte), SentenceSplitter::kMaxSentenceChars, start);
  after_.emplace(whole.substr(endByte), SentenceSplitter::kMaxSentenceChars);
  aheadByte_ = startByte;
  // The timeline starts empty for this text.
  timeline_ = AudioTimeline({}, sr_);

  rec_.startChar = from;
  rec_.startReason = reason;
  textReady_ = true;

  // An ordinary page is split whole in this first turn, the sentences before the start point
  // first, so that even the first sentences sent carry their numbers within the document.
  if (startByte <= kStretchBytes && before_) {
    for (const auto& s : before_->next(kStretchBytes)) base_ += SpeechText::speakable(s.text) ? 1 : 0;
  }
  // Splitting a small tail at once lets `after_->chars()` count it for the record. The sentences
  // themselves are thrown away.
  if (whole.size() - endByte <= kStretchBytes) after_->next(kStretchBytes);
  // The first stretch is kept small, so the first sentence reaches the engine sooner.
  take(ahead_->next(kFirstStretchBytes));
  afterStretch();
}

void Player::extend(std::string more, std::shared_ptr<const Capture> capture, bool continuesParagraph) {
  {
    std::lock_guard lock(lock_);
    if (spoken_) {
      // Mirrors the join for other threads reading `spoken_`. It only happens once a text has been
      // spoken.
      spoken_->text += continuesParagraph ? " " : "\n\n";
      spoken_->text += more;
      spoken_->capture = capture;
    }
  }
  q_->async([self = shared_from_this(), more = std::move(more), capture = std::move(capture),
             continuesParagraph]() mutable {
    self->extendOnQueue(std::move(more), std::move(capture), continuesParagraph);
  });
}

void Player::extendOnQueue(std::string more, std::shared_ptr<const Capture> capture, bool continuesParagraph) {
  // Dropped when the read has ended, has no text yet, or waits for no more.
  if (ended_ || !textReady_ || !awaitsMore_) return;
  // The streams read views of the text: it grows only once they are through with it.
  if (splitting()) {
    q_->async([self = shared_from_this(), more = std::move(more), capture = std::move(capture),
               continuesParagraph]() mutable {
      self->extendOnQueue(std::move(more), std::move(capture), continuesParagraph);
    });
    return;
  }
  // The sentence held back (the newest, not sent while more was awaited) goes on in `more`: it
  // is taken back and split again from its start.
  const bool rejoin = continuesParagraph && !sentences_.empty() && nextToSend_ < static_cast<int>(sentences_.size());
  // The +2 counts the two newline characters put between the old text and `more`.
  int firstChar = ahead_->chars() + after_->chars() + 2;
  std::size_t startByte = 0;
  if (rejoin) {
    // The sentence is undone everywhere it was recorded (range, bytes, text and timeline), and
    // splitting starts again at its first byte.
    firstChar = ranges_.back().start;
    startByte = bytes_.back().first;
    sentences_.pop_back();
    ranges_.pop_back();
    bytes_.pop_back();
    timeline_.dropLast();
    text_ += " ";
  } else {
    text_ += "\n\n";
    startByte = text_.size();
  }
  text_ += more;
  // The sentences before the start were already counted into `base_`.
  before_.reset();
  ahead_.emplace(std::string_view(text_).substr(startByte), SentenceSplitter::kMaxSentenceChars, firstChar);
  after_.emplace(std::string_view(), SentenceSplitter::kMaxSentenceChars);
  aheadByte_ = startByte;
  if (capture) headingStarts_ = capture->clean.headingStarts;
  splitStep();
}

void Player::noMore() {
  q_->async([self = shared_from_this()] {
    // With no more to wait for, the held-back last sentence can now go out.
    if (!self->awaitsMore_) return;
    self->awaitsMore_ = false;
    self->pumpSend();
  });
}

// One stretch per turn: the text before the start is finished first, then the text ahead, then the
// tail.
void Player::splitStep() {
  if (ended_) return;
  if (before_ && !before_->done()) {
    for (const auto& s : before_->next(kStretchBytes)) base_ += SpeechText::speakable(s.text) ? 1 : 0;
  } else if (!ahead_->done()) {
    take(ahead_->next(kStretchBytes));
  } else {
    after_->next(kStretchBytes);
  }
  afterStretch();
}

// Sentences that are not speakable are dropped. Byte ranges are made absolute by adding
// `aheadByte_`, the offset of the ahead stream in `text_`.
void Player::take(std::vector<SentenceSplitter::Placed> placed) {
  std::vector<std::string> fresh;
  for (auto& s : placed) {
    if (!SpeechText::speakable(s.text)) continue;
    ranges_.push_back({s.start, s.end});
    bytes_.emplace_back(aheadByte_ + s.byteStart, aheadByte_ + s.byteEnd);
    sentences_.push_back(s.text);
    fresh.push_back(std::move(s.text));
  }
  if (fresh.empty()) return;
  // Recorded once, from the first speakable sentence found.
  if (rec_.firstSentenceChars == 0) rec_.firstSentenceChars = ranges_.front().length();
  timeline_.append(std::move(fresh));
}

bool Player::splitting() const {
  return (before_ && !before_->done()) || (ahead_ && !ahead_->done()) || (after_ && !after_->done());
}

void Player::afterStretch() {
  // Document numbering: a sentence's local index plus `base_`.
  docSentences_ = base_ + static_cast<int>(sentences_.size());
  rec_.sentences = docSentences_;
  rec_.startSentence = base_;
  rec_.textChars = ahead_->chars() + after_->chars();
  if (sentences_.empty()) {
    // Nothing to say yet: with the whole text split (and counted for the record), nothing ever.
    if (!splitting()) finish("empty");
  } else {
    pumpSend();
    if (!stateTimer_) startStateTimer();
  }
  // Each stretch is a separate queue task, so a stop or a chunk of audio queued meanwhile runs in
  // between.
  if (!ended_ && splitting()) q_->async([self = shared_from_this()] { self->splitStep(); });
}

// Walks forward from `from` and finds each sentence by its probe. When the probe is not found, the
// sentence is placed at the cursor. Example: in "Hi. Yo." the sentence "Hi." matches at 0 and gets
// [0,3). The search for "Yo." starts at 3 and matches at 4, giving [4,7).
std::vector<text::GraphemeRange> Player::locate(const std::vector<std::string>& sentences, std::string_view text,
                                                int from) {
  const text::GraphemeText chars{std::string(text)};
  const int length = chars.size();
  int cursor = std::clamp(from, 0, length);
  std::vector<text::GraphemeRange> out;
  out.reserve(sentences.size());
  for (const auto& sentence : sentences) {
    const auto own = text::graphemes(sentence);
    const std::size_t probeLen = std::min(own.size(), kProbeChars);
    int start = cursor;
    if (probeLen > 0) {
      for (int at = cursor; at + static_cast<int>(probeLen) <= length; ++at) {
        const auto same = [&](std::size_t k) { return own[k] == chars[at + static_cast<int>(k)]; };
        std::size_t k = 0;
        while (k < probeLen && same(k)) ++k;
        if (k == probeLen) {
          start = at;
          break;
        }
      }
    }
    const int end = std::min(start + static_cast<int>(own.size()), length);
    // Ends are clamped to the text, and a range is never reversed. An empty sentence gets an empty
    // range at the cursor.
    out.push_back({start, std::max(start, end)});
    cursor = std::max(start, end);
  }
  return out;
}

// ---- Feeding the engine ----

void Player::pumpSend() {
  if (!textReady_ || ended_ || failedAfterStart_) return;
  // Once everything received has played while the engine still owes audio, holding text back can
  // only keep the listener waiting: one more sentence goes whatever the limits say.
  bool dryExtra = started_ && !finishedReceiving_ && playedUpTo_ >= receivedEnd();
  while (nextToSend_ < static_cast<int>(sentences_.size())) {
    // The newest sentence is the last one only once the rest of the text is split.
    const bool last = nextToSend_ == static_cast<int>(sentences_.size()) - 1;
    // The newest sentence is held back while splitting or `extendOnQueue` might still join it with
    // later text.
    if (last && (!ahead_->done() || awaitsMore_)) return;
    if (!pacer_.canSend(nextToSend_, receivedEnd(), playedUpTo_, sr_, rec_.charsSent, charsDone())) {
      if (!dryExtra) return;
      dryExtra = false;
    }
    const int i = nextToSend_++;
    const std::string& sentence = sentences_[static_cast<std::size_t>(i)];
    std::string sent = SpeechText::spoken(sentence, pronunciations_);
    // When the pronounceable form comes out empty, the sentence is sent as written.
    if (sent.empty()) sent = sentence;
    timeline_.setSpoken(i, sent);
    if (Privacy::keepTextInLogs() && sent != sentence) {
      Log::write("spoken s" + std::to_string(i + base_) + ": " + sent);
    }
    rec_.charsSent += text::graphemeCount(sent);
    // `charsBefore_[i]` is the running count of characters sent, up to and including sentence i.
    charsBefore_.push_back(rec_.charsSent);
    rec_.sentencesSent = nextToSend_;
    // The index is local to `sentences_`, without `base_`.
    engine_->send(sent, i, last);
  }
}

std::int64_t Player::charsDone() const {
  // A sentence's audio is complete once the next sentence's audio has begun.
  const auto& starts = timeline_.sentenceStart();
  if (starts.empty()) return 0;
  // Takes the highest sentence index that has a start, capped to the sentences sent, and returns
  // the running count stored for it. The result is 0 when nothing has started, or when that index
  // is 0.
  const int newest = std::min(starts.rbegin()->first, static_cast<int>(charsBefore_.size()) - 1);
  return newest > 0 ? charsBefore_[static_cast<std::size_t>(newest)] : 0;
}

void Player::markFallback(std::string from) {
  // Recorded on the player queue and ignored once the read has ended.
  q_->async([self = shared_from_this(), from = std::move(from)]() mutable {
    if (self->ended_) return;
    self->rec_.fallbackFrom = std::move(from);
  });
}

}  // namespace orvak
