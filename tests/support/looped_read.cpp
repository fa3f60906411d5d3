#include "tests/support/looped_read.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <span>
#include <stdexcept>

#include "app/audio/audio_graph.h"
#include "app/player/voice_player.h"
#include "app/voice/listener.h"
#include "app/voice/voice_controller.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/page/privacy.h"
#include "platform/audio_file.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/sim/capture_audio_device.h"
#include "platform/audio_input.h"
#include "tests/support/fakes.h"
#include "tests/support/spoken_corpus.h"
#include "tests/support/temp_home.h"

namespace orvak::test {

namespace {

// The read as one stream of samples, with the sentence each stretch of it says.
struct ReadStream {
  std::vector<float> samples;
  std::vector<std::pair<std::size_t, std::string>> starts;  // first sample, text

  // The sentence at `sample` (counted on over the repeats) and its index.
  std::pair<int, const std::string*> sentenceAt(std::size_t sample) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), sample % samples.size(),
                                     [](std::size_t s, const auto& start) { return s < start.first; });
    const auto at = std::prev(it);
    return {static_cast<int>(at - starts.begin()), &at->second};
  }
};

// The read that plays into the room, as the voice controller drives it: paused and resumed by
// commands; what was heard a while ago is what the room's speakers played then.
class RoomRead final : public VoicePlayer {
 public:
  // `heardAt(ns)`: the sentence the room heard at virtual time ns.
  explicit RoomRead(std::function<std::pair<int, const std::string*>(std::uint64_t)> heardAt)
      : heardAt_(std::move(heardAt)) {}

  bool paused = false;
  // Each pause by a command: when, and when it was resumed.
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> pauses;

  bool hasEnded() const override { return false; }
  bool isPlaying() const override { return !paused; }
  float currentSpeed() const override { return 1; }
  std::optional<ReadMoment> commandPause(std::uint64_t onsetAgoNs) override {
    if (!paused) pauses.emplace_back(dispatch::monotonicNanos(), std::nullopt);
    paused = true;
    return momentAgo(onsetAgoNs);
  }
  std::optional<ReadMoment> momentAgo(std::uint64_t onsetAgoNs) const override {
    const std::uint64_t now = dispatch::monotonicNanos();
    const auto [index, text] = heardAt_(now > onsetAgoNs ? now - onsetAgoNs : 0);
    return ReadMoment{index, *text, index, 0, index};
  }
  void commandResume(std::optional<int>) override {
    if (paused) pauses.back().second = dispatch::monotonicNanos();
    paused = false;
  }
  std::optional<ReadContext> askContext(const std::optional<ReadMoment>&) const override { return std::nullopt; }
  std::optional<int> sentence(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> paragraph(int) const override { return std::nullopt; }
  void skipParagraph(int, bool) override {}
  std::optional<int> spokenFrom() const override { return 0; }
  void setOnPlaybackStarted(std::function<void()> f) override { started_ = std::move(f); }
  void setOnPlaybackEnded(std::function<void()>) override {}
  void backPastStart() override { commandResume(std::nullopt); }
  ReadSource source() const override { return {"Browser", "A page", std::nullopt}; }
  std::string engineLabel() const override { return "On-device"; }

 private:
  std::function<std::pair<int, const std::string*>(std::uint64_t)> heardAt_;
  std::function<void()> started_;
};

// The microphone as the room hands it over: what it hears is given to the listener frame by frame
// with the time it was heard, so the input itself delivers nothing.
class RoomMicrophone final : public platform::AudioInput {
 public:
  explicit RoomMicrophone(double rate) : rate_(rate) {}
  std::string name() const override { return "room"; }
  platform::AudioFormat open(Receiver) override { return platform::AudioFormat::mono(rate_); }
  std::optional<platform::AudioFormat> reopen() override { return platform::AudioFormat::mono(rate_); }
  void close() override {}

 private:
  double rate_;
};

VoiceCommand::Kind kindNamed(const std::string& name) {
  for (int k = 0; k <= static_cast<int>(VoiceCommand::Kind::empty); ++k) {
    const auto kind = static_cast<VoiceCommand::Kind>(k);
    if (VoiceCommand::name(kind) == name) return kind;
  }
  return VoiceCommand::Kind::unrecognized;
}

}  // namespace

