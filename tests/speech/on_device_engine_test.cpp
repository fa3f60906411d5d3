/*
 * Tests the on-device speech engine by running it against CountingSynth, which records each write,
 * or against the espeak synthesizer, and checking what a RecordingSink was told. Each engine test
 * creates a dispatch::VirtualTime and calls drain() before its checks. After that drain, the
 * sink's events are expected to be complete. The helpers count, seconds and words read the sink's
 * recorded events for one sentence. The last two tests call pickVoice, voices and
 * wordTimingsFromMarks directly, with no engine running.
 */
#include "speech/on_device_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "platform/linux/espeak_synth.h"
#include "tests/speech/recording_sink.h"

using namespace orvak;
using platform::SynthVoice;
using platform::VoiceQuality;

namespace {

using test::RecordingSink;
using Kind = test::SinkEvent::Kind;

// Counts recorded events of `kind`. When `sentence` is nullopt, every event of that kind counts,
// including ones that carry no sentence, such as finished.
int count(const RecordingSink& sink, Kind kind, std::optional<int> sentence = std::nullopt) {
  int n = 0;
  // The bool adds 1 for each match. An unset `sentence` passes every event, while a set one must
  // equal the event's own sentence.
  for (const auto& e : sink.events()) n += e.kind == kind && (!sentence || e.sentence == sentence);
  return n;
}

// Seconds of audio delivered for `sentence`.
double seconds(const RecordingSink& sink, int sentence) {
  // Adds up the samples of every audio event for the sentence and keeps the last chunk's rate. For
  // example, 44100 samples at 22050 Hz give 2.0 seconds.
  double frames = 0;
  double rate = 0;
  for (const auto& e : sink.of(test::SinkEvent::audio)) {
    if (e.sentence != sentence) continue;
    frames += static_cast<double>(e.samples.size());
    rate = e.sampleRate;
  }
  // With no audio for the sentence the rate stays 0, so the result is 0 and there is no division
  // by zero.
  return rate > 0 ? frames / rate : 0;
}

// Only the first words event for the sentence is returned. The result is empty when none came.
std::vector<WordTiming> words(const RecordingSink& sink, int sentence) {
  for (const auto& e : sink.of(test::SinkEvent::words)) {
    if (e.sentence == sentence) return e.timings;
  }
  return {};
}

// A synthesizer that writes every text as buffers of one sample per byte, four bytes a buffer,
// each sample holding the text's length, and keeps what it was asked and what it wrote.
class CountingSynth final : public platform::Synth {
 public:
  // One record per write() call, stored only after that call has stopped writing.
  struct Written {
    std::string text;
    std::string voice;
    int buffers = 0;  // buffers taken before the text's end or a stop
  };
  // Only one voice is offered, so an engine made with an empty voice request can only read with
  // it.
  std::vector<SynthVoice> voices() override { return {{"gmw/en-GB", "Brit", "en-GB", VoiceQuality::Default}}; }
  // Splits the text into buffers of up to four samples. The 19-byte "The first sentence." gives
  // buffers of 4, 4, 4, 4 and 3 samples, each sample 19.0. A callback that returns false stops the
  // loop, and that refused buffer is still counted.
  bool write(const std::string& text, const std::string& voice, const platform::SynthCallbacks& callbacks) override {
    Written w{text, voice, 0};
    for (std::size_t at = 0; at < text.size(); at += 4) {
      const std::vector<float> buffer(std::min<std::size_t>(4, text.size() - at), static_cast<float>(text.size()));
      ++w.buffers;
      // With no onAudio callback, every buffer is counted and the whole text is written.
      if (callbacks.onAudio && !callbacks.onAudio(buffer, 22050)) break;
    }
    // write() may run off the test thread, so the record is stored under the lock that written()
    // also takes.
    std::lock_guard lock(mutex_);
    written_.push_back(std::move(w));
    return true;
  }
  std::vector<Written> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  std::mutex mutex_;
  std::vector<Written> written_;
};

}  // namespace

