#include "app/capture/point_answer.h"

#include <algorithm>
#include <limits>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "core/base/timing.h"

namespace orvak::PointAnswer {

namespace {

// Whether every point answered and one of the answers is drawn over its point.
bool showsWhatIsDrawn(const std::vector<std::optional<ax::Element>>& answers, const DrawnOver& drawnOver) {
  bool over = false;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i]) return false;
    over = over || drawnOver(i, *answers[i]);
  }
  return over;
}

}  // namespace

Settled settled(std::span<const Ask> asks, const AnswerPace& pace, const Known& known) {
  const double paced = pace.stretch(kHold, kMaxHold);
  const double wanted = pace.stretch(kHold, std::numeric_limits<double>::infinity());
  const double pause = std::min(pace.stretch(kPause, kMaxPause), paced);
  // Twice as long as the page took a moment ago: a page a moment slower is still heard.
  const double hold = known.answeredWithin ? std::clamp(2 * *known.answeredWithin, pause, paced) : paced;
  const std::uint64_t asked = Clock::now();
  Settled out;
  auto& answers = out.answers;
  answers.reserve(asks.size());
  for (const Ask& ask : asks) answers.push_back(ask());
  if (known.drawnOver && showsWhatIsDrawn(answers, known.drawnOver)) {
    Log::write("start: the elements at " + std::to_string(asks.size()) +
               " paragraphs' first lines taken at once: one of them is drawn over its paragraph");
    return out;
  }
  std::vector<bool> anew(asks.size(), false);
  const auto allAnew = [&] { return std::all_of(anew.begin(), anew.end(), [](bool b) { return b; }); };
  // Asked again soon, where a page that answers at once is heard, and once more as the hold ends.
  double held = 0;
  for (const double until : {pause, hold}) {
    if (allAnew()) return out;
    if (until <= held) continue;
    dispatch::blockFor(until - held);
    held = until;
    for (std::size_t i = 0; i < asks.size(); ++i) {
      if (anew[i]) continue;
      auto again = asks[i]();
      if (again == answers[i]) continue;
      anew[i] = true;
      answers[i] = std::move(again);
      if (!out.anewWithin) out.anewWithin = Clock::ms(asked) / 1000;
      Log::write("start: the element at a paragraph's first line answered anew " + Log::whole(held * 1000) +
                 " ms after the first answer");
    }
  }
  if (!allAnew() && wanted > paced && hold == paced) {
    Log::write("start: the elements at " + std::to_string(asks.size()) + " paragraphs' first lines taken after holding " +
               Log::whole(hold * 1000) + " ms, the most it is waited for; the program's pace asked " +
               Log::whole(wanted * 1000) + " ms");
  }
  return out;
}

}  // namespace orvak::PointAnswer
