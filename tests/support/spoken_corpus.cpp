/*
 * Builds the spoken corpus by running its script and reading the manifest, and turns the fixture
 * page into plain text for the recogniser's context. CorpusListener prepares one transcriber, sets
 * that page once, then hears each utterance through a fresh push-to-talk listener under virtual
 * time, timing the work after the key comes up. The transcript becomes a command through
 * VoiceController::heard, and judge compares it with what the utterance's own words give in the
 * same mode. Tally gathers the verdicts per kind and condition into a table of shares.
 */
#include "tests/support/spoken_corpus.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "app/audio/resampler.h"
#include "app/voice/listener.h"
#include "core/base/dispatch.h"
#include "core/text/edit_distance.h"
#include "core/text/text.h"
#include "platform/audio_file.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/sim/sim_audio_input.h"

namespace orvak::test {

namespace {

// Wraps the string in single quotes and writes each quote inside as '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and stays one shell word.
std::string shellQuoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Only letters, digits and apostrophes make up words; anything else ends the current one, so "Go
// back, two!" gives go, back, two.
std::vector<std::string> plainWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text::lowercase(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// In virtual time every queue runs on this thread, so its CPU time is recognition's work, whatever
// else the machine is doing.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

bool acts(VoiceCommand::Kind kind) {
  return kind != VoiceCommand::Kind::unrecognized && kind != VoiceCommand::Kind::empty;
}

std::vector<CorpusUtterance> spokenCorpus(const std::filesystem::path& dir, const std::string& speakers,
                                          const std::string& conditions) {
  // The script's own output goes to stderr; a nonzero exit throws before the manifest is read.
  const std::filesystem::path script = std::filesystem::path(ORVAK_SOURCE_DIR) / "scripts/make-voice-corpus";
  const std::string command = "SPEAKERS=" + shellQuoted(speakers) + " CONDITIONS=" + shellQuoted(conditions) + " " +
                              shellQuoted(script.string()) + " " + shellQuoted(dir.string()) + " >&2";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("make-voice-corpus failed for " + dir.string());
  std::ifstream manifest(dir / "manifest.tsv");
  if (!manifest) throw std::runtime_error("no manifest in " + dir.string());
  std::vector<CorpusUtterance> corpus;
  std::string line;
  // Manifest columns are file, condition, speaker, kind and words; the kind "page" counts as a
  // command and also marks it aboutPage.
  std::getline(manifest, line);  // the column names
  while (std::getline(manifest, line)) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    // A row that does not split into exactly five tab-separated cells is skipped without a word.
    if (cells.size() != 5) continue;
    const bool aboutPage = cells[3] == "page";
    corpus.push_back({dir / cells[0], cells[1], cells[2], cells[3] == "command" || aboutPage, cells[4], aboutPage});
  }
  return corpus;
}

std::string corpusPage() {
  std::ifstream in(std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages/article.html");
  if (!in) throw std::runtime_error("the corpus's page is missing");
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text as a read hears it, roughly: no markup, each element's text apart from the next.
  std::string text;
  bool inTag = false;
  std::string_view skipUntil;
  // Inside a script or style element every character is dropped until its closing tag; the rest of
  // that tag is dropped because inTag is still set from the opening '<'.
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (!skipUntil.empty()) {
      if (html.compare(i, skipUntil.size(), skipUntil) == 0) skipUntil = {};
      continue;
    }
    // Every tag becomes a newline, so "<p>One</p><p>Two</p>" gives "\nOne\n\nTwo\n" and adjacent
    // elements' words never join.
    if (html[i] == '<') {
      if (html.compare(i, 7, "<script") == 0) skipUntil = "</script>";
      if (html.compare(i, 6, "<style") == 0) skipUntil = "</style>";
      inTag = true;
      text += '\n';
    } else if (html[i] == '>') {
      inTag = false;
    } else if (!inTag) {
      // Only these two entities are decoded; the loop's own ++i then steps past the entity's last
      // character.
      if (html.compare(i, 6, "&#x27;") == 0) {
        text += '\'';
        i += 5;
      } else if (html.compare(i, 5, "&amp;") == 0) {
        text += '&';
        i += 4;
      } else {
        text += html[i];
      }
    }
  }
  return text;
}

// The recogniser is built from the phrases the transcriber hands it; prepare reports a failure as
// text, which is thrown.
CorpusListener::CorpusListener(const std::string& page)
    : transcriber_(Transcriber::make(
          [](const std::vector<std::string>& phrases) { return platform::makePocketsphinxRecognizer(phrases); })) {
  if (auto error = transcriber_->prepare()) throw std::runtime_error(*error);
  if (page.empty()) return;
  // In virtual time the recogniser makes the page ready on this thread, before anything is heard.
  dispatch::VirtualTime vt;
  transcriber_->setContext(page, page);
  vt.drain();
}

Hearing CorpusListener::hear(const CorpusUtterance& utterance, VoiceController::Mode mode) {
  const auto clip = platform::readAudioFile(utterance.file);
  return hear(audio::Resampler::convert(clip.samples, clip.sampleRate, kMicRate), mode);
}

// Each call has its own virtual time, listener and simulated microphone; audio reaches the shared
// transcriber only once a session exists, so listener start, session begin and the key press keep
// this order.
Hearing CorpusListener::hear(const std::vector<float>& speech, VoiceController::Mode mode) {
  dispatch::VirtualTime vt;
  auto input = std::make_unique<platform::SimAudioInput>(kMicRate);
  auto* mic = input.get();
  auto listener = Listener::make({std::move(input), nullptr, {}, [](const std::string&) {}});
  std::shared_ptr<Transcriber::Session> session;
  listener->onAudio = [&](const audio::PcmBuffer& buffer) {
    if (session) transcriber_->feed(*session, buffer);
  };
  if (auto error = listener->start()) throw std::runtime_error(*error);
  session = transcriber_->begin();
  if (!session) throw std::runtime_error("recognition is not ready");
  Hearing hearing;
  // For example 96000 samples at 48 kHz give 2000 ms.
  hearing.audioMs = 1000.0 * static_cast<double>(speech.size()) / kMicRate;
  // The key goes down as the speech starts and comes up as it ends.
  listener->beginPTT();
  mic->play(speech);
  const double fed = threadCpuMs();
  // Virtual time runs the speech's length plus 20 ms, 2.02 s for the 96000 samples, before the key
  // comes up.
  vt.advance(static_cast<double>(speech.size()) / kMicRate + 0.02);
  listener->endPTT();
  vt.drain();
  // This CPU time covers the audio's delivery, the key coming up and everything queued after it.
  hearing.feedCpuMs = threadCpuMs() - fed;

  std::optional<std::string> transcript;
  const auto start = std::chrono::steady_clock::now();
  const double startCpu = threadCpuMs();
  // The transcript stays empty when finish has not called back by the end of the drain.
  transcriber_->finish(session, [&](std::string text) { transcript = std::move(text); });
  vt.drain();
  hearing.finishMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  hearing.finishCpuMs = threadCpuMs() - startCpu;
  hearing.transcript = transcript.value_or("");
  hearing.outsideGrammar = session->outsideGrammar();
  hearing.confidence = session->confidence();
  hearing.command = commandIn(hearing, mode);
  return hearing;
}

VoiceCommand commandIn(const Hearing& hearing, VoiceController::Mode mode) {
  return VoiceController::heard(hearing.transcript, hearing.outsideGrammar, hearing.confidence, mode);
}

// The words themselves, parsed as if heard, give the command the utterance ought to produce.
VoiceCommand truth(const CorpusUtterance& utterance, VoiceController::Mode mode) {
  return VoiceController::interpret(VoiceCommand::parse(utterance.words, true), utterance.words, mode, true);
}

std::vector<float> onDeviceSpeech(const std::string& text, double rate) {
  // The on-device voice's engine and voice, in a process of its own: within one process espeak-ng's
  // pitch flutter runs on from one utterance into the next, so the same text said twice would be
  // two different recordings, and a test repeated in one process would hear other speech each time.
  std::string name = (std::filesystem::temp_directory_path() / "orvak-speech-XXXXXX.wav").string();
  // The last four characters, ".wav", are kept as the suffix while XXXXXX is replaced; on failure
  // no speech is returned.
  const int fd = mkstemps(name.data(), 4);
  if (fd < 0) return {};
  close(fd);
  const std::filesystem::path file(name);
  const std::string command = "espeak-ng -v en-us -w " + shellQuoted(file.string()) + " " + shellQuoted(text);
  std::vector<float> samples;
  if (std::system(command.c_str()) == 0) {
    try {
      const auto clip = platform::readAudioFile(file);
      samples = audio::Resampler::convert(clip.samples, clip.sampleRate, rate);
    } catch (const std::exception&) {
      // No speech: the caller says so.
    }
  }
  // The temporary file is removed whether espeak-ng or reading it failed or not.
  std::filesystem::remove(file);
  return samples;
}

double wordErrorRate(const std::string& said, const std::string& heard) {
  const auto a = plainWords(said), b = plainWords(heard);
  if (a.empty()) return b.empty() ? 0 : 1;
  // Edit distance over words divided by the said count: said "add a note here" and heard "add note
  // here" give 1 / 4 = 0.25; an empty said text gives 0 only when nothing was heard.
  return static_cast<double>(text::editDistancesToPrefixes<std::string>(a, b).back()) / static_cast<double>(a.size());
}

const char* verdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::right:
      return "right";
    case Verdict::wrong:
      return "wrong";
    case Verdict::refused:
      return "refused";
  }
  // Reached only for a value outside the three enumerators.
  return "?";
}