// The voice is loaded before the first read asks for a sentence, with the voice that read uses,
// and what loading it wrote is neither heard nor longer than a buffer: a read that starts at once
// hears its own first sentence first, and only it.
TEST(OnDeviceEngineTest, LoadsTheVoiceAheadUnheard) {
  dispatch::VirtualTime vt;
  auto synth = std::make_shared<CountingSynth>();
  auto engine = OnDeviceEngine::make(synth, "");
  auto sink = std::make_shared<RecordingSink>();
  engine->setSink(sink);
  // This is called before any send(). The first test expects it to cause a write that comes before
  // the sentence's own write.
  engine->prepare();
  const std::string sentence = "The first sentence.";
  engine->send(sentence, 0, true);
  vt.drain();

  const auto written = synth->written();
  // Two writes are expected: the voice load, then the sentence.
  ASSERT_EQ(written.size(), 2U);
  EXPECT_EQ(written[0].voice, "gmw/en-GB") << "the voice the reads use";
  // The engine's callback refused the load's very first buffer, so loading wrote at most four
  // samples and none of them reached the sink.
  EXPECT_EQ(written[0].buffers, 1) << "stopped at its first buffer";
  EXPECT_EQ(written[1].text, sentence);
  EXPECT_EQ(written[1].voice, written[0].voice);
  const auto audio = sink->of(test::SinkEvent::audio);
  ASSERT_FALSE(audio.empty());
  std::size_t samples = 0;
  for (const auto& e : audio) {
    EXPECT_EQ(e.sentence, 0);
    // Each CountingSynth sample holds its own text's length. A sample that is not 19 would
    // therefore come from a different text than the sentence.
    for (const float v : e.samples) EXPECT_EQ(v, static_cast<float>(sentence.size())) << "a sample of another text";
    samples += e.samples.size();
  }
  // 19 samples in all: every byte of the sentence arrived exactly once.
  EXPECT_EQ(samples, sentence.size());
}

TEST(OnDeviceEngineTest, SpeaksSentencesInOrderWithTimingsInsideTheAudio) {
  dispatch::VirtualTime vt;
  auto engine = OnDeviceEngine::make(platform::makeEspeakSynth(), "");
  auto sink = std::make_shared<RecordingSink>();
  engine->setSink(sink);
  engine->prepare();
  // The third argument is false here and true on sentence 1. Exactly one finished event is
  // expected, and it must be the last event.
  engine->send("The quick brown fox jumps over the lazy dog.", 0, false);
  engine->send("Then it rests.", 1, true);
  vt.drain();

  const auto events = sink->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().kind, test::SinkEvent::connected);
  // The first event must be connected, reporting true for `reused`.
  EXPECT_TRUE(events.front().reused);
  EXPECT_EQ(count(*sink, test::SinkEvent::finished), 1);
  EXPECT_EQ(events.back().kind, test::SinkEvent::finished);
  // The second sentence starts only after the first one's end was handled.
  std::vector<std::string> firstOfEach;
  // Each sentence's request and words events are collected in arrival order. The expected list
  // shows that the engine requests sentence 1 only after sentence 0's words arrived.
  for (const auto& e : events) {
    if (e.kind == test::SinkEvent::requestSent) firstOfEach.push_back("request" + std::to_string(*e.sentence));
    if (e.kind == test::SinkEvent::words) firstOfEach.push_back("words" + std::to_string(*e.sentence));
  }
  EXPECT_EQ(firstOfEach, (std::vector<std::string>{"request0", "words0", "request1", "words1"}));

  for (int s : {0, 1}) {
    const auto w = words(*sink, s);
    ASSERT_FALSE(w.empty()) << s;
    const double total = seconds(*sink, s);
    // Each word must start no later than it ends and end inside the sentence's audio. Each one
    // must also end exactly where the next one starts, leaving no gaps.
    for (std::size_t i = 0; i < w.size(); ++i) {
      EXPECT_LE(w[i].start, w[i].end);
      // The 1e-9 tolerance allows for `total` being a sum of floating chunk lengths.
      EXPECT_LE(w[i].end, total + 1e-9);
      if (i + 1 < w.size()) {
        EXPECT_DOUBLE_EQ(w[i].end, w[i + 1].start);
      }
    }
    // The last word must end exactly at the total length of the sentence's audio.
    EXPECT_DOUBLE_EQ(w.back().end, total) << "the last word ends with the sentence's audio";
  }
  EXPECT_EQ(words(*sink, 0).front().word, "The");
  // "rests" is expected without the sentence's full stop.
  EXPECT_EQ(words(*sink, 1).back().word, "rests");
}

