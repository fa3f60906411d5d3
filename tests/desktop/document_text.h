// How close a read's text is to a document's own text: the words it shares with the document
// (an F1 score over words), and the document's sentences that it holds in their order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvak::test {

// The words of a text as compared: lower case, curly apostrophes straight, punctuation at either
// end of a word left out.
std::vector<std::string> comparedWords(std::string_view text);

// The F1 score of the words of `read` against those of `reference`, each word counted as often as
// it occurs.
double wordF1(std::string_view read, std::string_view reference);

// The sentences of `reference` (cut after ".", "!" or "?" before a space or the end) that `read`
// does not hold in the reference's order, compared word by word; empty when it holds them all.
std::vector<std::string> sentencesOutOfOrder(std::string_view read, std::string_view reference);

}  // namespace orvak::test
