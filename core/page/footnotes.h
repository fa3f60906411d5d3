// Where a document's footnotes are read. A word processor shows a footnote at the foot of the
// page that calls it, after the rest of that page's text, and hands it to the accessibility
// service there; read in that order, a note interrupts whatever paragraph the page ends with.
// A note is read right after the paragraph that calls it instead: the paragraph, before the note,
// whose text carries the note's mark glued to the word or stop it follows ("winter.1 The").
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/ax_node.h"

namespace orvak::Footnotes {

// The mark a footnote is called by: the number its name ends with ("Footnote 3"), else the one
// its text begins with ("3 The loss was ..."); none when neither tells.
std::optional<std::string> markOf(const std::vector<AXNode>& nodes, std::size_t footnote);

// Whether `text` calls the note marked `mark`: the mark right after a letter or a closing
// punctuation mark, and before a space, a punctuation mark or the end.
bool calls(std::string_view text, std::string_view mark);

// The marks `text` calls notes by, in order: numbers of up to four digits glued to a word or a
// stop before them and followed by a space, a punctuation mark or the end ("winter.1 The"), but
// not the decimals of a number ("7.4 ") nor numbers of their own ("in 1947").
std::vector<std::string> marksCalled(std::string_view text);

// The marks of the footnotes among `nodes`.
std::vector<std::string> marksShown(const std::vector<AXNode>& nodes);

// The walk's nodes in the order they are read: each footnote (a node with the footnote subrole)
// with everything below it moved to follow the paragraph that calls it, a sibling of the note or
// the sibling holding the calling text; a note no paragraph before it calls stays where it is.
// Indices into `nodes`, which is in walk order (each node after its parent, a subtree in one
// piece); every index once.
// Footnotes whose mark is in `read` (read already, with the paragraph that called them) are left
// out, with everything below them.
std::vector<std::size_t> readingOrder(const std::vector<AXNode>& nodes, const std::vector<std::string>& read = {});

}  // namespace orvak::Footnotes
