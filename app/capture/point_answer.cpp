#include "app/capture/point_answer.h"

#include <algorithm>
#include <limits>

#include "core/base/dispatch.h"
#include "core/base/log.h"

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

std::vector<std::optional<ax::Element>> settled(std::span<const Ask> asks, const AnswerPace& pace,
                                                const DrawnOver& drawnOver) {
  const double hold = pace.stretch(kHold, kMaxHold);
  const double wanted = pace.stretch(kHold, std::numeric_limits<double>::infinity());
  const double pause = std::min(pace.stretch(kPause, kMaxPause), hold);
  std::vector<std::optional<ax::Element>> answers;
  answers.reserve(asks.size());
  for (const Ask& ask : asks) answers.push_back(ask());
  if (drawnOver && showsWhatIsDrawn(answers, drawnOver)) {
    Log::write("start: the elements at " + std::to_string(asks.size()) +
               " paragraphs' first lines taken at once: one of them is drawn over its paragraph");
    return answers;
  }
  std::vector<bool> anew(asks.size(), false);
  const auto allAnew = [&] { return std::all_of(anew.begin(), anew.end(), [](bool b) { return b; }); };
  // Asked again soon, where a page that answers at once is heard, and once more as the hold ends.
  double held = 0;
  for (const double until : {pause, hold}) {
    if (allAnew()) return answers;
    dispatch::blockFor(until - held);
    held = until;
    for (std::size_t i = 0; i < asks.size(); ++i) {
      if (anew[i]) continue;
      auto again = asks[i]();
      if (again == answers[i]) continue;
      anew[i] = true;
      answers[i] = std::move(again);
      Log::write("start: the element at a paragraph's first line answered anew " + Log::whole(held * 1000) +
                 " ms after the first answer");
    }
  }
  if (!allAnew() && wanted > hold) {
    Log::write("start: the elements at " + std::to_string(asks.size()) + " paragraphs' first lines taken after holding " +
               Log::whole(hold * 1000) + " ms, the most it is waited for; the program's pace asked " +
               Log::whole(wanted * 1000) + " ms");
  }
  return answers;
}

}  // namespace orvak::PointAnswer
