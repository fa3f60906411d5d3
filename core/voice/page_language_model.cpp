#include "core/voice/page_language_model.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace orvak::voice {

namespace {

// What each n-gram seen gives up for the ones never seen. On pages, most n-grams are seen once,
// so a large share of each history's mass is handed down to the shorter model.
constexpr double kDiscount = 0.6;
// Word ids of the sentence marks; the page's words follow.
constexpr std::uint32_t kStart = 0;
constexpr std::uint32_t kEnd = 1;

bool endsSentence(char c) { return c == '.' || c == '!' || c == '?' || c == ';' || c == ':' || c == '\n' || c == '\r'; }

std::uint64_t key(std::uint32_t a, std::uint32_t b) { return (static_cast<std::uint64_t>(a) << 32) | b; }
// Three ids of at most 21 bits each: a page has far fewer words than that.
std::uint64_t key(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  return (static_cast<std::uint64_t>(a) << 42) | (static_cast<std::uint64_t>(b) << 21) | c;
}

std::string log10Of(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5f", p > 0 ? std::log10(p) : -99.0);
  return buf;
}

// The `limit` entries of `counts` with the highest counts (ties: the smaller key, so the model does
// not depend on a hash table's order).
template <typename Map>
std::vector<std::pair<std::uint64_t, int>> mostFrequent(const Map& counts, std::size_t limit) {
  std::vector<std::pair<std::uint64_t, int>> out(counts.begin(), counts.end());
  const auto before = [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; };
  if (out.size() > limit) {
    std::nth_element(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(limit), out.end(), before);
    out.resize(limit);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

}  // namespace

PageSentences pageSentences(std::string_view text) {
  PageSentences sentences;
  std::vector<std::string> sentence;
  std::string word;
  bool spoilt = false;  // the token under way holds a sign no dictionary spells
  const auto endSentence = [&] {
    if (!sentence.empty()) sentences.push_back(std::move(sentence));
    sentence.clear();
  };
  const auto endWord = [&] {
    while (!word.empty() && word.back() == '\'') word.pop_back();
    if (spoilt) {
      endSentence();
    } else if (!word.empty()) {
      sentence.push_back(std::move(word));
    }
    word.clear();
    spoilt = false;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      word += static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      word += c;
    } else if (c == '\'' && !word.empty()) {
      word += c;
    } else if (text.substr(i, 3) == "\u2019") {  // a typographic apostrophe
      if (!word.empty()) word += '\'';
      i += 2;
    } else if ((c >= '0' && c <= '9') || (static_cast<unsigned char>(c) >= 0x80)) {
      spoilt = true;
    } else {
      endWord();
      if (endsSentence(c)) endSentence();
    }
  }
  endWord();
  endSentence();
  return sentences;
}

std::vector<std::string> pageVocabulary(const PageSentences& sentences) {
  std::unordered_map<std::string_view, std::pair<int, std::size_t>> counts;  // count, first seen
  std::vector<std::string_view> order;
  for (const auto& sentence : sentences) {
    for (const auto& w : sentence) {
      auto [it, added] = counts.try_emplace(w, 0, order.size());
      if (added) order.push_back(w);
      ++it->second.first;
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::string_view a, std::string_view b) { return counts[a].first > counts[b].first; });
  return {order.begin(), order.end()};
}

std::string pageArpa(const PageSentences& sentences, const PageModelLimits& limits) {
  auto vocabulary = pageVocabulary(sentences);
  if (vocabulary.size() > limits.words) vocabulary.resize(limits.words);
  if (vocabulary.empty()) return "";
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::vector<std::string_view> names = {"<s>", "</s>"};
  for (const auto& w : vocabulary) {
    ids.emplace(w, static_cast<std::uint32_t>(names.size()));
    names.push_back(w);
  }

  // Counts over the sentences, each cut where a word outside the kept vocabulary stood.
  std::vector<int> unigram(names.size(), 0);
  std::unordered_map<std::uint64_t, int> bigram, trigram;
  std::size_t tokens = 0;
  std::vector<std::uint32_t> run;
  const auto count = [&] {
    if (run.size() <= 2) return;  // only the marks
    for (std::size_t i = 1; i < run.size(); ++i) {
      ++unigram[run[i]];
      ++tokens;
      ++bigram[key(run[i - 1], run[i])];
      if (i >= 2) ++trigram[key(run[i - 2], run[i - 1], run[i])];
    }
  };
  for (const auto& sentence : sentences) {
    run.assign(1, kStart);
    for (const auto& w : sentence) {
      const auto it = ids.find(w);
      if (it != ids.end()) {
        run.push_back(it->second);
        continue;
      }
      run.push_back(kEnd);
      count();
      run.assign(1, kStart);
    }
    run.push_back(kEnd);
    count();
  }
  if (tokens == 0) return "";

  // Bigrams kept: the most frequent. Trigrams kept: the most frequent of those whose two bigrams
  // are kept, as a trigram's history must be a bigram of the model.
  const auto bigrams = mostFrequent(bigram, limits.bigrams);
  std::unordered_map<std::uint64_t, int> keptBigram(bigrams.begin(), bigrams.end());
  std::unordered_map<std::uint64_t, int> eligible;
  for (const auto& [k, n] : trigram) {
    const auto a = static_cast<std::uint32_t>(k >> 42), b = static_cast<std::uint32_t>((k >> 21) & 0x1FFFFF),
               c = static_cast<std::uint32_t>(k & 0x1FFFFF);
    if (keptBigram.count(key(a, b)) && keptBigram.count(key(b, c))) eligible.emplace(k, n);
  }
  const auto trigrams = mostFrequent(eligible, limits.trigrams);

  // A history's count is what followed it anywhere, kept or not.
  std::vector<int> historyOfBigram(names.size(), 0);
  for (const auto& [k, n] : bigram) historyOfBigram[k >> 32] += n;
  std::unordered_map<std::uint64_t, int> historyOfTrigram;
  for (const auto& [k, n] : trigram) historyOfTrigram[k >> 21] += n;

  std::vector<double> p1(names.size(), 0);
  for (std::size_t w = 1; w < names.size(); ++w) p1[w] = static_cast<double>(unigram[w]) / static_cast<double>(tokens);

  std::unordered_map<std::uint64_t, double> p2;
  std::vector<double> seen2(names.size(), 0), lower2(names.size(), 0);
  for (const auto& [k, n] : bigrams) {
    const auto h = static_cast<std::uint32_t>(k >> 32), w = static_cast<std::uint32_t>(k & 0xFFFFFFFF);
    const double p = (n - kDiscount) / historyOfBigram[h];
    p2.emplace(k, p);
    seen2[h] += p;
    lower2[h] += p1[w];
  }
  std::vector<double> backoff1(names.size(), 1);
  for (std::size_t h = 0; h < names.size(); ++h) {
    if (seen2[h] > 0) backoff1[h] = std::max(1e-9, 1 - seen2[h]) / std::max(1e-9, 1 - lower2[h]);
  }
  const auto bigramProbability = [&](std::uint32_t h, std::uint32_t w) {
    const auto it = p2.find(key(h, w));
    return it != p2.end() ? it->second : backoff1[h] * p1[w];
  };

  std::vector<std::pair<std::uint64_t, double>> p3;
  p3.reserve(trigrams.size());
  std::unordered_map<std::uint64_t, std::pair<double, double>> mass3;  // seen, lower
  for (const auto& [k, n] : trigrams) {
    const std::uint64_t history = k >> 21;
    const auto b = static_cast<std::uint32_t>(history & 0x1FFFFF), c = static_cast<std::uint32_t>(k & 0x1FFFFF);
    const double p = (n - kDiscount) / historyOfTrigram[history];
    p3.emplace_back(k, p);
    auto& m = mass3[history];
    m.first += p;
    m.second += bigramProbability(b, c);
  }

  std::string arpa = "\\data\\\nngram 1=" + std::to_string(names.size()) + "\nngram 2=" + std::to_string(bigrams.size()) +
                     "\nngram 3=" + std::to_string(p3.size()) + "\n\n\\1-grams:\n";
  for (std::size_t w = 0; w < names.size(); ++w) {
    arpa += (w == kStart ? std::string("-99") : log10Of(p1[w])) + " " + std::string(names[w]);
    if (w != kEnd) arpa += " " + log10Of(backoff1[w]);
    arpa += "\n";
  }
  arpa += "\n\\2-grams:\n";
  for (const auto& [k, n] : bigrams) {
    const auto h = static_cast<std::uint32_t>(k >> 32), w = static_cast<std::uint32_t>(k & 0xFFFFFFFF);
    arpa += log10Of(p2[k]) + " " + std::string(names[h]) + " " + std::string(names[w]);
    // The history (h w) of trigrams, when it is one, hands its unseen mass to the bigram w →.
    const std::uint64_t asHistory = (static_cast<std::uint64_t>(h) << 21) | w;
    if (const auto m = mass3.find(asHistory); m != mass3.end()) {
      arpa += " " + log10Of(std::max(1e-9, 1 - m->second.first) / std::max(1e-9, 1 - m->second.second));
    } else if (w != kEnd) {
      arpa += " 0";
    }
    arpa += "\n";
  }
  arpa += "\n\\3-grams:\n";
  for (const auto& [k, p] : p3) {
    arpa += log10Of(p) + " " + std::string(names[k >> 42]) + " " + std::string(names[(k >> 21) & 0x1FFFFF]) + " " +
            std::string(names[k & 0x1FFFFF]) + "\n";
  }
  return arpa + "\n\\end\\\n";
}

}  // namespace orvak::voice
