// How much a stretch of microphone sound is a voice rather than noise: the periodicity a voice's
// pitch gives its vowels. Pink, brown and fan noise, knocks and the rustle of a desk are loud
// without it; a voice has it several frames in a row.
//
// The signal is brought to about 8 kHz (averaging), its slope taken (which whitens the low-heavy
// noises, so that their slowly changing waveform does not pass for a period), and the normalised
// autocorrelation of the last 30 ms searched over the periods of a speaking pitch, 60 to 400 Hz.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace orvak {

class VoicingMeter {
 public:
  // Throws std::invalid_argument unless `sampleRate` is at least 8 kHz.
  explicit VoicingMeter(double sampleRate);
  // Takes the next samples (any length) and returns the periodicity of the last 30 ms: 0 none,
  // 1 a perfectly repeating waveform.
  float next(std::span<const float> samples);
  void reset();

 private:
  std::size_t group_;     // input samples averaged into one
  double rate_;           // after averaging
  std::size_t window_;    // 30 ms after averaging
  std::size_t shortest_;  // lags searched, in averaged samples
  std::size_t longest_;
  double sum_ = 0;
  std::size_t summed_ = 0;
  float previous_ = 0;
  std::vector<float> slope_;  // the last window_ + longest_ values
};

}  // namespace orvak
