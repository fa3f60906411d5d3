#include "platform/linux/spotter_vote.h"

namespace orvak::platform {

namespace {

// Chosen on the spoken-command corpus's tuning speakers: a phrase said stands out of the phone
// loop at -16 to +11 a frame (a few short ones said fast down to -41), while a short command the
// grammar put on another one's speech stood at -20 to -31 ("stop" heard as "pause").
constexpr double kLeastMarginPerFrame = -20;
// The spotter loses a long phrase it could not keep within its beam, said or not, so a phrase it
// did not find at all is judged by the grammar's fit alone: the sentences taken for a phrase fitted
// at -34 to -40, the phrases said at -10 to -33.
constexpr double kLeastUnspottedFit = -33;

}  // namespace

bool spotterBearsOut(const std::optional<PhraseSpot>& spot, double fit) {
  if (!spot || spot->frames <= 0) return fit >= kLeastUnspottedFit;
  return static_cast<double>(spot->margin) / spot->frames >= kLeastMarginPerFrame;
}

}  // namespace orvak::platform
