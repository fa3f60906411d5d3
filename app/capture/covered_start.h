// Where reading starts on screen is text the reader can see. A paragraph under a fixed site
// header or a cookie layer stands inside the window by its place, yet the element that answers
// at its point is another one: that paragraph is not where "the first paragraph on screen" is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/point_answer.h"
#include "core/page/ax_node.h"
#include "core/page/clean_result.h"
#include "core/page/reading_profile.h"
#include "platform/ax.h"

namespace orvak::CoveredStart {

// The elements that answer at screen points asked together, one for each point in its order (none
// where nothing answered), asked knowing what `known` tells (point_answer.h).
using HitTest = std::function<PointAnswer::Settled(const std::vector<ax::Point>&, const PointAnswer::Known& known)>;

// Whether the element that answers at `point` is one that does not belong to node `node` of the
// walk: neither the node, nor inside it, nor around it. An element the walk never met counts as
// belonging to it (the program may answer with an element the walk left out).
bool coveredAt(const std::vector<AXNode>& nodes, const std::vector<ax::Element>& elements, int node,
               const ax::Element& answered);

// Whether something other than the first paragraph on screen decides where reading starts in a
// cleaned window (a selection, a click): then nobody asks what covers that paragraph.
using DecidedElsewhere = std::function<bool(const CleanResult&)>;

// The cleaned window (as Cleaner::clean gives it). While reading would start at the first
// paragraph on screen of a scrolled page and that paragraph's first line is covered, the
// paragraph is taken for text scrolled out of sight and the window is cleaned again, a few times
// at most. Nothing is asked when `decided` says the start lies elsewhere.
//
// Only an element of the walk covers (coveredAt), and one whose frame holds no point of a
// paragraph's first line seldom answers there: a paragraph that such an element's frame overlaps
// is asked together with the paragraphs that would start reading if it were covered, where the
// program answers points together (ReadingProfile::answersPointsTogether), so that a
// fixed header over the first paragraph costs one wait for the page's answers, not one a
// paragraph, and none once an answer shows the header (point_answer.h). A paragraph the walk's
// frames show nothing over is held only as long as the page took to answer at the paragraph asked
// before it, twice over, where that answer was heard to change. Each paragraph is still asked
// before it is passed over or read from.
CleanResult clean(std::vector<AXNode> nodes, const std::vector<ax::Element>& elements,
                  const std::optional<Frame>& windowFrame, const ReadingProfile& profile,
                  const std::optional<std::string>& url, const HitTest& hit, const DecidedElsewhere& decided = {});

}  // namespace orvak::CoveredStart
