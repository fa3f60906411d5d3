// What a program answers at screen points once the page has answered.
//
// Chromium answers a point at once from its own copy of the page's boxes, which knows nothing of
// what is drawn over what, and asks the page meanwhile: a later answer is the page's. Gecko's first
// answer on a page misses what is drawn over it too. Such a program is asked again after a short
// pause, and once more when the answer has held for as long as the page's may take to come: an
// answer that changed is the page's, taken at once; one that held is the page's already. The pause
// and the hold follow how fast the program has been answering (answer_pace.h): the page of a busy
// program answers late. A page heard to answer at one point a moment ago answers the next about
// as soon: a point asked after it is held for twice as long as that answer took. Several points
// are asked in turn at each of those times, so that they share one hold: the page's answers to
// questions asked together come together.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/capture/answer_pace.h"
#include "platform/ax.h"

namespace orvak::PointAnswer {

// One question at a point: the element answered, none when nothing was.
using Ask = std::function<std::optional<ax::Element>()>;

// How long an answer must hold to be taken, from a brisk program, and at most.
inline constexpr double kHold = 0.1;
inline constexpr double kMaxHold = 0.5;
// The pause before the second question at a point, from a brisk program, and at most.
inline constexpr double kPause = 0.02;
inline constexpr double kMaxPause = 0.1;

// Whether the element answered at the point asked `index`th is one drawn over that point (a
// cover of the paragraph there, not the paragraph).
using DrawnOver = std::function<bool(std::size_t index, const ax::Element& answered)>;

// What is known before a round of questions.
struct Known {
  // Given for a program that answers every point from one copy of what the page drew (Gecko):
  // until that copy comes, no answer shows anything drawn over a point, so a first answer that
  // does shows it there, and every first answer is the page's already.
  DrawnOver drawnOver;
  // How soon the page's answer at another point came a moment ago, where it was heard to change:
  // the page answers these points about as soon.
  std::optional<double> answeredWithin;
};

// The answers at the points, and how soon the page's answer was heard.
struct Settled {
  std::vector<std::optional<ax::Element>> answers;
  // Seconds from the first question to the one that first heard an answer change: the page
  // answered within that. None where no answer changed.
  std::optional<double> anewWithin;
};

// The page's answer at each point, in the order of `asks`, asked as `pace` allows; `pace` hears
// nothing here (the asks are the ones to tell it how long each answer took). A point whose answer
// changed is asked no more; the hold ends early once every answer has. The log says when the hold
// was cut at its ceiling.
//
// Nothing is asked again, nor held, where `known.drawnOver` shows a first answer drawn over its
// point and every point answered. Where the page was heard to answer within `known.answeredWithin`,
// the hold is twice that: never shorter than the pause, never longer than the pace allows.
Settled settled(std::span<const Ask> asks, const AnswerPace& pace, const Known& known = {});

}  // namespace orvak::PointAnswer
