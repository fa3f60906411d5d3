#include "platform/linux/spotter_vote.h"

namespace orvak::platform {

namespace {

// Chosen on the spoken-command corpus's tuning speakers: the phrases said stood out of the phone
// loop at -18 to +11 a frame, but for a few said fast (down to -41); six of the nine short commands
// the grammar took for another stood at -20 to -31 ("stop" heard as "pause"), the other three
// at -9 and above (the spotter hears "faster" said fast as "stop" too).
constexpr double kLeastMarginPerFrame = -20;
// The spotter loses a long phrase it could not keep within its beam, said or not, so a phrase it
// did not find at all is judged by the grammar's fit alone: the sentences taken for a phrase fitted
// at -28 to -40, most phrases said at -10 to -33.
constexpr double kLeastUnspottedFit = -33;

}  // namespace

bool spotterBearsOut(const std::optional<PhraseSpot>& spot, double fit) {
  if (!spot || spot->frames <= 0) return fit >= kLeastUnspottedFit;
  return static_cast<double>(spot->margin) / spot->frames >= kLeastMarginPerFrame;
}

}  // namespace orvak::platform
