// The page being read as a recogniser's context: its words, and a trigram language model of its
// sentences. A note, a question or a word to define is most often said in the page's own words,
// which a general model of English ranks far down ("define fresnel", "the keepers wound the
// clockwork"); a model of the page, mixed with the general one, ranks them where they belong.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvak::voice {

// A page's sentences as lists of lower-case words (letters and inner apostrophes). A sentence ends
// at ".", "!", "?", ";", ":" or a line break; a token holding a digit or a letter outside a-z
// is left out and cuts the sentence there, as a recogniser's dictionary spells neither.
using PageSentences = std::vector<std::vector<std::string>>;
PageSentences pageSentences(std::string_view text);

// The distinct words of `sentences`, the most frequent first (ties in the order they first occur).
std::vector<std::string> pageVocabulary(const PageSentences& sentences);

// How much of a long page the model keeps: the most frequent words, bigrams and trigrams up to
// these counts (a 100,000-word book has about 10,000 words, 60,000 bigrams, 85,000 trigrams).
struct PageModelLimits {
  std::size_t words = 20000;
  std::size_t bigrams = 120000;
  std::size_t trigrams = 120000;
};

// A backoff trigram model of `sentences` in ARPA text: absolute discounting, the discounted mass of
// each history handed to the next shorter one, so that every word of the page's vocabulary has a
// probability after any history. Sentence marks <s> and </s> as recognisers expect. Empty when the
// page holds no word.
std::string pageArpa(const PageSentences& sentences, const PageModelLimits& limits = {});

}  // namespace orvak::voice
