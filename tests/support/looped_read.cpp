#include "tests/support/looped_read.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include "app/voice/listener.h"
#include "app/voice/voice_controller.h"
#include "core/base/dispatch.h"
#include "platform/audio_file.h"
#include "platform/linux/pocketsphinx_recognizer.h"
#include "platform/sim/sim_audio_input.h"
#include "tests/support/spoken_corpus.h"

namespace orvak::test {

namespace {

// The read as one stream of samples, with the sentence each stretch of it says.
struct ReadStream {
  std::vector<float> samples;
  std::vector<std::pair<std::size_t, std::string>> starts;  // first sample, text

  const std::string& sentenceAt(std::size_t sample) const {
    const auto it = std::upper_bound(starts.begin(), starts.end(), sample % samples.size(),
                                     [](std::size_t s, const auto& start) { return s < start.first; });
    return std::prev(it)->second;
  }
};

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

  // Virtual time never moves: the simulated microphone delivers nothing of its own, and the
  // room's chunks go to the listener directly, each with the time it was heard.
  dispatch::VirtualTime vt;
  auto listener = Listener::make({std::make_unique<platform::SimAudioInput>(room.rate), nullptr, {}, [](const std::string&) {}});
  if (auto error = listener->start()) throw std::runtime_error(*error);
  listener->setArmed(true);
  listener->setVadEnabled(true);
  vt.drain();
  auto canceller = room.makeCanceller(room.rate);

  const auto samplesOf = [&](double sec) { return static_cast<std::size_t>(std::lround(sec * room.rate)); };
  const std::size_t frame = samplesOf(0.01);
  const std::size_t outputLatency = samplesOf(room.outputLatencySec), inputLatency = samplesOf(room.inputLatencySec);
  const auto nanos = [&](std::size_t sample) {
    return 1'000'000'000ull + static_cast<std::uint64_t>(static_cast<double>(sample) * 1e9 / room.rate);
  };

  // What the room holds at each sample: the read as heard, and the commands spoken into it; and
  // the read alone.
  std::vector<float> air, readAir;
  const auto sound = [&](std::size_t at, std::span<const float> samples, bool isRead) {
    if (air.size() < at + samples.size()) air.resize(at + samples.size(), 0.0f);
    for (std::size_t i = 0; i < samples.size(); ++i) air[at + i] += samples[i];
    if (!isRead) return;
    if (readAir.size() < at + samples.size()) readAir.resize(at + samples.size(), 0.0f);
    std::copy(samples.begin(), samples.end(), readAir.begin() + static_cast<std::ptrdiff_t>(at));
  };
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
  const auto sampleAt = [&](std::uint64_t ns) {
    return static_cast<std::size_t>(std::llround(static_cast<double>(ns - 1'000'000'000ull) * room.rate / 1e9));
  };

  OverReadRun result;
  result.commands.resize(commands.size());
  struct Utterance {
    std::shared_ptr<Transcriber::Session> session;
    std::optional<std::size_t> command;
    std::string sentence;
    std::vector<float> audio;  // what the recogniser was handed, kept when asked for
  };
  std::optional<Utterance> utterance;
  std::size_t now = 0, readAt = 0;
  bool playing = true;
  std::optional<std::size_t> resumeAt;
  std::size_t next = 0, nextAt = samplesOf(room.leadSec);
  std::optional<std::size_t> speaking;  // the command in the air
  std::size_t spokenUntil = 0;

  const auto closed = [&](const Utterance& u, const std::string& transcript) {
    auto command = VoiceController::heard(transcript, u.session->outsideGrammar(), u.session->confidence(),
                                          VoiceController::Mode::vad);
    const bool own = VoiceController::echoesRead(transcript, u.sentence);
    if (own) command = VoiceCommand(VoiceCommand::Kind::empty);
    if (u.command) {
      auto& hearing = result.commands[*u.command];
      if (!acts(hearing.command.kind())) {
        hearing.transcript = transcript;
        hearing.ownSpeech = own;
        hearing.command = command;
      }
    } else if (acts(command.kind())) {
      result.ownVoiceActions.push_back(transcript);
    }
  };
  listener->onAudio = [&](const audio::PcmBuffer& buffer) {
    if (!utterance || !utterance->session) return;
    transcriber_->feed(*utterance->session, buffer);
    if (!room.keepAudio.empty()) utterance->audio.insert(utterance->audio.end(), buffer.samples.begin(), buffer.samples.end());
  };
  listener->onEvent = [&](const Listener::Event& event) {
    switch (event.kind) {
      case Listener::Event::Kind::onset:
        utterance = Utterance{transcriber_->begin(), speaking, read.sentenceAt(readAt > outputLatency ? readAt - outputLatency : 0), {}};
        if (speaking) {
          auto& hearing = result.commands[*speaking];
          hearing.detected = true;
          if (!hearing.startMs) {
            hearing.startMs = msFrom(voiceAt, sampleAt(event.hostNs));
            hearing.onsetMs = msFrom(voiceAt, now > inputLatency ? now - inputLatency : 0);
          }
        } else {
          ++result.ownVoiceUtterances;
        }
        playing = false;
        resumeAt.reset();
        break;
      case Listener::Event::Kind::end: {
        const Utterance u = std::move(*utterance);
        utterance.reset();
        std::string transcript;
        transcriber_->finish(u.session, [&](std::string text) { transcript = std::move(text); });
        vt.drain();
        closed(u, transcript);
        if (!room.keepAudio.empty()) {
          const auto name = (u.command ? "command-" + std::to_string(*u.command) : std::string("read")) + "-" +
                            std::to_string(now) + ".wav";
          platform::writeWavFile(room.keepAudio / name, {room.rate, u.audio});
        }
        resumeAt = now + samplesOf(room.resumeSec);
        break;
      }
      case Listener::Event::Kind::tooShort:
        transcriber_->cancel(utterance->session);
        utterance.reset();
        resumeAt = now + samplesOf(room.resumeSec);
        break;
    }
  };

  const std::size_t limit = samplesOf(30.0 * static_cast<double>(commands.size() + 1));
  for (; now < limit; now += frame) {
    if (!playing && resumeAt && now >= *resumeAt) {
      playing = true;
      resumeAt.reset();
    }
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
    if (speaking && now >= spokenUntil + samplesOf(1) && !utterance && playing) {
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
    if (!speaking && next == commands.size() && !utterance) break;
    if (now < inputLatency) continue;
    const std::size_t heard = now - inputLatency;
    std::vector<float> mic(frame, 0.0f), suppressed(frame);
    for (std::size_t i = 0; i < frame && heard + i < air.size(); ++i) mic[i] = room.gain * air[heard + i];
    canceller->captureAndSuppress(mic, suppressed, nanos(heard));
    listener->ingest(std::move(mic), nanos(heard), std::move(suppressed));
    vt.drain();
  }
  listener->onEvent = nullptr;
  listener->onAudio = nullptr;
  return result;
}

}  // namespace orvak::test