TEST(OnDeviceEngineTest, CancelStopsDeliveryAndTheNextSentenceSpeaksNormally) {
  dispatch::VirtualTime vt;
  auto engine = OnDeviceEngine::make(platform::makeEspeakSynth(), "");
  auto sink = std::make_shared<RecordingSink>();
  engine->setSink(sink);
  engine->prepare();
  // The sink calls this hook outside its lock, so cancel() can act while the first chunk is being
  // delivered.
  sink->onAudio = [&] {
    if (count(*sink, test::SinkEvent::audio) == 1) engine->cancel();
  };
  engine->send("A fairly long first sentence that takes a while to write out in full.", 0, false);
  engine->send("A queued sentence that must never be heard.", 1, true);
  vt.drain();
  // Only the chunk that triggered the cancel was delivered. Sentence 0 got no words and the read
  // no finished event.
  EXPECT_EQ(count(*sink, test::SinkEvent::audio), 1) << "nothing after the cancel";
  EXPECT_EQ(count(*sink, test::SinkEvent::words), 0);
  EXPECT_EQ(count(*sink, test::SinkEvent::finished), 0);
  // The queued sentence 1 was never even requested.
  EXPECT_EQ(count(*sink, test::SinkEvent::requestSent, 1), 0);

  // The hook is removed so that it cannot cancel the new sentence.
  sink->onAudio = nullptr;
  engine->send("After the cancel.", 2, true);
  vt.drain();
  EXPECT_GT(count(*sink, test::SinkEvent::audio, 2), 0);
  EXPECT_EQ(count(*sink, test::SinkEvent::words, 2), 1);
  // The finished count stays at one because the cancelled read never finished.
  EXPECT_EQ(count(*sink, test::SinkEvent::finished), 1);
}

TEST(OnDeviceEngineTest, DetachOnlyEndsTheReadThatAsks) {
  dispatch::VirtualTime vt;
  auto engine = OnDeviceEngine::make(platform::makeEspeakSynth(), "");
  auto oldRead = std::make_shared<RecordingSink>();
  auto newRead = std::make_shared<RecordingSink>();
  engine->setSink(newRead);
  engine->prepare();
  engine->send("Still speaking.", 0, true);
  // Detaching a sink that is not the current one leaves the current read untouched.
  engine->detach(oldRead.get());  // the old read finishing late
  vt.drain();
  EXPECT_EQ(count(*newRead, test::SinkEvent::finished), 1);
  EXPECT_EQ(engine->sink(), newRead);
  engine->detach(newRead.get());
  // Detaching the current sink leaves the engine with none.
  EXPECT_EQ(engine->sink(), nullptr);
}

