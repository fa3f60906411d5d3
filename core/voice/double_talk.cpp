#include "core/voice/double_talk.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace orvak::voice {

namespace {

constexpr double kLowestHz = 250;  // below: hum and the rumble of rooms, no help in telling voices apart
constexpr double kBandHz = 250;
// How far back the far end's loudest is taken, in frames beyond the delay the times give: the
// device's own latency, unknown to the sound server, and a room's reverberation.
constexpr int kEchoSpreadFrames = 15;
// A band's far end quieter than this (mean square) teaches nothing of the echo path.
constexpr float kAudibleFarDb = -75;
// Until it is learnt the echo is taken to be as loud as the far end, the loudest a room gives back.
constexpr float kUnknownGainDb = 0;
// The gain learnt is a high quantile of microphone over far end, the loudest the echo comes back
// but for its rare peaks: a step up whenever the ratio is above it, a twentieth of one down when
// below. Steps are larger while it is being learnt. A ratio past the margin is a voice talking
// over the echo and teaches nothing, so a voice does not make the room seem louder.
constexpr float kQuantile = 0.95f;
constexpr float kLearningStepDb = 2;
constexpr float kStepDb = 0.5f;
constexpr int kLearningFrames = 200;
// A band's sound counts as unexplained only this far above the echo the far end explains.
constexpr float kMarginDb = 6;
// A frame holds a voice when this share of its sound is unexplained and it is at least this loud.
constexpr double kUnexplainedShare = 0.15;
constexpr double kAudibleNearMeanSquare = 1e-6;  // -60 dB
// A voice found goes on for a while: its quieter sounds under the echo are its own too.
constexpr int kHoldFrames = 10;

// The echo's delay is searched for over this many frames of far end (the longest delay the
// canceller is told, 500 ms, and some), by how well the microphone's bands rise and fall with the
// far end's at each delay, tracked over about a second; below this fit no delay is trusted.
constexpr std::size_t kLags = 64;
constexpr double kLagFit = 0.4;
// Frames of sound heard before the tracked fit is believed: a second.
constexpr int kLagEvidenceFrames = 100;
constexpr float kTrackRate = 0.02f;
constexpr float kShapeFloorDb = -90;

float decibels(double power) { return static_cast<float>(10 * std::log10(std::max(power, 1e-13))); }

}  // namespace

DoubleTalkDetector::DoubleTalkDetector(double sampleRate) {
  if (!(sampleRate >= 8000) || !std::isfinite(sampleRate)) throw std::invalid_argument("double talk: rate below 8 kHz");
  group_ = static_cast<std::size_t>(std::floor(sampleRate / 8000));
  const double rate = sampleRate / static_cast<double>(group_);
  window_ = static_cast<std::size_t>(rate * 0.02);
  hann_.resize(window_);
  for (std::size_t n = 0; n < window_; ++n) {
    hann_[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(n) + 0.5) /
                                                        static_cast<double>(window_)));
  }
  const double binHz = rate / static_cast<double>(window_);
  for (std::size_t band = 0; band < kBands; ++band) {
    const double from = kLowestHz + kBandHz * static_cast<double>(band), to = from + kBandHz;
    for (auto bin = static_cast<std::size_t>(std::ceil(from / binHz)); static_cast<double>(bin) * binHz < to; ++bin) {
      bins_.push_back({bin, band});
      for (std::size_t n = 0; n < window_; ++n) {
        const double phase = 2 * std::numbers::pi * static_cast<double>(bin * n) / static_cast<double>(window_);
        twiddles_.push_back({static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))});
      }
    }
  }
  farSamples_.assign(window_, 0.0f);
  nearSamples_.assign(window_, 0.0f);
  gainDb_.fill(kUnknownGainDb);
  cross_.assign(kLags, 0.0);
  farEnergy_.assign(kLags, 0.0);
}

DoubleTalkDetector::Bands DoubleTalkDetector::bandsOf(std::span<const float> frame, std::vector<float>& history) const {
  for (std::size_t at = 0; at + group_ <= frame.size(); at += group_) {
    float sum = 0;
    for (std::size_t i = 0; i < group_; ++i) sum += frame[at + i];
    history.push_back(sum / static_cast<float>(group_));
  }
  history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(window_));
  Bands bands{};
  // Scaled so that a band's power is its share of the window's mean square.
  const double scale = 2.0 / (static_cast<double>(window_) * static_cast<double>(window_) * 0.375);
  for (std::size_t b = 0; b < bins_.size(); ++b) {
    const auto* twiddle = twiddles_.data() + b * window_;
    double re = 0, im = 0;
    for (std::size_t n = 0; n < window_; ++n) {
      const double x = static_cast<double>(history[n]) * hann_[n];
      re += x * twiddle[n][0];
      im += x * twiddle[n][1];
    }
    bands[bins_[b].band] += static_cast<float>((re * re + im * im) * scale);
  }
  return bands;
}

