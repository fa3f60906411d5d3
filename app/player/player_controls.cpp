// Steering a running read (pause, skips, speed, command pause and resume, device recovery) and
// the position queries behind the highlight and the voice commands.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/player/player.h"
#include "core/page/page_section.h"
#include "core/page/selection.h"
#include "core/base/timing.h"
#include "core/speech/word_align.h"

namespace orvak {

namespace {

// setSpeed clamps every rate into this range before it reaches the pitch node, so 10 becomes 4 and
// 0.1 becomes 0.25.
constexpr float kMinSpeed = 0.25f;
constexpr float kMaxSpeed = 4.0f;
// A backward jump made in sentence 0, within this many seconds of its start, hands the read to
// onBackPastStart instead of seeking, but only when the read began later in the page (from_ > 0).
constexpr double kBackPastStartSec = 2.5;
// How far into the current sentence skipParagraph must be for a backward move to land on the start
// of the current paragraph or section instead of the one before. Seconds are turned into samples
// through sr_.
constexpr double kDeepSec = 1.5;
// Passed to WordAlign::map when on-screen words are matched to spoken words.
constexpr int kWordLookahead = 5;
// paragraph() keeps at most this many graphemes of the trimmed stretch.
constexpr int kParagraphMaxChars = 2000;
constexpr int kContextMaxChars = 3000;

// The shortest decimal text that reads back as `v` ("1.25", "2").
std::string shortest(float v) {
  char buf[32];
  // Without a format argument, std::to_chars writes the shortest text that parses back to the same
  // float. Any float fits in 32 bytes, and r.ptr marks the end because no terminator is written.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---- Helpers on the queue ----

std::optional<std::int64_t> Player::startOf(int sentence) const {
  // This is the sample position where the sentence's audio starts. There is no entry for a
  // sentence whose audio the timeline has not placed yet, and jump and skipParagraph rely on that
  // absence.
  const auto& starts = timeline_.sentenceStart();
  if (auto it = starts.find(sentence); it != starts.end()) return it->second;
  return std::nullopt;
}

// The sentence under the current play position, as the timeline maps it. It can run past the last
// range, so callers clamp it.
int Player::playingSentence() const { return timeline_.sentence(positionNow()); }

void Player::pauseNow() {
  // Pausing a read that is already paused or has ended does nothing: no second note and no state
  // publish.
  if (ended_ || paused_) return;
  paused_ = true;
  graph_->node()->pause();
  note("pause");
  publish();
}

void Player::resumeNow() {
  // Resuming a read that is not paused, or has ended, does nothing.
  if (ended_ || !paused_) return;
  paused_ = false;
  playNode();
  // The wait for audio is timed from the resume; no underrun is counted for it.
  if (playedUpTo_ >= scheduledUpTo_ && !starvedAt_ && !finishedReceiving_) starvedAt_ = Clock::now();
  note("resume");
  publish();
}

void Player::seek(std::int64_t position) {
  // The epoch is bumped and mirrored into the atomic liveEpoch_ before the node stops. This tags
  // everything scheduled before the seek with an older epoch than the new schedule.
  ++epoch_;
  liveEpoch_.store(epoch_);
  graph_->node()->stop();
  // A seek cannot go before trimmed_. For example, position 0 with trimmed_ at 48000 seeks to
  // 48000.
  const std::int64_t p = std::max(position, trimmed_);
  // Both counters restart at p, so schedule() queues audio from the new position onward.
  playedUpTo_ = scheduledUpTo_ = p;
  schedule();
  playBase_ = p;
  // A paused read stays paused and only gets its schedule rebuilt. commandResume clears paused_
  // first so that this line starts playback.
  if (!paused_) playNode();
  publish();
  pumpSend();
  // From the end of the audio of an engine that has finished there is nothing to schedule, so no
  // completion will ever come to end the read: look once the caller's step (and its note) is done.
  if (finishedReceiving_ && p >= receivedEnd()) {
    q_->async([self = shared_from_this()] { self->checkEnd(); });
  }
}

void Player::jump(int by) {
  if (ended_ || !started_) return;
  const std::int64_t pos = positionNow();
  // Example at sr_ 24000 with sentence 0 starting at 0: position 50000 is within 60000 samples, so
  // the read hands over. Position 70000 falls through to an ordinary jump. A missing start also
  // hands over.
  if (by < 0 && from_ > 0 && timeline_.sentence(pos) == 0) {
    const auto first = startOf(0);
    if (!first || static_cast<double>(pos) <= static_cast<double>(*first) + kBackPastStartSec * sr_) {
      if (onBackPastStart) toMain(onBackPastStart);
      return;
    }
  }
  // When the target sentence has a start, the jump seeks there. Otherwise a forward jump goes to
  // the end of the audio received so far, and a backward one only leaves a note.
  const int t = timeline_.jumpTarget(pos, by);
  if (const auto start = startOf(t)) {
    seek(*start);
    note("skip " + std::to_string(by) + " → s" + std::to_string(t));
    return;
  }
  if (by > 0) seek(receivedEnd());
  note("skip " + std::to_string(by) + " → s" + std::to_string(t) + " (not generated yet)");
}

bool Player::isParagraphStart(int sentence) const {
  const std::string_view whole(text_);
  // The scan walks back from the sentence's first byte past spaces and tabs, and decides on the
  // first other character. With "a.\n  B", B starts a paragraph. With "a.\r\nB" or "a. B", it does
  // not.
  for (std::size_t b = bytes_[static_cast<std::size_t>(sentence)].first; b > 0; --b) {
    const char ch = whole[b - 1];
    if (ch == ' ' || ch == '\t') continue;
    // A line feed on its own: after a carriage return the pair is one character, not a line feed.
    return ch == '\n' && !(b >= 2 && whole[b - 2] == '\r');
  }
  return true;  // at character 0, or only spaces before it
}

std::optional<int> Player::playingIndex() const {
  // The index is clamped to the last range. For example, three ranges and a playing sentence of 5
  // give 2.
  if (!started_ || ended_ || ranges_.empty()) return std::nullopt;
  return std::min(static_cast<int>(ranges_.size()) - 1, playingSentence());
}

// ---- Commands ----

void Player::pause() {
  // Commands are queued on q_. The captured shared pointer keeps the player alive until the task
  // runs.
  q_->async([self = shared_from_this()] { self->pauseNow(); });
}

void Player::togglePause() {
  // Whether to pause or resume is decided on the queue, from the state at that moment rather than
  // at the call.
  q_->async([self = shared_from_this()] {
    if (self->paused_) {
      self->resumeNow();
    } else {
      self->pauseNow();
    }
  });
}

void Player::skip(int sentences) {
  q_->async([self = shared_from_this(), sentences] { self->jump(sentences); });
}

void Player::setSpeed(float rate) {
  // NaN is turned away before the clamp, because std::clamp returns a NaN input unchanged.
  // Infinities clamp to the bounds.
  if (std::isnan(rate)) return;
  const float clamped = std::clamp(rate, kMinSpeed, kMaxSpeed);
  q_->async([self = shared_from_this(), clamped] {
    if (self->ended_) return;
    self->speed_ = clamped;
    self->graph_->pitch()->setRate(clamped);
    // The note uses the shortest form, so a rate of 1.25 is logged as "speed 1.25".
    self->note("speed " + shortest(clamped));
    self->publish();
  });
}

void Player::recoverAudio() {
  q_->async([self = shared_from_this()] {
    if (!self->started_ || self->ended_) return;
    const int s = self->playingSentence();
    // After a device change, playback restarts at the beginning of the sentence that was playing.
    // When that start is unknown, it restarts at the current position. seek stops the node and
    // rebuilds the schedule.
    self->seek(self->startOf(s).value_or(self->positionNow()));
    self->note("audio device changed → s" + std::to_string(s));
  });
}

void Player::skipParagraph(int direction, bool section) {
  q_->async([self = shared_from_this(), direction, section] {
    auto& p = *self;
    // Before the start, after the end or with no ranges, nothing moves.
    if (!p.started_ || p.ended_ || p.ranges_.empty()) return;
    const int count = static_cast<int>(p.ranges_.size());
    const int cur = std::min(count - 1, p.playingSentence());
    // Any direction below 1, including 0, counts as backward.
    const bool backward = direction < 1;
    const auto curStart = p.startOf(cur);
    // Example at sr_ 24000: with the current start at 100000 and the position at 140000, the
    // position is past 136000, so the move is deep.
    const bool deep = curStart && static_cast<double>(p.positionNow()) >
                                      static_cast<double>(*curStart) + kDeepSec * p.sr_;
    const auto& headings = p.headingStarts_;
    // R is the current sentence's start, in the same offsets as the heading starts it is compared
    // with.
    const int R = p.ranges_[static_cast<std::size_t>(cur)].start;
    auto rangeStart = [&](int i) { return p.ranges_[static_cast<std::size_t>(i)].start; };

    std::optional<int> target;
    if (backward && section && !headings.empty()) {
      std::optional<int> H;
      // H is the last heading in list order that starts at or before R. With no such heading, the
      // target is sentence 0.
      for (int h : headings) {
        if (h <= R) H = h;
      }
      if (!H) {
        target = 0;
      } else {
        int I = cur;
        for (int i = 0; i < count; ++i) {
          if (rangeStart(i) >= *H) {
            I = i;
            break;
          }
        }
        // The move goes to the section's first sentence when that sentence lies before cur, or
        // when playback is deep in cur. Otherwise it goes to the heading before, P.
        if (I < cur || deep) {
          target = I;
        } else {
          std::optional<int> P;
          for (int h : headings) {
            if (h < *H) P = h;
          }
          if (!P) {
            target = 0;
          } else {
            // The target is the first sentence before cur that starts at or after P. When there is
            // none, the move falls back to a plain one-sentence jump back.
            for (int i = 0; i < cur; ++i) {
              if (rangeStart(i) >= *P) {
                target = i;
                break;
              }
            }
            if (!target) {
              p.jump(-1);
              return;
            }
          }
        }
      }
    } else if (backward) {
      int I = 0;
      for (int i = cur; i >= 0; --i) {
        if (p.isParagraphStart(i)) {
          I = i;
          break;
        }
      }
      if (I < cur || deep) {
        target = I;
      } else {
        target = 0;
        for (int i = I - 1; i >= 0; --i) {
          if (p.isParagraphStart(i)) {
            target = i;
            break;
          }
        }
      }
    } else {
      if (section && !headings.empty()) {
        // A forward section move takes the first heading after R in list order, then the first
        // later sentence starting at or after it.
        const auto next = std::find_if(headings.begin(), headings.end(), [&](int h) { return h > R; });
        if (next != headings.end()) {
          for (int i = cur + 1; i < count; ++i) {
            if (rangeStart(i) >= *next) {
              target = i;
              break;
            }
          }
        }
      } else if (section) {
        // Without a heading list, the target is the next sentence whose text
        // PageSection::isHeading accepts.
        for (int i = cur + 1; i < count; ++i) {
          if (PageSection::isHeading(p.sentences_[static_cast<std::size_t>(i)])) {
            target = i;
            break;
          }
        }
      }
      if (!target) {
        // When no section target is found, the move goes to the next paragraph start. Failing
        // that, it falls back to a plain one-sentence jump forward.
        for (int i = cur + 1; i < count; ++i) {
          if (p.isParagraphStart(i)) {
            target = i;
            break;
          }
        }
        if (!target) {
          p.jump(1);
          return;
        }
      }
    }
    // A backward move lands on the computed start even when begun well into the current
    // sentence (where a plain skip back would restart that sentence instead).
    if (const auto start = p.startOf(*target); backward && start && *target != cur) {
      p.seek(*start);
      p.note("skip " + std::to_string(*target - cur) + " → s" + std::to_string(*target));
    } else {
      // A forward target, a target whose start is unknown, or a target equal to cur goes through
      // jump. jump then seeks, goes to the received end, or only notes.
      p.jump(*target - cur);
    }
    p.note(std::string(section ? "section" : "paragraph") + " " + (backward ? "-" : "+") + " → s" +
           std::to_string(*target));
  });
}

// ---- Voice-command pause and resume ----

std::optional<Player::Moment> Player::momentBefore(std::uint64_t onsetAgoNs) const {
  if (!started_ || ended_) return std::nullopt;
  const std::int64_t pos = positionNow();
  // Positions below zero are read as 0.
  std::int64_t at = std::max<std::int64_t>(pos, 0);
  if (!paused_) {
    // While playing, the position steps back by the command's onset age. For example, 1.5e9 ns at
    // sr_ 24000 is 36000 samples. While paused, the position has not moved since the onset, so it
    // does not step back.
    const auto back = static_cast<std::int64_t>(static_cast<double>(onsetAgoNs) / 1e9 * sr_);
    at = std::max<std::int64_t>(pos - back, 0);
  }
  // The referent is the sentence the listener means and the seconds into it, which can differ from
  // the sentence playing at that point.
  const auto ref = timeline_.referent(at);
  Moment m;
  m.sentence = ref.sentence;
  // The text stays empty when the referent is outside the read, for example -1.
  if (ref.sentence >= 0 && ref.sentence < static_cast<int>(sentences_.size())) {
    m.text = sentences_[static_cast<std::size_t>(ref.sentence)];
  }
  m.playingSentence = timeline_.sentence(at);
  m.intoSentenceSec = ref.intoSec;
  m.docSentence = ref.sentence + base_;
  return m;
}

std::optional<Player::Moment> Player::commandPause(std::uint64_t onsetAgoNs) {
  return query([&]() -> std::optional<Moment> {
    // The moment is taken before paused_ is set, so the step back by the onset age still applies.
    // The read is published even when it was already paused.
    auto m = momentBefore(onsetAgoNs);
    if (!m) return std::nullopt;
    if (!paused_) {
      paused_ = true;
      graph_->node()->pause();
      note("commandPause");
    }
    publish();
    return m;
  });
}

std::optional<Player::Moment> Player::momentAgo(std::uint64_t onsetAgoNs) const {
  // Same computation as commandPause, run synchronously on the queue, with no state changed.
  return query([&] { return momentBefore(onsetAgoNs); });
}

void Player::commandResume(std::optional<int> jumpTo) {
  query([&] {
    if (ended_) return;
    if (jumpTo && !sentences_.empty()) {
      // The index is clamped to the read. For example, 99 with 10 sentences gives 9.
      const int s = std::clamp(*jumpTo, 0, static_cast<int>(sentences_.size()) - 1);
      if (const auto start = startOf(s)) {
        // paused_ is cleared before the seek so that seek starts the node. A sentence without
        // audio yet falls through to a plain resume.
        paused_ = false;
        seek(*start);
        note("commandJump → s" + std::to_string(*jumpTo));
        return;
      }
    }
    resumeNow();
  });
}

// ---- Queries ----

bool Player::isPlaying() const {
  // query runs the lambda on the read's queue and waits for its result.
  return query([&] { return started_ && !paused_ && !ended_; });
}
bool Player::isPaused() const {
  return query([&] { return paused_; });
}
bool Player::hasEnded() const {
  return query([&] { return ended_; });
}
float Player::currentSpeed() const {
  return query([&] { return speed_; });
}

std::optional<text::GraphemeRange> Player::playingRange() const {
  return query([&]() -> std::optional<text::GraphemeRange> {
    const auto i = playingIndex();
    if (!i) return std::nullopt;
    return ranges_[static_cast<std::size_t>(*i)];
  });
}

std::optional<std::string> Player::playingText() const {
  return query([&]() -> std::optional<std::string> {
    const auto i = playingIndex();
    if (!i || *i >= static_cast<int>(sentences_.size())) return std::nullopt;
    return sentences_[static_cast<std::size_t>(*i)];
  });
}

const Player::WordMap& Player::wordMap(int sentence, const std::vector<const AudioTimeline::TimedWord*>& words) const {
  // The cached map is reused only while the sentence's timed-word count is unchanged. Words that
  // arrive later rebuild it.
  if (auto it = wordMaps_.find(sentence); it != wordMaps_.end() && it->second.n == words.size()) return it->second;
  auto& entry = wordMaps_[sentence];
  entry = WordMap{words.size(), {}, {}};
  const std::string& text = sentences_[static_cast<std::size_t>(sentence)];
  const auto& range = ranges_[static_cast<std::size_t>(sentence)];
  // Only a sentence found exactly in the text can be highlighted word by word.
  if (range.length() != text::graphemeCount(text)) return entry;
  entry.tokens = WordAlign::tokens(text);
  std::vector<std::string> screen;
  screen.reserve(entry.tokens.size());
  for (const auto& t : entry.tokens) {
    screen.emplace_back(text::graphemeSubstring(text, t.start, t.length()));
  }
  std::vector<std::string> spoken;
  spoken.reserve(words.size());
  for (const auto* w : words) spoken.push_back(w->w.word);
  // The result maps each spoken word's index to an optional token index.
  entry.map = WordAlign::map(screen, spoken, kWordLookahead);
  return entry;
}

std::optional<text::GraphemeRange> Player::playingWordRange() const {
  return query([&]() -> std::optional<text::GraphemeRange> {
    const auto i = playingIndex();
    if (!i || *i >= static_cast<int>(sentences_.size())) return std::nullopt;
    const int col = *i;
    std::vector<const AudioTimeline::TimedWord*> words;
    for (const auto& w : timeline_.words()) {
      if (w.s == col) words.push_back(&w);
    }
    // k is the last of the sentence's timed words whose start is at or before now. With starts
    // 0.0, 0.4 and 0.9 and now at 0.5, k is 1.
    const double now = timeline_.seconds(positionNow());
    std::optional<std::size_t> k;
    for (std::size_t j = 0; j < words.size(); ++j) {
      if (words[j]->w.start <= now) k = j;
    }
    if (!k) return std::nullopt;
    const auto& map = wordMap(col, words);
    if (*k >= map.map.size() || !map.map[*k]) return std::nullopt;
    const int token = *map.map[*k];
    if (token < 0 || token >= static_cast<int>(map.tokens.size())) return std::nullopt;
    // Token offsets are relative to the sentence. Shifting by the range start gives page offsets,
    // so token 3..8 with a start of 120 becomes 123..128.
    const int shift = ranges_[static_cast<std::size_t>(col)].start;
    const auto& t = map.tokens[static_cast<std::size_t>(token)];
    return text::GraphemeRange{t.start + shift, t.end + shift};
  });
}

std::optional<std::string> Player::paragraph(int around) const {
  // Nothing spoken yet gives none, before the queue is asked.
  if (!spoken()) return std::nullopt;
  return query([&]() -> std::optional<std::string> {
    if (ranges_.empty()) return std::nullopt;
    const int count = static_cast<int>(ranges_.size());
    const int i = std::clamp(around, 0, count - 1);
    int first = 0;
    // The paragraph runs from the nearest paragraph start at or before i to the sentence before
    // the next start, or to the last sentence. Example with starts at 0, 4 and 9: around 6 gives
    // sentences 4 to 8.
    for (int s = i; s >= 0; --s) {
      if (isParagraphStart(s)) {
        first = s;
        break;
      }
    }
    int last = count - 1;
    for (int s = i + 1; s < count; ++s) {
      if (isParagraphStart(s)) {
        last = s - 1;
        break;
      }
    }
    const std::size_t from = bytes_[static_cast<std::size_t>(first)].first;
    const std::size_t to = bytes_[static_cast<std::size_t>(last)].second;
    if (to <= from) return std::nullopt;
    const auto stretch = text::trim(std::string_view(text_).substr(from, to - from));
    if (stretch.empty()) return std::nullopt;
    return std::string(text::graphemePrefix(stretch, kParagraphMaxChars));
  });
}

std::optional<int> Player::sentence(std::string_view matching) const {
  const auto sp = spoken();
  if (!sp) return std::nullopt;
  const auto found = Selection::find(matching, sp->text);
  if (!found) return std::nullopt;
  return query([&]() -> std::optional<int> {
    // The first sentence whose range ends after the offset Selection::find returned. For example,
    // ends at 10, 25 and 40 with found 12 give 1.
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
      if (ranges_[i].end > *found) return static_cast<int>(i);
    }
    return std::nullopt;
  });
}

std::optional<Player::Context> Player::askContext(const std::optional<Moment>& moment) const {
  const auto sp = spoken();
  if (!sp || sp->text.empty()) return std::nullopt;
  const std::string title = source().windowTitle;
  // The section is centred on the moment's sentence start when that sentence is inside the read.
  // Otherwise it is centred on sp->from.
  const int offset = query([&] {
    if (moment && moment->sentence >= 0 && moment->sentence < static_cast<int>(ranges_.size())) {
      return ranges_[static_cast<std::size_t>(moment->sentence)].start;
    }
    return sp->from;
  });
  return Context{sp->text, moment ? moment->text : "", PageSection::around(sp->text, offset, kContextMaxChars), title};
}

}  // namespace orvak
