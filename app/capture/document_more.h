// Reading on past what a program shows. Some programs show the accessibility service only the part
// of their document near the screen (a word processor, a PDF viewer adding pages as they scroll
// in): their reading profile says `showsPartOfDocument`. As a read of such a program nears the end
// of the text walked, the program's view is moved on past the last text walked, the window is
// walked again, and what the new walk shows after that text is added to the read: the read goes on
// to the document's end without a gap.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/capture/capture.h"
#include "core/page/ax_node.h"
#include "core/text/text.h"
#include "platform/ax.h"

namespace orvak::DocumentMore {

// How near the end of the text walked the sentence heard may come before more is fetched, in
// characters: some half a minute of speech, for a fetch that takes a second.
inline constexpr int kAheadChars = 600;

// Whether a read of `capture` reads on past the text walked: its program shows only part of its
// document, the walk took a part of it, or the text read runs on to the foot of the view it is in.
bool readsOn(const Capture& capture);

// Whether the document may go on past `capture`'s text: it reads on, and (a viewer that draws the
// pages near its view) has a page past the text read left to draw.
bool goesOn(const Capture& capture);

// The span whose text the read of `clean` ends with; none without text.
const TextSpan* lastRead(const CleanResult& clean);

// The scrolled view the read of `clean` (cleaned from `nodes`) runs on to the foot of: its last
// text is no text area (which holds all of its text, shown or not) and reaches within a line of
// the foot of the nearest scrolled view around it. None otherwise.
std::optional<Frame> viewRunOnto(const CleanResult& clean, const std::vector<AXNode>& nodes);

// Whether a read of `capture` that has been heard up to character `heardUpTo` should fetch more.
bool wanted(const Capture& capture, int heardUpTo);

// `before` continued by what `after` (a later capture of the same window) shows past the end of
// `before`'s text: `before`'s text, a paragraph break and the paragraphs that follow its last one,
// with the spans, elements and headings of both. None when `after` holds nothing past that
// paragraph (the document's end), or does not hold it at all (the view went elsewhere: nothing
// can be placed after it for sure).
// What `after` adds to a paragraph whose start `before` ends with (a page's end, or the end of the
// program's view, cut it) goes on with it after a space, to be read as one paragraph.
// A paragraph `after` shows again whose every text was read in `before` (the same elements, not
// merely the same words: a footnote read after the paragraph that calls it, back at its page's
// foot) is passed over.
std::optional<Capture> continued(const Capture& before, const Capture& after);

// `before` continued by what `after` shows from the first of `along` it holds on: the texts that
// follow the last one read in the document's flow, the first of them just brought into view. What
// was read last need not show in `after` (a picture, a page's foot or a column may fill the view
// between). What `after` shows again of what was read is passed over, as in `continued`. The
// first text goes on with the paragraph read last when that one was cut there
// (CutParagraphs::goesOn: it ends at a wrap in a program whose cut texts do, or leaves its
// sentence open for a text starting in lower case). None when `after` holds none of `along`.
std::optional<Capture> continuedAt(const Capture& before, const Capture& after, const std::vector<ax::Element>& along);

// The text after an element in its document's flow, as the program names it; none at the end.
using FlowOf = std::function<std::optional<ax::Element>(const ax::Element&)>;

// `c` read from character `from` on, up to the first text (in the order read) whose successor in
// the flow (`flowOf`) is none of `c`'s elements while text follows it: cut after that text's
// paragraph. A view may show the top of a page's second column beside the top of its first, whose
// rest lies below the view: reading on fetches the rest first.
void cutAtFlowGap(Capture& c, int from, const FlowOf& flowOf);

// `c` without its text from character `chars` on.
void cutAt(Capture& c, int chars);

// `before` at the document's end: `shown`, cleaned from `nodes` as a part the document may go on
// past, shows nothing past `before`'s text. A footnote `shown` held back for a part to come (its
// sentence's rest) is read after the sentence it interrupts, as the whole document's walk reads it;
// none when no note was held or the note is read already.
std::optional<Capture> atEnd(const Capture& before, const Capture& shown, const std::vector<AXNode>& nodes);

// `before` followed by `after`, the next part of a document a program holds whole (the pages after
// the last one `before` read; Capture::partFollows), its first sentence going on with `before`'s
// last where that one is left open. None when `after` holds no text: the document ends.
std::optional<Capture> nextPart(const Capture& before, const Capture& after);

// `before` followed by the page `after` shows, in a program that shows one page at a time and has
// just been asked to turn it: none while `after` shows nothing or the page `before` ends with (it
// has not turned, or it was the last).
std::optional<Capture> turned(const Capture& before, const Capture& after);

// `before` followed by the character ranges `parts` of `after`'s text, each after a paragraph
// break, with their spans, headings and `after`'s elements. With `continuesParagraph`, the first
// part goes on with `before`'s last paragraph, after a space.
Capture appended(const Capture& before, const Capture& after, const std::vector<text::GraphemeRange>& parts,
                 bool continuesParagraph = false);

}  // namespace orvak::DocumentMore
