/*
 * Measures how close a read's text is to a reference text. It does this by comparing words that
 * are normalised the same way on both sides. `compared` normalises one word, and `comparedWords`
 * splits a text on whitespace and keeps the non-empty results. `wordF1` scores the shared word
 * multiset. `sentencesOutOfOrder` cuts the reference into sentences and looks for each one's
 * words, in sequence, after the previous match.
 */
#include "tests/desktop/document_text.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace orvak::test {

namespace {

bool isPunctuation(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }

std::string compared(std::string word) {
  // The curly apostrophe is three bytes in UTF-8, so it is replaced before lowercasing, which
  // works byte by byte.
  for (std::size_t at = 0; (at = word.find("\u2019", at)) != std::string::npos;) word.replace(at, 3, "'");
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  // A word made only of punctuation, such as "--", trims to empty, and `comparedWords` then drops
  // it.
  std::size_t from = 0, to = word.size();
  while (from < to && isPunctuation(word[from])) ++from;
  while (to > from && isPunctuation(word[to - 1])) --to;
  return word.substr(from, to - from);
}

std::vector<std::string> sentencesOf(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A stop counts only before whitespace or the end, so "3.5" stays inside one sentence.
    const bool ends = (c == '.' || c == '!' || c == '?') &&
                      (i + 1 == text.size() || std::isspace(static_cast<unsigned char>(text[i + 1])));
    if (!ends) continue;
    out.emplace_back(text.substr(start, i + 1 - start));
    start = i + 1;
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  // This drops pieces with no words, such as a trailing "..." or bare spaces.
  std::erase_if(out, [](const std::string& s) { return comparedWords(s).empty(); });
  return out;
}

}  // namespace

std::vector<std::string> comparedWords(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i) {
      if (auto w = compared(std::string(text.substr(i, j - i))); !w.empty()) out.push_back(std::move(w));
    }
    i = j;
  }
  return out;
}

double wordF1(std::string_view read, std::string_view reference) {
  std::map<std::string, int> wanted;
  // Each reference word can match as often as it occurs. For reference "a a b" and read "a c", one
  // word is shared, so precision is 1/2, recall is 1/3 and F1 is 0.4.
  for (auto& w : comparedWords(reference)) ++wanted[w];
  const auto got = comparedWords(read);
  const auto total = static_cast<double>(comparedWords(reference).size());
  int shared = 0;
  for (const auto& w : got) {
    if (auto it = wanted.find(w); it != wanted.end() && it->second > 0) {
      --it->second;
      ++shared;
    }
  }
  // An empty read also returns here, before any division by zero.
  if (shared == 0) return 0;
  const double precision = shared / static_cast<double>(got.size());
  const double recall = shared / total;
  return 2 * precision * recall / (precision + recall);
}

std::vector<std::string> sentencesOutOfOrder(std::string_view read, std::string_view reference) {
  const auto words = comparedWords(read);
  std::vector<std::string> missing;
  std::size_t from = 0;
  for (const auto& sentence : sentencesOf(reference)) {
    const auto wanted = comparedWords(sentence);
    // The search starts just past the last match, so sentences must appear in order without
    // overlapping. A sentence that is not found leaves `from` unchanged.
    const auto at = std::search(words.begin() + static_cast<std::ptrdiff_t>(from), words.end(), wanted.begin(),
                                wanted.end());
    if (at == words.end()) {
      missing.push_back(sentence);
      continue;
    }
    from = static_cast<std::size_t>(at - words.begin()) + wanted.size();
  }
  return missing;
}

}  // namespace orvak::test
