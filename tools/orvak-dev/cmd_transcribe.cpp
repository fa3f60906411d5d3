// orvak-dev transcribe FILE.wav|DIR... [--jobs N] [--without-key]: recognises recorded utterances
// on this computer in one process, the model loaded once, each fed in 10 ms buffers as the
// microphone would (as fast as recognition takes them, never further behind than a live session
// may fall). One file prints its partial results as they come; every file gets a line with its
// words, the recogniser's confidence and the command the voice controller takes from them (with
// the key held, or as the always-on detector hears them with --without-key). A folder holding a
// manifest.tsv (scripts/make-voice-corpus) names its files and the words said in each, and the
// lines and the summary then say whether the command was the one those words give (for an
// ordinary sentence: whether nothing was done that its words would not do).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "app/voice/transcriber.h"
#include "app/voice/voice_controller.h"
#include "core/base/dispatch.h"
#include "platform/audio_file.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "tools/orvak-dev/commands.h"
#include "tools/orvak-dev/options.h"

namespace orvak::dev {
namespace {

constexpr const char* kUsage = "usage: orvak-dev transcribe FILE.wav|DIR... [--jobs N] [--without-key]";

struct Utterance {
  std::filesystem::path file;
  std::optional<std::string> said;  // from a manifest
  bool sentence = false;            // an ordinary sentence, not a command form
};

struct Heard {
  std::string words;
  double confidence = 1;
  bool fellBehind = false;
  VoiceCommand command{VoiceCommand::Kind::empty};
  double audioSec = 0;
  double afterEndMs = 0;  // from the last buffer handed over to the words
  std::string error;
};

double processCpuSec() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A manifest's rows (file, condition, speaker, kind, words; the first line names the columns).
std::vector<Utterance> manifest(const std::filesystem::path& dir) {
  std::vector<Utterance> out;
  std::ifstream in(dir / "manifest.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    for (std::string cell; std::getline(row, cell, '\t');) cells.push_back(cell);
    if (cells.size() == 5) out.push_back({dir / cells[0], cells[4], cells[3] == "sentence"});
  }
  return out;
}

std::vector<Utterance> utterances(const std::vector<std::string>& args) {
  std::vector<Utterance> out;
  for (const auto& arg : args) {
    const std::filesystem::path path(arg);
    if (!std::filesystem::is_directory(path)) {
      out.push_back({path, std::nullopt, false});
    } else if (std::filesystem::exists(path / "manifest.tsv")) {
      auto rows = manifest(path);
      out.insert(out.end(), rows.begin(), rows.end());
    } else {
      std::vector<std::filesystem::path> wavs;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
        if (entry.is_regular_file() && entry.path().extension() == ".wav") wavs.push_back(entry.path());
      }
      std::sort(wavs.begin(), wavs.end());
      for (auto& wav : wavs) out.push_back({std::move(wav), std::nullopt, false});
    }
  }
  return out;
}

// Feeds the file to a session of `transcriber` and waits for its words. `partials` prints the
// live words as they change.
Heard hear(Transcriber& transcriber, const std::filesystem::path& file, VoiceController::Mode mode, bool partials) {
  Heard heard;
  platform::AudioClip clip;
  try {
    clip = platform::readAudioFile(file);
  } catch (const platform::AudioFileError& e) {
    heard.error = e.what();
    return heard;
  }
  heard.audioSec = clip.seconds();
  auto session = transcriber.begin();
  if (!session) {
    heard.error = "recognition is not ready";
    return heard;
  }
  const auto chunk = std::max<std::size_t>(1, static_cast<std::size_t>(clip.sampleRate / 100));
  std::string shown;
  for (std::size_t at = 0; at < clip.samples.size(); at += chunk) {
    // A live session drops what waits too long: hand audio over only as recognition takes it.
    while (transcriber.behindSec() > Transcriber::kMostBehindSec / 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t n = std::min(chunk, clip.samples.size() - at);
    transcriber.feed(*session, {audio::AudioFormat::mono(clip.sampleRate),
                                std::vector<float>(clip.samples.begin() + static_cast<std::ptrdiff_t>(at),
                                                   clip.samples.begin() + static_cast<std::ptrdiff_t>(at + n))});
    if (const auto live = session->liveText(); partials && live != shown && !live.empty()) {
      shown = live;
      std::printf("partial: %s\n", live.c_str());
    }
  }
  const std::uint64_t ended = dispatch::monotonicNanos();
  std::mutex lock;
  std::optional<std::string> words;
  transcriber.finish(session, [&](std::string text) {
    std::lock_guard guard(lock);
    words = std::move(text);
  });
  // The words come on the main queue, which the main thread runs.
  while (true) {
    {
      std::lock_guard guard(lock);
      if (words) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  heard.afterEndMs = static_cast<double>(dispatch::monotonicNanos() - ended) / 1e6;
  heard.words = *words;
  heard.confidence = session->confidence();
  heard.fellBehind = session->fellBehind();
  heard.command = VoiceController::heard(heard.words, session->outsideGrammar(), heard.confidence, mode);
  return heard;
}

// Whether the command does anything: refused and nothing heard do not.
bool acted(const VoiceCommand& command) {
  return command.kind() != VoiceCommand::Kind::unrecognized && command.kind() != VoiceCommand::Kind::empty;
}

// Right: the command the words said give, in `mode`, as if heard exactly; for an ordinary
// sentence, no action those words would not give.
std::string verdict(const Utterance& utterance, const VoiceCommand& heard, VoiceController::Mode mode) {
  const auto meant = VoiceController::heard(*utterance.said, false, 1, mode);
  if (heard == meant || (utterance.sentence && !acted(heard))) return "right";
  return acted(heard) ? "wrong" : "refused";
}

std::string named(const VoiceCommand& command) {
  std::string name(command.name());
  if (!command.payload().empty()) name += " \"" + command.payload() + "\"";
  return name;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

}  // namespace

int runTranscribe(const Args& args) {
  std::vector<Utterance> list;
  int jobs = 1;
  VoiceController::Mode mode = VoiceController::Mode::hold;
  try {
    const Options options(args, {"--jobs"}, {"--without-key"}, 1, 1'000'000);
    if (const auto n = options.number("--jobs")) {
      if (*n < 1 || *n > 64) throw UsageError("--jobs takes 1 to 64");
      jobs = static_cast<int>(*n);
    }
    if (options.flag("--without-key")) mode = VoiceController::Mode::vad;
    list = utterances(options.plain());
  } catch (const UsageError& e) {
    std::fprintf(stderr, "orvak-dev transcribe: %s\n%s\n", e.what(), kUsage);
    return 2;
  }
  if (list.empty()) {
    std::fprintf(stderr, "orvak-dev transcribe: no WAV files there\n");
    return 1;
  }
  jobs = std::min<int>(jobs, static_cast<int>(list.size()));

  // One recogniser, its model loaded once, for every job.
  std::shared_ptr<platform::Recognizer> recognizer;
  std::vector<std::shared_ptr<Transcriber>> transcribers;
  const double loadStart = static_cast<double>(dispatch::monotonicNanos());
  for (int i = 0; i < jobs; ++i) {
    auto transcriber = Transcriber::make([&recognizer](const std::vector<std::string>& phrases) {
      if (!recognizer) recognizer = platform::makePocketsphinxRecognizer(phrases);
      return recognizer;
    });
    if (auto error = transcriber->prepare()) {
      std::fprintf(stderr, "orvak-dev transcribe: %s\n", error->c_str());
      return 1;
    }
    transcribers.push_back(std::move(transcriber));
  }
  std::printf("model ready in %.0f ms\n", (static_cast<double>(dispatch::monotonicNanos()) - loadStart) / 1e6);

  std::vector<Heard> results(list.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int> running{jobs};
  std::mutex printing;
  const double cpuStart = processCpuSec();
  const double wallStart = static_cast<double>(dispatch::monotonicNanos());
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&, j] {
      for (std::size_t i = next++; i < list.size(); i = next++) {
        results[i] = hear(*transcribers[static_cast<std::size_t>(j)], list[i].file, mode, list.size() == 1);
        const auto& r = results[i];
        std::lock_guard guard(printing);
        if (!r.error.empty()) {
          std::printf("%s\terror: %s\n", list[i].file.string().c_str(), r.error.c_str());
          continue;
        }
        std::string judged;
        if (list[i].said) judged = "\t" + verdict(list[i], r.command, mode) + "\tsaid \"" + *list[i].said + "\"";
        std::printf("%s\t\"%s\"\t%.2f\t%s%s\t%.0f ms%s\n", list[i].file.string().c_str(), r.words.c_str(), r.confidence,
                    named(r.command).c_str(), r.fellBehind ? " (fell behind)" : "", r.afterEndMs, judged.c_str());
        std::fflush(stdout);
      }
      --running;
    });
  }
  // The transcribers hand their words over on the main queue.
  dispatch::mainloop::runUntil([&] { return running.load() == 0; }, 1e9);
  for (auto& worker : workers) worker.join();
  const double cpu = processCpuSec() - cpuStart;
  const double wall = (static_cast<double>(dispatch::monotonicNanos()) - wallStart) / 1e9;

  double audio = 0;
  std::vector<double> afterEnd;
  std::map<std::string, int> verdicts, commands;
  int errors = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& r = results[i];
    if (!r.error.empty()) {
      ++errors;
      continue;
    }
    audio += r.audioSec;
    afterEnd.push_back(r.afterEndMs);
    ++commands[std::string(r.command.name())];
    if (list[i].said) ++verdicts[verdict(list[i], r.command, mode)];
  }
  if (list.size() == 1 && errors == 0) std::printf("final: %s\n", results[0].words.c_str());
  std::printf("%zu files, %.1f s of audio in %.1f s (%d jobs); recognition CPU %.3f s per second of audio; words "
              "after the audio's end: median %.0f ms, p90 %.0f ms\n",
              list.size() - static_cast<std::size_t>(errors), audio, wall, jobs, audio > 0 ? cpu / audio : 0,
              percentile(afterEnd, 0.5), percentile(afterEnd, 0.9));
  std::string taken;
  for (const auto& [name, count] : commands) taken += " " + name + " " + std::to_string(count);
  std::printf("commands:%s\n", taken.c_str());
  if (!verdicts.empty()) {
    const int n = verdicts["right"] + verdicts["wrong"] + verdicts["refused"];
    std::printf("against the words said (%d): right %d, wrong %d, refused %d\n", n, verdicts["right"], verdicts["wrong"],
                verdicts["refused"]);
  }
  if (errors > 0) std::printf("%d files could not be read\n", errors);
  return errors > 0 ? 1 : 0;
}

}  // namespace orvak::dev
