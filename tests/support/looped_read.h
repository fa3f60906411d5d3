// Commands spoken over the program's own read in a room whose speakers come back into the
// microphone (as tests/shell/looped_room.sh makes one with a sound server), in virtual time and
// through the application's path: the far end handed to the echo canceller with the time it is
// heard, the microphone cancelled and suppressed hard for voice activity, the listener without the
// key, and the voice controller with pocketsphinx deciding what each utterance is and pausing and
// resuming a read that plays into the room. Other people may talk in the room as well. Each command
// is spoken a while into the read again. The benchmark bench/voice_over_read_bench.cpp runs the
// spoken corpus and the room's talk through it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/voice/transcriber.h"
#include "core/voice/voice_command.h"
#include "platform/echo_canceller.h"

namespace orvak::test {

struct LoopedRoom {
  double rate = 48000;
  float gain = 0.5f;              // what the microphone hears of the room: -6 dB
  double outputLatencySec = 0.06; // handed to the sound server to heard
  double inputLatencySec = 0.02;  // heard to the microphone's chunk
  double leadSec = 4;             // the read plays this long before each command
  double resumeSec = 0.4;         // after a resume, until the read plays again
  // Other people talking in the room (samples at `rate`, as loud as the commands), from the start.
  std::vector<float> talk;
  // How long the read plays when no command is spoken.
  double aloneSec = 30;
  std::function<std::unique_ptr<platform::EchoCanceller>(double rate)> makeCanceller;
  // Where each utterance's audio, as the recogniser was handed it, goes as a WAV file; none: kept nowhere.
  std::filesystem::path keepAudio;
};

// What became of one command spoken over the read.
struct OverReadHearing {
  bool detected = false;      // an utterance began while it was spoken
  std::string transcript;
  bool ownSpeech = false;     // dropped as the sentence being read
  // Timings from the command's first loud sound in the air, in ms (absent: no utterance began).
  std::optional<double> startMs;    // the utterance's (back-dated) start of speech
  std::optional<double> onsetMs;    // the detector's onset
  double spokenMs = 0;              // the command's loud part, first to last loud frame
  double overlapMs = 0;             // the read's sound in the air while the command was loud
  VoiceCommand command{VoiceCommand::Kind::empty};  // as taken, after that
};

struct OverReadRun {
  std::vector<OverReadHearing> commands;  // one per command, in order
  // Utterances begun while no command was spoken that led to an action (the read's own voice or
  // the room's talk acted on): what was heard and the command taken.
  std::vector<std::string> unaskedActions;
  int unaskedUtterances = 0;  // utterances begun while no command was spoken
  // How long the read stood paused for each utterance that came to nothing, in ms (none: it never
  // paused for one).
  std::vector<double> refusedPausesMs;
  double readSec = 0;  // how long the read played into the room
};

class LoopedRead {
 public:
  // Throws when the recognition model cannot be loaded.
  LoopedRead();
  // `sentences` read one after the other (each its samples at room.rate and its text), over and
  // over; `commands` (samples at room.rate) spoken into the room one at a time, the room's talk
  // throughout. Without commands the read plays room.aloneSec, or as long as the talk lasts.
  OverReadRun run(const std::vector<std::pair<std::vector<float>, std::string>>& sentences,
                  const std::vector<std::vector<float>>& commands, const LoopedRoom& room);

 private:
  std::shared_ptr<Transcriber> transcriber_;
};

}  // namespace orvak::test