LoopedRead::LoopedRead()
    : transcriber_(Transcriber::make(
          [](const std::vector<std::string>& phrases) { return platform::makePocketsphinxRecognizer(phrases); })) {
  if (auto error = transcriber_->prepare()) throw std::runtime_error(*error);
}

OverReadRun LoopedRead::run(const std::vector<std::pair<std::vector<float>, std::string>>& sentences,
                            const std::vector<std::vector<float>>& commands, const LoopedRoom& room) {
  ReadStream read;
  for (const auto& [samples, text] : sentences) {
    read.starts.emplace_back(read.samples.size(), text);
    read.samples.insert(read.samples.end(), samples.begin(), samples.end());
  }
  if (read.samples.empty()) throw std::invalid_argument("nothing to read");

  // The room's clock is virtual time's: a 10 ms frame of the room is 10 ms of it, and recognition
  // takes none, so what the controller decides turns on the speech and the read alone.
  dispatch::VirtualTime vt;
  const std::uint64_t t0 = vt.nowNanos();
  const auto samplesOf = [&](double sec) { return static_cast<std::size_t>(std::lround(sec * room.rate)); };
  const std::size_t frame = samplesOf(0.01);
  const std::size_t outputLatency = samplesOf(room.outputLatencySec), inputLatency = samplesOf(room.inputLatencySec);
  const auto nanos = [&](std::size_t sample) {
    return t0 + static_cast<std::uint64_t>(static_cast<double>(sample) * 1e9 / room.rate);
  };
  const auto sampleAt = [&](std::uint64_t ns) {
    return static_cast<std::size_t>(std::llround(static_cast<double>(ns - t0) * room.rate / 1e9));
  };

  // Where the read was at each frame, so that what the room heard at a moment can be told.
  std::vector<std::size_t> readAtFrame;
  const auto heardAt = [&](std::uint64_t ns) {
    const std::size_t f = std::min(sampleAt(ns) / frame, readAtFrame.empty() ? 0 : readAtFrame.size() - 1);
    const std::size_t at = readAtFrame.empty() ? 0 : readAtFrame[f];
    return read.sentenceAt(at > outputLatency ? at - outputLatency : 0);
  };

  // The voice controller as the application wires it, its records kept with their words.
  const bool keptText = Privacy::keepTextInLogs();
  Privacy::setKeepTextInLogs(true);
  const auto voiceLog = freshDir("looped-read") / "voice.jsonl";
  auto listener = Listener::make({std::make_unique<RoomMicrophone>(room.rate), nullptr, {}, [](const std::string&) {}});
  MemoryStore store;
  VoiceController::Wiring wiring;
  wiring.listener = listener;
  wiring.transcriber = transcriber_;
  wiring.store = [&store]() -> ResearchStore* { return &store; };
  wiring.graph = AudioGraph::make(std::make_unique<platform::CaptureAudioDevice>(std::make_shared<platform::AudioTape>()),
                                  [](const std::string&) {});
  wiring.voiceLog = voiceLog;
  wiring.log = [](const std::string&) {};
  auto voice = VoiceController::make(std::move(wiring));
  voice->setup({});
  voice->setAlwaysOn(true);
  auto player = std::make_shared<RoomRead>(heardAt);
  // What the application does for the commands it is handed: a read from here, or from the top,
  // goes on reading (the room does not tell one place from another); a stop ends the run's read.
  voice->onReadFromHere = voice->onStartOver = [player] { player->commandResume(std::nullopt); };
  vt.drain();
  if (!voice->ready()) throw std::runtime_error(voice->setupError().value_or("voice commands are not ready"));
  voice->attach(player);
  vt.drain();
  auto canceller = room.makeCanceller(room.rate);

  // What the room holds at each sample: the read as heard, the commands and the talk; and the
  // read alone.
  std::vector<float> air, readAir;
  const auto sound = [&](std::size_t at, std::span<const float> samples, bool isRead) {
    if (air.size() < at + samples.size()) air.resize(at + samples.size(), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) air[at + i] += samples[i];
    if (!isRead) return;
    if (readAir.size() < at + samples.size()) readAir.resize(at + samples.size(), 0.0f);
    std::copy(samples.begin(), samples.end(), readAir.begin() + static_cast<std::ptrdiff_t>(at));
  };
  sound(0, room.talk, false);
  // The mean square of the frame from `at`.
  const auto framePower = [&](const std::vector<float>& samples, std::size_t at) {
    double sum = 0;
    for (std::size_t i = at; i < at + frame; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return sum / static_cast<double>(frame);
  };
  // Each command's loud part: its frames within 30 dB of its loudest, first to last.
  std::vector<std::pair<std::size_t, std::size_t>> loud;
  for (const auto& command : commands) {
    std::vector<double> power;
    for (std::size_t i = 0; i + frame <= command.size(); i += frame) power.push_back(framePower(command, i));
    const double loudest = power.empty() ? 0 : *std::max_element(power.begin(), power.end());
    const auto isLoud = [&](double p) { return loudest > 0 && p >= loudest * 1e-3; };
    const auto first = static_cast<std::size_t>(std::find_if(power.begin(), power.end(), isLoud) - power.begin());
    const auto last = static_cast<std::size_t>(power.rend() - std::find_if(power.rbegin(), power.rend(), isLoud));
    loud.emplace_back(first * frame, std::max(first, last) * frame);
  }
  std::size_t voiceAt = 0;  // the command in the air's first loud sample
  const auto msFrom = [&](std::size_t from, std::size_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) * 1000.0 / room.rate;
  };

  OverReadRun result;
  result.commands.resize(commands.size());
  // Each utterance the detector opened, in order (the controller writes one record for each).
  struct Utterance {
    std::optional<std::size_t> command;
    std::size_t pausesBefore = 0;  // the read's pauses before it began
    std::vector<float> audio;      // what the recogniser was handed, kept when asked for
  };
  std::vector<Utterance> utterances;
  bool open = false;
  std::optional<std::size_t> speaking;  // the command in the air
  std::size_t now = 0, readAt = 0;
  const auto onEvent = listener->onEvent;
  listener->onEvent = [&](const Listener::Event& event) {
    if (event.kind == Listener::Event::Kind::onset) {
      utterances.push_back({speaking, player->pauses.size(), {}});
      open = true;
      if (speaking) {
        auto& hearing = result.commands[*speaking];
        hearing.detected = true;
        if (!hearing.startMs) {
          hearing.startMs = msFrom(voiceAt, sampleAt(event.hostNs));
          hearing.onsetMs = msFrom(voiceAt, now > inputLatency ? now - inputLatency : 0);
        }
      } else {
        ++result.unaskedUtterances;
      }
    } else {
      open = false;
    }
    onEvent(event);
  };
  const auto onAudio = listener->onAudio;
  listener->onAudio = [&](const audio::PcmBuffer& buffer) {
    if (open && !room.keepAudio.empty()) {
      auto& kept = utterances.back().audio;
      kept.insert(kept.end(), buffer.samples.begin(), buffer.samples.end());
    }
    onAudio(buffer);
  };

  bool playing = true;
  std::optional<std::size_t> resumeAt;
  std::size_t next = 0, nextAt = samplesOf(room.leadSec);
  std::size_t spokenUntil = 0;
  const double playSec = commands.empty() ? std::max(room.aloneSec, static_cast<double>(room.talk.size()) / room.rate)
                                          : 30.0 * static_cast<double>(commands.size() + 1);
  const std::size_t limit = samplesOf(playSec);
  for (; now < limit; now += frame) {
    if (now > 0) vt.advance(0.01);
    // The read stops at a pause at once (what the output holds is still heard) and plays again a
    // while after a resume.
    if (player->paused) {
      playing = false;
      resumeAt.reset();
    } else if (!playing && !resumeAt) {
      resumeAt = now + samplesOf(room.resumeSec);
    }
    if (!playing && resumeAt && now >= *resumeAt) {
      playing = true;
      resumeAt.reset();
    }
    readAtFrame.push_back(readAt);
    if (playing) {
      std::vector<float> chunk(frame);
      for (std::size_t i = 0; i < frame; ++i) chunk[i] = read.samples[(readAt + i) % read.samples.size()];
      readAt += frame;
      canceller->render(chunk, nanos(now + outputLatency));
      listener->heardPlayback(chunk, nanos(now + outputLatency));
      sound(now + outputLatency, chunk, true);
    }
    if (!speaking && next < commands.size() && now >= nextAt) {
      speaking = next++;
      sound(now, commands[*speaking], false);
      spokenUntil = now + commands[*speaking].size();
      voiceAt = now + loud[*speaking].first;
      auto& hearing = result.commands[*speaking];
      hearing.spokenMs = msFrom(loud[*speaking].first, loud[*speaking].second);
      hearing.overlapMs = 0;
    }
    // A command is over once it has been said, the utterance it began has ended and the read
    // plays again; the next is spoken a while later.
    if (speaking && now >= spokenUntil + samplesOf(1) && !open && playing) {
      // The read's sound while the command was loud.
      const std::size_t from = voiceAt, to = voiceAt + loud[*speaking].second - loud[*speaking].first;
      std::size_t frames = 0;
      for (std::size_t at = from; at + frame <= std::min(to, readAir.size()); at += frame) {
        if (framePower(readAir, at) > 1e-5) ++frames;  // louder than -50 dB
      }
      result.commands[*speaking].overlapMs = msFrom(0, frames * frame);
      speaking.reset();
      nextAt = now + samplesOf(room.leadSec);
    }
    if (!commands.empty() && !speaking && next == commands.size() && !open) break;
    if (now < inputLatency) continue;
    const std::size_t heard = now - inputLatency;
    std::vector<float> mic(frame, 0.0f), suppressed(frame);
    for (std::size_t i = 0; i < frame && heard + i < air.size(); ++i) mic[i] = room.gain * air[heard + i];
    canceller->captureAndSuppress(mic, suppressed, nanos(heard));
    listener->queue().async([&listener, mic = std::move(mic), suppressed = std::move(suppressed), at = nanos(heard)]() mutable {
      listener->ingest(std::move(mic), at, std::move(suppressed));
    });
    vt.drain();
  }
  vt.advance(1);  // the last utterance's words and the controller's answer to them
  result.readSec = static_cast<double>(readAt) / room.rate;

  // What became of each utterance, from the controller's records.
  std::vector<json::Json> records;
  {
    std::ifstream in(voiceLog);
    for (std::string line; std::getline(in, line);) records.push_back(json::parse(line));
  }
  for (std::size_t i = 0; i < utterances.size() && i < records.size(); ++i) {
    const auto& record = records[i];
    const std::string transcript = record.value("transcript", std::string());
    const auto name = record.value("command", std::string("unrecognized"));
    const VoiceCommand command(kindNamed(name), record.value("noteText", std::string()));
    const auto& u = utterances[i];
    if (!acts(command.kind())) {
      const std::size_t end = i + 1 < utterances.size() ? utterances[i + 1].pausesBefore : player->pauses.size();
      for (std::size_t p = u.pausesBefore; p < end; ++p) {
        const auto& [paused, resumed] = player->pauses[p];
        result.refusedPausesMs.push_back(static_cast<double>(resumed.value_or(dispatch::monotonicNanos()) - paused) / 1e6);
      }
    }
    if (u.command) {
      auto& hearing = result.commands[*u.command];
      if (!acts(hearing.command.kind())) {
        hearing.transcript = transcript;
        hearing.ownSpeech = name == "empty" && !transcript.empty();
        hearing.command = command;
      }
    } else if (acts(command.kind())) {
      result.unaskedActions.push_back("\"" + transcript + "\" as " + name);
    }
    if (!room.keepAudio.empty()) {
      const auto file = (u.command ? "command-" + std::to_string(*u.command) : std::string("unasked")) + "-" +
                        std::to_string(i) + ".wav";
      platform::writeWavFile(room.keepAudio / file, {room.rate, u.audio});
    }
  }
  listener->onEvent = nullptr;
  listener->onAudio = nullptr;
  voice.reset();
  vt.drain();
  Privacy::setKeepTextInLogs(keptText);
  return result;
}

}  // namespace orvak::test