TEST(OnDeviceEngineTest, VoiceChoiceAndListing) {
  const std::vector<SynthVoice> installed{
      {"gmw/en-GB", "Brit", "en-GB", VoiceQuality::Default},
      {"gmw/en-US", "Zed", "en-US", VoiceQuality::Default},
      {"com.x.speech.synthesis.voice.Fred", "Fred", "en-US", VoiceQuality::Premium},
      {"eloquence.en", "Eddy", "en-US", VoiceQuality::Enhanced},
      {"enh/en-AU", "Aussie", "en-AU", VoiceQuality::Enhanced},
      {"roa/fr", "Marie", "fr-FR", VoiceQuality::Premium},
  };
  struct Case {
    std::string asked;
    std::string chosen;
  };
  const Case cases[] = {
      {"gmw/en-GB", "gmw/en-GB"},
      {"roa/fr", "roa/fr"},
      {"com.x.speech.synthesis.voice.Fred", "com.x.speech.synthesis.voice.Fred"},
      {"", "enh/en-AU"},
      {"not-installed", "enh/en-AU"},
  };
  // An installed identifier is chosen exactly as asked, including the French one. Empty and
  // unknown requests get the same fallback, enh/en-AU, even though "Fred" is Premium en-US and
  // "Eddy" is Enhanced en-US.
  for (const auto& c : cases) EXPECT_EQ(OnDeviceEngine::pickVoice(c.asked, installed)->identifier, c.chosen) << c.asked;

  const std::vector<SynthVoice> plain{{"b", "Bee", "en-GB", VoiceQuality::Default},
                                      {"a", "Zed", "en-US", VoiceQuality::Default}};
  // At equal quality the en-US voice wins over the en-GB one, whatever their identifiers.
  EXPECT_EQ(OnDeviceEngine::pickVoice("", plain)->identifier, "a") << "en-US first at equal quality";
  // With only a French voice installed, no voice is chosen.
  EXPECT_FALSE(OnDeviceEngine::pickVoice("", {{"roa/fr", "Marie", "fr-FR", VoiceQuality::Default}}));

  // Only three of the six installed voices are listed: Fred, Eddy and Marie are absent. The names
  // take the form "Name (quality, language)", in the order shown.
  const auto listed = OnDeviceEngine::voices(installed);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, "Aussie (enhanced, en-AU)");
  EXPECT_EQ(listed[1].name, "Brit (default, en-GB)");
  EXPECT_EQ(listed[2].name, "Zed (default, en-US)");
  // Voices of one quality, as espeak-ng's all are: the quality says nothing, so it is left out.
  const auto plainListed = OnDeviceEngine::voices(plain);
  ASSERT_EQ(plainListed.size(), 2u);
  EXPECT_EQ(plainListed[0].name, "Bee (en-GB)");
  EXPECT_EQ(plainListed[1].name, "Zed (en-US)");

  OnDeviceEngine none(nullptr, std::nullopt);
  EXPECT_EQ(none.label(), "On-device \u00B7 ?");
  EXPECT_EQ(none.voice(), "?");
  OnDeviceEngine zed(nullptr, installed[1]);
  EXPECT_EQ(zed.label(), "On-device \u00B7 Zed");
  // voice() gives the name with its quality but no language. model() reads "espeak-ng" here
  // although no synthesizer was given.
  EXPECT_EQ(zed.voice(), "Zed (default)");
  EXPECT_EQ(zed.model(), "espeak-ng");
}

TEST(WordTimingsFromMarksTest, RangesAreClampedToWholeCharactersAndEmptyWordsSkipped) {
  // "héllo 🇫🇷 wörld": the flag is two scalars (four UTF-16 units), é and ö precomposed.
  const std::string text = "h\u00e9llo \U0001F1EB\U0001F1F7 w\u00f6rld";
  // The marks are {start, length} in UTF-16 units. {6,1} covers half the flag and is widened to
  // the whole flag. {8,0} is empty, and {40,3} and {-3,1} lie outside the text; only three words
  // come out. The times divided by 100 give 0, 1, 1.5, 2, 3 and 9.
  const auto words = wordTimingsFromMarks(text, {0, 100, 150, 200, 300, 900},
                                          {{0, 5}, {6, 1}, {8, 0}, {11, 5}, {40, 3}, {-3, 1}}, 1000, 100);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].word, "h\u00e9llo");
  EXPECT_EQ(words[1].word, "\U0001F1EB\U0001F1F7") << "half a flag widens to the whole flag";
  EXPECT_EQ(words[2].word, "w\u00f6rld");
  // The first word ends where the flag starts, at 1.0.
  EXPECT_DOUBLE_EQ(words[0].end, words[1].start);
  // The flag ends at 2.0, the start of the next kept word, not at the 1.5 of the skipped empty
  // mark.
  EXPECT_DOUBLE_EQ(words[1].end, 2.0);
  // The last word ends at 1000 / 100 = 10 seconds.
  EXPECT_DOUBLE_EQ(words[2].end, 10.0) << "the last word ends with the audio";
  // No marks give no words.
  EXPECT_TRUE(wordTimingsFromMarks(text, {}, {}, 1000, 100).empty());
}
