/*
 * Speaks sentences with the platform synthesizer. send queues a sentence and schedules pump on the
 * process-wide synth queue; pump takes one sentence at a time, streams its audio to the sink and
 * collects word marks, and finish turns the marks into word timings, reports them and schedules
 * the next pump. run_ is a generation counter: prepare and cancel bump it and drop the queue, and
 * every callback compares its utterance's generation with run_, so the work of an older run stops
 * at its next buffer and reports nothing. The static helpers pick a default voice and build the
 * settings' voice list.
 */
#include "speech/on_device_engine.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

#include "core/base/dispatch.h"
#include "core/text/text.h"

namespace orvak {

namespace {

// The synthesizer is process-wide, so all on-device engines share one queue for writing.
dispatch::Queue& synthQueue() {
  static const std::shared_ptr<dispatch::Queue> queue = dispatch::makeQueue("orvak.synth");
  return *queue;
}

// Voices matching either marker are left out of the default choice and the offered list, though
// pickVoice still returns one asked for by exact identifier or found as the en-US fallback.
bool excluded(const std::string& identifier) {
  return identifier.find("speech.synthesis") != std::string::npos || identifier.find("eloquence") != std::string::npos;
}

// A prefix test on the language: "en", "en-GB" and "en-US" all pass.
bool isEnglish(const platform::SynthVoice& v) { return v.language.rfind("en", 0) == 0; }

// Moves a UTF-16 offset back to the start of the character (grapheme) that contains it.
int characterStart(const icu::UnicodeString& text, int offset, icu::BreakIterator* chars) {
  if (offset <= 0) return 0;
  if (offset >= text.length()) return text.length();
  if (chars == nullptr) return offset;
  return chars->isBoundary(offset) ? offset : chars->preceding(offset);
}

}  // namespace

std::string OnDeviceEngine::quality(platform::VoiceQuality q) {
  switch (q) {
    case platform::VoiceQuality::Premium: return "premium";
    case platform::VoiceQuality::Enhanced: return "enhanced";
    case platform::VoiceQuality::Default: return "default";
  }
  // Reached only for a value outside the three enumerators.
  return "default";
}

std::optional<platform::SynthVoice> OnDeviceEngine::pickVoice(const std::string& identifier,
                                                                const std::vector<platform::SynthVoice>& installed) {
  // An exact identifier match wins even for a non-English or excluded voice; an empty identifier
  // goes straight to the default choice.
  if (!identifier.empty()) {
    for (const auto& v : installed) {
      if (v.identifier == identifier) return v;
    }
  }
  std::vector<platform::SynthVoice> english;
  std::copy_if(installed.begin(), installed.end(), std::back_inserter(english), isEnglish);
  // Higher quality first, then en-US before other English, then by name: of two voices of equal
  // quality, en-US "Zed" comes before en-GB "Amy".
  std::stable_sort(english.begin(), english.end(), [](const auto& a, const auto& b) {
    if (a.quality != b.quality) return a.quality > b.quality;
    const bool aUS = a.language == "en-US";
    const bool bUS = b.language == "en-US";
    if (aUS != bUS) return aUS;
    return a.name < b.name;
  });
  for (const auto& v : english) {
    if (!excluded(v.identifier)) return v;
  }
  // When every English voice is excluded, the first installed en-US voice in the platform's order
  // is taken, excluded or not.
  for (const auto& v : installed) {
    if (v.language == "en-US") return v;
  }
  return std::nullopt;
}

std::vector<OnDeviceEngine::VoiceChoice> OnDeviceEngine::voices(const std::vector<platform::SynthVoice>& installed) {
  std::vector<platform::SynthVoice> offered;
  for (const auto& v : installed) {
    if (isEnglish(v) && !excluded(v.identifier)) offered.push_back(v);
  }
  std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
    if (a.quality != b.quality) return a.quality > b.quality;
    return a.name < b.name;
  });
  // A quality is worth naming only where the voices differ in it: espeak-ng's voices all have one.
  const bool qualitiesDiffer = std::any_of(offered.begin(), offered.end(),
                                           [&](const auto& v) { return v.quality != offered.front().quality; });
  std::vector<VoiceChoice> out;
  for (const auto& v : offered) {
    // Voices of one quality read "Name (en-US)"; mixed ones read "Name (premium, en-US)". For an
    // empty list any_of is false and front() is never reached.
    const std::string tier = qualitiesDiffer ? quality(v.quality) + ", " : std::string();
    out.push_back({v.identifier, v.name + " (" + tier + v.language + ")"});
  }
  return out;
}

