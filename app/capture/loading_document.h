// Whether a program that fills its document in after it shows its window is still loading it:
// a mail client opening a message shows the header and the status bar's "Loading Message…"
// around a message document that is busy, then empty; a browser's PDF viewer shows the file's
// name and its pages' numbers before the document's own area comes. Read then, the window says
// what the program is doing, not what the document holds.
#pragma once

#include "app/capture/ax_walker.h"
#include "core/page/reading_profile.h"

namespace orvak::LoadingDocument {

// Whether the element says it is still loading its contents (one question).
bool busy(const ax::Element& element);

// Whether the walk shows `pane`'s document still loading: the pane without a web area yet, or an
// area in it that answers busy or holds no text yet; for a pane that comes with the document, also
// no pane yet in a window that shows a page; for a pane whose area is a page, only the pane without
// an area yet. Asks each area in the pane whether it is busy (a
// question or two).
bool stillLoading(const WalkResult& walk, const LoadingPane& pane);

}  // namespace orvak::LoadingDocument
