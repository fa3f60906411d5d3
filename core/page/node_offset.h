// From a place in one element's own text to the same place in the cleaned text: where a click
// landed, or where the program's caret is, read as the character the read starts from.
#pragma once

#include <optional>
#include <string_view>

#include "core/page/clean_result.h"

namespace orvak {

// The character of `clean.text` that UTF-16 offset `utf16` of node `node`'s raw text `raw` became
// (`pdfText`: the node was cleaned as PDF text). A character the cleaner dropped gives the next
// one it kept from that node; none when it kept nothing from there on.
std::optional<int> cleanOffsetOfNode(const CleanResult& clean, int node, std::string_view raw, int utf16,
                                     bool pdfText);

}  // namespace orvak