std::vector<OnDeviceEngine::VoiceChoice> OnDeviceEngine::voices(const std::shared_ptr<platform::Synth>& synth) {
  return synth ? voices(synth->voices()) : std::vector<VoiceChoice>{};
}

std::shared_ptr<OnDeviceEngine> OnDeviceEngine::make(std::shared_ptr<platform::Synth> synth,
                                                     const std::string& voiceIdentifier) {
  // Without a synthesizer the engine has no voice and names it "?".
  auto voice = synth ? pickVoice(voiceIdentifier, synth->voices()) : std::nullopt;
  auto engine = std::make_shared<OnDeviceEngine>(std::move(synth), std::move(voice));
  engine->warmVoice();
  return engine;
}

void OnDeviceEngine::warmVoice() {
  if (!synth_) return;
  // The synthesizer loads a voice's data at the first sentence written with it: written now, a
  // word the read never hears takes that load, so the first sentence of the first read after a
  // start is not behind it. Stopped at its first buffer; nothing of it reaches a sink.
  synthQueue().async([synth = synth_, voice = voice_ ? voice_->identifier : std::string()] {
    platform::SynthCallbacks unheard;
    // Returning false stops the write at its first buffer, as pump's callback does for a stale
    // generation.
    unheard.onAudio = [](std::span<const float>, double) { return false; };
    synth->write(kWarmingWord, voice, unheard);
  });
}

OnDeviceEngine::OnDeviceEngine(std::shared_ptr<platform::Synth> synth, std::optional<platform::SynthVoice> voice)
    : synth_(std::move(synth)), voice_(std::move(voice)) {}

std::string OnDeviceEngine::label() const { return "On-device \u00B7 " + (voice_ ? voice_->name : std::string("?")); }

std::string OnDeviceEngine::voice() const {
  if (!voice_) return "?";
  return voice_->name + " (" + quality(voice_->quality) + ")";
}

void OnDeviceEngine::prepare() {
  {
    std::lock_guard lock(lock_);
    // busy_ is cleared here because the old utterance's finish returns early on the new generation
    // and never clears it.
    ++run_;
    queue_.clear();
    busy_ = false;
  }
  // There is no connection to open, so connected is reported at once.
  if (auto s = sink()) s->ttsConnected(true);
}

void OnDeviceEngine::send(const std::string& text, int index, bool last) {
  {
    std::lock_guard lock(lock_);
    queue_.push_back({text, index, last});
  }
  // One pump per sentence; a pump that finds busy_ set or the queue empty returns, and finish
  // schedules the next.
  schedulePump();
}

void OnDeviceEngine::cancel() {
  std::lock_guard lock(lock_);
  ++run_;
  queue_.clear();
  busy_ = false;
  // The utterance being written notices the new generation at its next buffer and stops.
}

void OnDeviceEngine::schedulePump() {
  // Weak, so a pump still queued for a destroyed engine does nothing.
  std::weak_ptr<OnDeviceEngine> weak = weak_from_this();
  synthQueue().async([weak] {
    if (auto self = weak.lock()) self->pump();
  });
}

void OnDeviceEngine::pump() {
  auto utt = std::make_shared<Utt>();
  {
    std::lock_guard lock(lock_);
    if (busy_ || queue_.empty()) return;
    utt->sentence = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Every callback and finish compare this generation with run_.
    utt->generation = run_;
    current_ = utt;
  }
  const int index = utt->sentence.index;
  if (auto s = sink()) s->ttsRequestSent(index);

  platform::SynthCallbacks callbacks;
  // The sink gets the audio outside the lock; returning false after a cancel or prepare stops this
  // utterance's write.
  callbacks.onAudio = [this, utt, index](std::span<const float> samples, double rate) {
    {
      std::lock_guard lock(lock_);
      if (run_ != utt->generation) return false;
      utt->rate = rate;
      utt->frames += static_cast<std::int64_t>(samples.size());
    }
    if (auto s = sink()) s->ttsAudio(std::vector<float>(samples.begin(), samples.end()), rate, index);
    return true;
  };
  // Marks are kept only while this utterance is current_: the frame reached and the word's UTF-16
  // start and length.
  callbacks.onWord = [this, utt](std::int64_t frame, int start, int length) {
    std::lock_guard lock(lock_);
    if (current_ == utt) utt->marks.push_back({frame, start, length});
  };
  if (synth_) synth_->write(utt->sentence.text, voice_ ? voice_->identifier : std::string(), callbacks);
  finish(utt);
}

