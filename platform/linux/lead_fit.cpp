#include "platform/linux/lead_fit.h"

namespace orvak::platform {

namespace {

// Chosen on the spoken-command corpus's tuning speakers. Any lead fitting better than this is
// taken: the leads said clean fit at -13 to -31, the sentences that fell on a lead at -32 and below.
constexpr double kSureFit = -30;
// A lead of this many phones or more ("write a document about", "go back to the part about";
// not "define" or "save a note") ...
constexpr std::size_t kLongLeadPhones = 12;
// ... is taken down to this fit, the least any command is acted on at: said, they fitted at -30
// to -43 where dictation did not hear them, while the speech that fell on one fitted at -46 and
// below.
constexpr double kLongLeadFit = -40;

}  // namespace

bool leadFitsAlone(double fit, std::size_t phones) {
  return fit >= kSureFit || (phones >= kLongLeadPhones && fit >= kLongLeadFit);
}

}  // namespace orvak::platform
