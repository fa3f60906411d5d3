// The footnotes of a document read in parts (a word processor's, which shows only the part of its
// document near the screen and each note at the foot of its page). A note is read right after the
// paragraph that calls it (core/page/footnotes.h). Where that paragraph shows and its note does
// not yet, the read stops after the paragraph: reading on first moves the view on until the note
// shows, takes it, and goes back to the paragraph to read on from there.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capture.h"
#include "core/text/text.h"

namespace orvak::DocumentNotes {

// The walk in reading order: each note after the paragraph that calls it; the notes in `read`
// (read already) left out.
void order(WalkResult& walk, const std::vector<std::string>& read);

// Cuts `c` after the first paragraph, from character `from` on, whose text calls a note that
// neither `walk` shows nor `c` has read, and says so in `c.awaitedNote`; adds the notes whose text
// `c` holds to `c.notesRead`. The spans of `c` name `walk`'s nodes from `nodeOffset` on.
void hold(Capture& c, const WalkResult& walk, int from, std::size_t nodeOffset = 0);

// The characters of `c` (a capture of `walk` alone) that hold the text of the note marked `mark`;
// none when the walk does not show it.
std::optional<text::GraphemeRange> noteText(const Capture& c, const WalkResult& walk, const std::string& mark);

// `before` followed by the note at characters `range` of `seen` (a capture of a walk further on),
// as a paragraph of its own, with the note's elements only: what else that walk passed is still to
// be read.
Capture withNote(const Capture& before, const Capture& seen, text::GraphemeRange range);

}  // namespace orvak::DocumentNotes
