// The rest of a paragraph that a page's end cuts, brought next to its first part. A word processor
// gives the two parts as texts of their own, and may list between them what stands beside the
// cut: a picture's caption, a note or a column beside it. The part before the cut names its rest
// as the text that follows it in the document's flow.
#pragma once

#include "app/capture/ax_walker.h"
#include "app/capture/document_more.h"

namespace orvak::CutRests {

// `walk` with the rest of each text that ends at a wrap (CutParagraphs::endsAtAWrap) moved, with
// everything below it, to follow that text, when `flowOf` names it, the walk holds it further on
// and both stand in the same place (they have one parent).
void follow(WalkResult& walk, const DocumentMore::FlowOf& flowOf);

}  // namespace orvak::CutRests