void OnDeviceEngine::finish(const std::shared_ptr<Utt>& utt) {
  std::vector<Mark> marks;
  std::int64_t frames = 0;
  double rate = 22050;
  {
    std::lock_guard lock(lock_);
    if (run_ != utt->generation) return;  // cancelled or replaced: its end belongs to nobody
    // ended keeps one utterance's end from being reported twice.
    const bool already = utt->ended;
    utt->ended = true;
    if (already) return;
    marks = utt->marks;
    frames = utt->frames;
    rate = utt->rate;
  }
  std::vector<std::int64_t> markFrames;
  std::vector<std::pair<int, int>> ranges;
  for (const auto& m : marks) {
    markFrames.push_back(m.frame);
    ranges.emplace_back(m.start, m.length);
  }
  // Computed from copies outside the lock, so the sink's callbacks never run with lock_ held.
  auto timings = wordTimingsFromMarks(utt->sentence.text, markFrames, ranges, frames, rate);
  if (auto s = sink()) {
    s->ttsWords(std::move(timings), utt->sentence.index);
    if (utt->sentence.last) s->ttsFinished();
  }
  {
    std::lock_guard lock(lock_);
    // Cleared only if no cancel came meanwhile; after one, a newer utterance may hold busy_.
    if (run_ == utt->generation) busy_ = false;
    if (current_ == utt) current_.reset();
  }
  schedulePump();
}

std::vector<WordTiming> wordTimingsFromMarks(const std::string& text, const std::vector<std::int64_t>& frames,
                                             const std::vector<std::pair<int, int>>& utf16Ranges,
                                             std::int64_t totalFrames, double rate) {
  // The synthesizer's ranges are UTF-16 offsets, so words are cut from a UTF-16 copy; without a
  // break iterator the raw offsets are used.
  const icu::UnicodeString u16 = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> chars(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) chars.reset();
  if (chars) chars->setText(u16);

  struct Kept {
    std::int64_t frame;
    std::string word;
  };
  std::vector<Kept> kept;
  // Frames and ranges pair by position; the longer list's extras are dropped.
  const std::size_t n = std::min(frames.size(), utf16Ranges.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto [rawStart, rawLength] = utf16Ranges[i];
    if (rawLength <= 0) continue;
    const int start = characterStart(u16, std::clamp(rawStart, 0, u16.length()), chars.get());
    int end = std::clamp(rawStart + std::max(rawLength, 0), start, u16.length());
    if (chars && end < u16.length() && !chars->isBoundary(end)) end = chars->following(end);
    if (end <= start) continue;
    std::string word;
    u16.tempSubStringBetween(start, end).toUTF8String(word);
    // The synthesizer's ranges sometimes take in the space after a word.
    word = std::string(text::trim(word));
    if (word.empty()) continue;
    kept.push_back({std::clamp<std::int64_t>(frames[i], 0, totalFrames), std::move(word)});
  }
  std::vector<WordTiming> out;
  // A zero, negative or NaN rate gives no timings rather than dividing by it.
  if (!(rate > 0)) return out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // Each word ends where the next begins (never before its own start), the last at totalFrames:
    // frames 0 and 12000 at 24000 Hz with 36000 total give 0–0.5 s and 0.5–1.5 s.
    const std::int64_t endFrame = i + 1 < kept.size() ? std::max(kept[i + 1].frame, kept[i].frame) : totalFrames;
    out.push_back({kept[i].word, static_cast<double>(kept[i].frame) / rate, static_cast<double>(endFrame) / rate});
  }
  return out;
}

}  // namespace orvak