void DoubleTalkDetector::played(std::span<const float> frame) {
  FarFrame next{bandsOf(frame, farSamples_), {}};
  next.shape = shapeOf(next.power, farMeanDb_);
  far_.push_front(next);
  while (far_.size() > kLags + kEchoSpreadFrames + 2) far_.pop_back();
}

DoubleTalkDetector::Bands DoubleTalkDetector::shapeOf(const Bands& power, Bands& meanDb) {
  Bands shape{};
  for (std::size_t b = 0; b < kBands; ++b) {
    const float db = std::max(decibels(power[b]), kShapeFloorDb);
    meanDb[b] += kTrackRate * (db - meanDb[b]);
    shape[b] = db - meanDb[b];
  }
  return shape;
}

std::optional<std::size_t> DoubleTalkDetector::echoLag(const Bands& nearShape) {
  double nearEnergy = 0;
  for (const float v : nearShape) nearEnergy += static_cast<double>(v) * v;
  nearEnergy_ += kTrackRate * (nearEnergy - nearEnergy_);
  if (nearEnergy > 0 && tracked_ < kLagEvidenceFrames) ++tracked_;
  std::optional<std::size_t> best;
  double bestFit = kLagFit;
  for (std::size_t lag = 0; lag < kLags && lag < far_.size(); ++lag) {
    double cross = 0, farEnergy = 0;
    for (std::size_t b = 0; b < kBands; ++b) {
      cross += static_cast<double>(nearShape[b]) * far_[lag].shape[b];
      farEnergy += static_cast<double>(far_[lag].shape[b]) * far_[lag].shape[b];
    }
    cross_[lag] += kTrackRate * (cross - cross_[lag]);
    farEnergy_[lag] += kTrackRate * (farEnergy - farEnergy_[lag]);
    const double energy = nearEnergy_ * farEnergy_[lag];
    if (energy <= 0) continue;
    const double fit = cross_[lag] / std::sqrt(energy);
    if (fit > bestFit) {
      bestFit = fit;
      best = lag;
    }
  }
  return tracked_ >= kLagEvidenceFrames ? best : std::nullopt;
}

bool DoubleTalkDetector::heard(std::span<const float> frame, int delayFrames) {
  const Bands near = bandsOf(frame, nearSamples_);
  const auto lag = echoLag(shapeOf(near, nearMeanDb_));
  lag_ = lag;
  // Where the echo's delay has been found the far end around it explains the echo; until then,
  // anything from the delay told to well after it.
  const auto told = static_cast<std::size_t>(std::max(delayFrames, 0));
  const std::size_t first = lag ? (*lag > 0 ? *lag - 1 : 0) : (told > 0 ? told - 1 : 0);
  const std::size_t last = lag ? *lag + 1 : told + kEchoSpreadFrames;
  Bands far{};
  for (std::size_t i = first; i < far_.size() && i <= last; ++i) {
    for (std::size_t b = 0; b < kBands; ++b) far[b] = std::max(far[b], far_[i].power[b]);
  }
  double total = 0, unexplained = 0;
  for (std::size_t b = 0; b < kBands; ++b) {
    const float nearDb = decibels(near[b]), farDb = decibels(far[b]);
    const float echoDb = farDb + gainDb_[b];
    total += near[b];
    if (nearDb > echoDb + kMarginDb) unexplained += near[b] - std::pow(10.0, (echoDb + kMarginDb) / 10);
    if (farDb < kAudibleFarDb) continue;
    const float ratio = nearDb - farDb;
    if (ratio >= gainDb_[b] + kMarginDb) continue;
    const float step = learnt_[b] < kLearningFrames ? kLearningStepDb : kStepDb;
    if (learnt_[b] < kLearningFrames) ++learnt_[b];
    gainDb_[b] += ratio >= gainDb_[b] ? step * kQuantile : -step * (1 - kQuantile);
  }
  if (total >= kAudibleNearMeanSquare && unexplained >= kUnexplainedShare * total) {
    sinceVoice_ = 0;
  } else if (sinceVoice_ < kHoldFrames) {
    ++sinceVoice_;
  }
  return sinceVoice_ < kHoldFrames;
}

}  // namespace orvak::voice
