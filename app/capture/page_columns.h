// A PDF page a viewer gives as one text (Evince) in the viewer's own order, which on a page in
// columns may hold a paragraph of the left-hand column, then the one beside it on the right, even
// the last line of one glued to the first of the next ("Tuesday.Sack 6"). Asked where each line
// stands, the page is read column after column (core/page/column_order.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/capture/ax_walker.h"

namespace orvak::PageColumns {

// The most lines whose places a capture asks for, over all pages: the pages from the one in view on
// are put in order, the rest read as the viewer gives them.
inline constexpr std::size_t kMaxAskedLines = 3000;
// How long a capture asks for those places at most: Evince answered 187 of them (a four-page
// book) in 0.3 to 1.5 s beside other desktops at load 20.
inline constexpr double kAskSeconds = 3;

// The walk's nodes, each text of a page's many lines in reading order by where its lines stand,
// as far as the questions go before `deadlineNs` (monotonic) and within kMaxAskedLines. The walk
// is left as it is: its texts still name the element's characters, for the band and for clicks.
// None where no page needs it.
std::optional<std::vector<AXNode>> inReadingOrder(const WalkResult& walk, std::uint64_t deadlineNs);

// The nodes whose texts may be pages (of many lines), in the order their places are asked: the
// one in `view` and those after it down the document first, then those above the view, the
// nearest first. The read starts at the page in view, and a long document's questions run out
// before its end.
std::vector<std::size_t> byNearnessToView(const std::vector<AXNode>& nodes, const std::optional<Frame>& view);

}  // namespace orvak::PageColumns
