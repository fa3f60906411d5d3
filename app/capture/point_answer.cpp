#include "app/capture/point_answer.h"

#include <algorithm>
#include <limits>

#include "core/base/dispatch.h"
#include "core/base/log.h"

namespace orvak::PointAnswer {

std::optional<ax::Element> settled(const Ask& ask, const AnswerPace& pace) {
  const double hold = pace.stretch(kHold, kMaxHold);
  const double wanted = pace.stretch(kHold, std::numeric_limits<double>::infinity());
  const double pause = std::min(pace.stretch(kPause, kMaxPause), hold);
  const auto first = ask();
  // Asked again soon, where a page that answers at once is heard, and once more as the hold ends.
  double held = 0;
  for (const double until : {pause, hold}) {
    dispatch::blockFor(until - held);
    held = until;
    auto again = ask();
    if (again != first) {
      Log::write("start: the element at the first paragraph on screen answered anew " + Log::whole(held * 1000) +
                 " ms after the first answer");
      return again;
    }
  }
  if (wanted > hold) {
    Log::write("start: the element at the first paragraph on screen taken after holding " + Log::whole(hold * 1000) +
               " ms, the most it is waited for; the program's pace asked " + Log::whole(wanted * 1000) + " ms");
  }
  return first;
}

}  // namespace orvak::PointAnswer
