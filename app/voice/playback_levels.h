// What the speakers played and when, kept as levels of the last few seconds: whether the program
// itself was speaking when the microphone heard something. Fed from the audio engine's render
// tap (app/audio/audio_engine.h) with the time each piece is heard.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace orvak {

class PlaybackLevels {
 public:
  // A piece of what the speakers play, its first sample heard at `heardNs`. Any thread.
  void played(std::span<const float> mono, std::uint64_t heardNs);
  // Whether a piece louder than `db` (mean square, dB full scale) was heard between `fromNs` and
  // `toNs`. Any thread.
  bool louderThan(float db, std::uint64_t fromNs, std::uint64_t toNs) const;

 private:
  struct Piece {
    std::uint64_t heardNs;
    float db;
  };
  mutable std::mutex mutex_;
  std::deque<Piece> pieces_;
};

}  // namespace orvak
