// Whether someone is speaking while the speakers play, judged from the microphone against what
// was played, before any echo cancellation: the canceller's suppression takes a voice's first
// few hundred ms down with the echo, so its output cannot tell when a voice starts.
//
// Both signals are cut into bands of 250 Hz up to 4 kHz (a voice's range) every 10 ms. What the
// microphone could hear of the speakers in a band is the loudest the far end was there over the
// latest stretch (the echo's delay is known only roughly, and a room draws it out), times the
// echo path's gain in that band, which is learnt wherever the far end plays: the loudest the
// microphone commonly is against it. A frame holds
// a voice of its own when enough of its sound lies above what the echo explains.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace orvak::voice {

class DoubleTalkDetector {
 public:
  static constexpr std::size_t kBands = 15;

  // `sampleRate` at least 8 kHz (std::invalid_argument otherwise); frames are 10 ms at it.
  explicit DoubleTalkDetector(double sampleRate);

  // The next 10 ms the speakers play, in the order handed to the canceller.
  void played(std::span<const float> frame);
  // The next 10 ms of microphone, before cancellation, heard when the far-end frame handed
  // `delayFrames` frames ago plays; true when it holds sound the echo does not explain.
  bool heard(std::span<const float> frame, int delayFrames);
  // How many frames before the last one played the far end was handed over whose echo the
  // microphone heard last, when the signals have shown it (it may differ from the delay told:
  // latency the sound server does not know of).
  std::optional<std::size_t> echoDelayFrames() const { return lag_; }

 private:
  using Bands = std::array<float, kBands>;
  struct FarFrame {
    Bands power;
    Bands shape;  // in dB, against the band's running mean
  };
  Bands bandsOf(std::span<const float> frame, std::vector<float>& history) const;
  static Bands shapeOf(const Bands& power, Bands& meanDb);
  // How many frames ago the far end whose echo the microphone hears now was handed over, when
  // the microphone has followed one delay well enough of late.
  std::optional<std::size_t> echoLag(const Bands& nearShape);

  std::size_t group_;      // input samples averaged into one at about 8 kHz
  std::size_t window_;     // samples (after averaging) each band measure spans: 20 ms
  struct Bin {
    std::size_t bin;
    std::size_t band;
  };
  std::vector<Bin> bins_;                       // the transform's bins that fall in a band
  std::vector<std::array<float, 2>> twiddles_;  // cos, sin per bin and sample
  std::vector<float> hann_;
  std::vector<float> farSamples_, nearSamples_;  // the last window_ samples, after averaging
  std::deque<FarFrame> far_;  // newest first
  Bands farMeanDb_{}, nearMeanDb_{};
  std::vector<double> cross_, farEnergy_;  // per delay in frames, tracked
  double nearEnergy_ = 0;
  int tracked_ = 0;  // frames of sound the fits were tracked over, up to a bound
  int sinceVoice_ = 1'000'000;  // frames since one held a voice
  std::optional<std::size_t> lag_;  // the echo's delay found with the last frame heard
  Bands gainDb_;           // echo path gain per band, learnt
  std::array<int, kBands> learnt_{};  // frames each band's gain has learnt from, up to a bound
};

}  // namespace orvak::voice
