// The user's selection in a page, as the page itself tells it: made with the mouse or with the
// keys (Shift and the arrows, caret browsing, select all), in a browser or in a mail's pane.
//
// On this desktop a browser names no focused element to ask for its selection, and a page's text
// is spread over thousands of elements: asking each of them would cost as much as the walk. Only
// the walk's web areas are asked whether they hold a selection (a document answers with the part
// of it that lies inside). From there each end of the selection is followed down: the character
// where it lies in an element's text is either the element's own text, or the replacement
// character of the child that holds it, asked next. A few questions a level, a dozen levels at
// most, whatever the page's size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/ax_walker.h"
#include "core/page/clean_result.h"
#include "core/text/text.h"

namespace orvak::PageSelection {

// A place in the text of node `node` of the walk, in UTF-16 units.
struct Place {
  int node = -1;
  std::int64_t utf16 = 0;
  bool operator==(const Place&) const = default;
};

// From the selection's first character to just past its last one.
struct Found {
  Place start;
  Place end;
  bool operator==(const Found&) const = default;
};

// Web areas asked, levels followed down, and, for a program answering briskly, the time all the
// questions may take together and each one (the capture stretches both for a slower program).
inline constexpr int kMaxAreas = 8;
inline constexpr int kMaxLevels = 24;
inline constexpr double kBudgetSeconds = 0.5;
inline constexpr double kAskTimeout = 0.25;

struct Limits {
  double budgetSeconds = kBudgetSeconds;
  double askSeconds = kAskTimeout;
};

// How a search ended. Only `found` and `noneSelected` say the page as it answered; every other
// ending may have missed a selection the page shows.
enum class Ending : std::uint8_t {
  found,
  noneSelected,    // no web area told of a selection
  cut,             // a question went unanswered in its time, or the time of all of them was spent
  unanswered,      // a question was answered with an error: the element gone, or a failure
  endNotWalked,    // an end lies in an element the walk did not take
  endNotFollowed,  // the element said to hold an end told no part of the selection, or it lay too deep
  endsCrossed,     // the end found lies before the start found
};

// Why a search ended, for the log.
std::string_view describe(Ending ending);

// The answers a search heard, by element and question. Given to the search made again after a
// cut, they let it go on from where the first stopped instead of asking everything again, within
// its own limits; the answers of one walk's page, for one read.
class Answers {
 public:
  enum class Question : std::uint8_t { selection, childAt };
  const ax::Result<ax::Value>* find(const ax::Element& element, Question question, std::int64_t index) const;
  // A question unanswered in its time is not kept: asked again, it may be answered.
  void keep(const ax::Element& element, Question question, std::int64_t index, const ax::Result<ax::Value>& answer);

 private:
  struct Entry {
    ax::Element element;
    Question question;
    std::int64_t index;
    ax::Result<ax::Value> answer;
  };
  std::vector<Entry> entries_;
};

// What one search found and what it cost.
struct Searched {
  std::optional<Found> found;
  Ending ending = Ending::noneSelected;
  bool cut = false;
  int asked = 0;                      // questions sent to the program, not those answered from `Answers`
  std::vector<double> answerSeconds;  // each question's time, in the order asked
};

// The selection in the walked page, both its ends in texts the walk holds; none when no web area
// holds one, or an end lies in text the walk did not take.
Searched search(const WalkResult& walk, const Limits& limits, Answers& answers);
inline Searched search(const WalkResult& walk, const Limits& limits) {
  Answers answers;
  return search(walk, limits, answers);
}
inline std::optional<Found> find(const WalkResult& walk) { return search(walk, {}).found; }

// The characters of `clean.text` the selection covers: from the first character the cleaner kept
// at or after its start to the last one it kept before its end. None when it kept none of them.
std::optional<text::GraphemeRange> inClean(const Found& selection, const CleanResult& clean,
                                           const std::vector<AXNode>& nodes, bool pdfText);

// The selected text as the walk holds it, each node's part on a line of its own: what is read
// when the cleaner kept nothing of it.
std::string rawText(const Found& selection, const std::vector<AXNode>& nodes);

}  // namespace orvak::PageSelection
