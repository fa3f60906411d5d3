// Pages a document viewer has not drawn yet. Firefox's PDF viewer draws a page's text only as the
// page nears its view; until then the page is an empty region named by its number ("Page 4"),
// which is the viewer's label, not the document's text. Reading on brings the first of them past
// the text read into view, and the viewer draws it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/page/ax_node.h"

namespace orvak::DrawnPages {

// Whether `node` is a page with nothing drawn in it: the viewer's page element ("page" class)
// with no children, whose only text is its name.
bool isUndrawn(const AXNode& node);

// The first page that comes after node `after` in the walk's order whose text is not drawn yet:
// an undrawn page, or one drawn whose text is still to come (none past it: the viewer drew the
// document to its end).
std::optional<std::int64_t> firstUndrawnAfter(const std::vector<AXNode>& nodes, std::int64_t after);

// Whether the viewer has drawn the text of its document's last page: the walk holds the document's
// end. False with no page.
bool lastPageDrawn(const std::vector<AXNode>& nodes);

// Whether the viewer is still drawing the pages near `view` (a screen area): a page that shows in
// it, or the first page past the last of those, has no text yet. The viewer draws the pages in view
// and then the next one, ahead of its reader; until then a page's sentence may run on to a page
// not yet read, and a running head stand on one page alone, not yet known for what it is.
bool drawingNearView(const std::vector<AXNode>& nodes, const Frame& view);

}  // namespace orvak::DrawnPages
