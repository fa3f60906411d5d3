// The part of a window a document is shown in: the browser's page, an editor's text, a viewer's
// scrolled pane. What lies outside it (tool bars, tab strips, a neighbouring pane) is never the
// document, even where the document's own text reports a place there: text scrolled out of a view
// keeps a place above or beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/page/ax_node.h"
#include "core/page/clean_result.h"

namespace orvak::DocumentView {

// Whether `node` shows a document through a window of its own size: a web area, a scrolled view,
// a text area (which scrolls its own text).
bool isView(const AXNode& node);

// The innermost view that holds the text of every span of `spans` (each span's node itself
// counts); none when no one view holds them all.
std::optional<std::int64_t> holding(const std::vector<TextSpan>& spans, const std::vector<AXNode>& nodes);

}  // namespace orvak::DocumentView