Verdict judge(const CorpusUtterance& utterance, const VoiceCommand& heard, VoiceController::Mode mode) {
  const auto expected = truth(utterance, mode);
  // Nothing done is refused only when a command's words should act; a sentence, or a command whose
  // words give nothing, heard as nothing is right.
  if (!acts(heard.kind())) return utterance.command && acts(expected.kind()) ? Verdict::refused : Verdict::right;
  if (heard.kind() != expected.kind()) return Verdict::wrong;
  switch (heard.kind()) {
    case VoiceCommand::Kind::define:
      return heard.payload() == expected.payload() ? Verdict::right : Verdict::wrong;
    case VoiceCommand::Kind::note:
      // A note passes at up to one word wrong in four; every other acting kind passes on its kind
      // alone.
      return wordErrorRate(expected.payload(), heard.payload()) <= 0.25 ? Verdict::right : Verdict::wrong;
    default:
      return Verdict::right;
  }
}

void Tally::add(const CorpusUtterance& utterance, Verdict verdict, double ms) {
  // Rows are keyed like "command noise"; finish times are kept in the order added, apart from the
  // rows.
  counts[(utterance.command ? "command " : "sentence ") + utterance.condition][verdict] += 1;
  finishMs.push_back(ms);
}

double Tally::share(const std::string& row, Verdict verdict) const {
  const auto it = counts.find(row);
  if (it == counts.end()) return 0;
  int total = 0;
  for (const auto& [v, n] : it->second) total += n;
  const auto found = it->second.find(verdict);
  // A missing row or verdict gives 0; 3 right of 4 gives 0.75.
  return total == 0 || found == it->second.end() ? 0 : static_cast<double>(found->second) / total;
}

std::string Tally::table() const {
  std::string out = "| | utterances | right | wrong | refused |\n|---|---|---|---|---|\n";
  for (const auto& [row, verdicts] : counts) {
    int total = 0;
    for (const auto& [v, n] : verdicts) total += n;
    // Rows come out in the map's key order; a row longer than the buffer is cut short by snprintf.
    char line[160];
    std::snprintf(line, sizeof line, "| %s | %d | %.0f %% | %.0f %% | %.0f %% |\n", row.c_str(), total,
                  100 * share(row, Verdict::right), 100 * share(row, Verdict::wrong), 100 * share(row, Verdict::refused));
    out += line;
  }
  return out;
}

}  // namespace orvak::test
