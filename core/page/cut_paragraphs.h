// A paragraph that a page's or a column's end cuts comes from a word processor as two texts, one
// on each side of the cut, and is read as one: its sentence cut there is spoken whole.
#pragma once

#include <string_view>

#include "core/page/ax_node.h"

namespace orvak::CutParagraphs {

// Whether `text` ends with the blank of a line that wrapped there: a word processor gives the
// part of a paragraph before a page's end with its last line's blank, where the paragraph's own
// end has none.
bool endsAtAWrap(std::string_view text);

// Whether `next` goes on with the sentence `previous` leaves open: `previous` ends without a
// closing mark and `next` starts with a small letter.
bool continuesSentence(std::string_view previous, std::string_view next);

// Whether node `next`, the text after node `previous`, is the rest of the paragraph `previous`
// starts. With `endsAtWraps` (the program gives the part before a cut with its last line's
// blank), a text ending at a wrap goes on in the next unless the next sits right below it in the
// same column, where no page or column ends between them (a blank the writer left at the end).
// Headings are never cut, and both parts stand in the same place (a paragraph of the body is not
// continued in a picture's caption or a table's cell).
bool goesOn(const AXNode& previous, const AXNode& next, bool endsAtWraps);

}  // namespace orvak::CutParagraphs
