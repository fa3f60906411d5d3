/*
 * Gives the read record its one-line summary and its JSON form. Each `fields` overload pairs every
 * member with its JSON key in one list, so the key names live in one place. `to_json` and
 * `from_json` pass the record to `json::writeFields` and `json::readFields`, and `ReadStage` gets
 * the same treatment for the entries of `stages`.
 */
#include "core/speech/read_timing.h"
#include "core/base/json.h"

#include <cmath>
#include <cstdio>

namespace orvak {

ReadTiming::ReadTiming(std::string ts_, std::string engine_, std::string model_, std::string voice_,
                       std::string trigger_, double lag)
    : ts(std::move(ts_)),
      engine(std::move(engine_)),
      model(std::move(model_)),
      voice(std::move(voice_)),
      trigger(std::move(trigger_)),
      hotkeyEventLagMs(lag) {}

namespace {

// "%.0f" rounds half to even, as the summary wants; absent and non-finite figures show a dash.
std::string figure(const std::optional<double>& v) {
  // Both an absent and a non-finite figure print as an en dash, so the summary never shows nan or
  // inf.
  if (!v || !std::isfinite(*v)) return "\u2013";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", *v);
  return buf;
}

}  // namespace

std::string ReadTiming::summary(std::string_view engineName) const {
  std::string s(engineName);
  // Figures follow in a fixed order, each after its label; walk and clean sit in parentheses after
  // capture.
  s += " \u00B7 capture " + figure(captureDoneMs);
  s += " (walk " + figure(axWalkMs);
  s += ", clean " + figure(cleanMs);
  s += ") \u00B7 connected " + figure(connectedMs);
  s += " \u00B7 sent " + figure(requestSentMs);
  s += " \u00B7 first byte " + figure(firstByteMs);
  s += " \u00B7 first sound " + figure(firstAudioSampleMs);
  s += " ms";
  // The request-to-sound figure comes after the ms unit, in its own parentheses.
  s += " (req\u2192sound " + figure(requestToFirstSampleMs);
  s += ")";
  return s;
}

// A list written only when it holds something, and read as empty when absent.
struct OmittedWhenEmpty {
  // An empty list writes no key at all, so a read without stages leaves `stages` out of its
  // record.
  template <class T>
  void put(json::Json& j, const char* key, const T& value) const {
    if (!value.empty()) json::put(j, key, value);
  }
  template <class T>
  void read(const json::Json& j, const char* key, T& out) const {
    // A missing key reads as an empty `T`.
    out = json::getOr<T>(j, key, T{});
  }
};

// Hands `f` each JSON key with a reference to its member, in the order the record's keys are
// listed; `stages` alone gets a policy object, the rest use `f`'s default handling.
void fields(json::Record<ReadTiming> auto& r, auto&& f) {
  f("ts", r.ts);
  f("engine", r.engine);
  f("model", r.model);
  f("voice", r.voice);
  f("trigger", r.trigger);
  f("fallbackFrom", r.fallbackFrom);
  f("app", r.app);
  f("bundleId", r.bundleId);
  f("textChars", r.textChars);
  f("sentences", r.sentences);
  f("startSentence", r.startSentence);
  f("startChar", r.startChar);
  f("startReason", r.startReason);
  f("endSentence", r.endSentence);
  f("firstSentenceChars", r.firstSentenceChars);
  f("hotkeyEventLagMs", r.hotkeyEventLagMs);
  f("axWalkMs", r.axWalkMs);
  f("axAttempts", r.axAttempts);
  f("cleanMs", r.cleanMs);
  f("captureDoneMs", r.captureDoneMs);
  f("captureStrategy", r.captureStrategy);
  f("docsSetup", r.docsSetup);
  f("score", r.score);
  f("audioGraphMs", r.audioGraphMs);
  f("connectedMs", r.connectedMs);
  f("connectionReused", r.connectionReused);
  f("requestSentMs", r.requestSentMs);
  f("firstByteMs", r.firstByteMs);
  f("firstAudioScheduledMs", r.firstAudioScheduledMs);
  f("firstAudioSampleMs", r.firstAudioSampleMs);
  f("outputLatencyMs", r.outputLatencyMs);
  f("requestToFirstSampleMs", r.requestToFirstSampleMs);
  f("captureToFirstSampleMs", r.captureToFirstSampleMs);
  f("endedBy", r.endedBy);
  f("wallSec", r.wallSec);
  f("receivedAudioSec", r.receivedAudioSec);
  f("playedAudioSec", r.playedAudioSec);
  f("charsSent", r.charsSent);
  f("sentencesSent", r.sentencesSent);
  f("underruns", r.underruns);
  f("underrunMs", r.underrunMs);
  f("wordsTimed", r.wordsTimed);
  f("sentencesWithWords", r.sentencesWithWords);
  f("wordAlignMismatches", r.wordAlignMismatches);
  f("errors", r.errors);
  f("events", r.events);
  // Only a read that sounded has stages: the record of one that did not is as it always was.
  f("stages", r.stages, OmittedWhenEmpty{});
}

// A stage is stored as two keys, its name and its milliseconds.
void fields(json::Record<ReadStage> auto& s, auto&& f) {
  f("stage", s.stage);
  f("ms", s.ms);
}

void to_json(json::Json& j, const ReadStage& s) { json::writeFields(j, s); }
void from_json(const json::Json& j, ReadStage& s) { json::readFields(j, s); }

void to_json(json::Json& j, const ReadTiming& r) { json::writeFields(j, r); }
void from_json(const json::Json& j, ReadTiming& r) { json::readFields(j, r); }

}  // namespace orvak
