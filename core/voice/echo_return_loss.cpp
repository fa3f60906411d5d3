#include "core/voice/echo_return_loss.h"

#include <algorithm>
#include <cmath>

namespace orvak::voice {

namespace {

// Quieter than this (mean square, -60 dB) is no sound to judge a filter on.
constexpr double kAudible = 1e-6;
// The loss is tracked in dB, each frame's bounded, over about 200 ms: a slip is caught within
// two syllables of the echo, and the few frames of a voice before it is told from the echo move
// the judgement by little.
constexpr double kRate = 0.05;
constexpr double kDeepestDb = -40;
// The frames with sound it takes to judge: 200 ms.
constexpr int kEvidenceFrames = 20;
// Taking out less than 12 dB leaves an echo the recogniser hears as words.
constexpr double kLeastLossDb = -12;

}  // namespace

void EchoReturnLoss::frame(double before, double after, bool voice) {
  if (voice || !(before >= kAudible)) return;
  const double db = std::clamp(10 * std::log10(std::max(after, 1e-13) / before), kDeepestDb, 0.0);
  lossDb_ = frames_ == 0 ? db : lossDb_ + kRate * (db - lossDb_);
  frames_ = std::min(frames_ + 1, kEvidenceFrames);
}

bool EchoReturnLoss::cancelling() const { return frames_ >= kEvidenceFrames && lossDb_ <= kLeastLossDb; }

}  // namespace orvak::voice
