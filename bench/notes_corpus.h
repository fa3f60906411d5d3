// A made-up library for the benchmarks: pronounceable words with a Zipf-like skew, saved items
// spread over pages, a scratch folder.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/library/research_item.h"

namespace orvak::bench {

namespace fs = std::filesystem;
using orvak::ResearchItem;


constexpr int kItems = 100'000;
constexpr int kVocabulary = 20'000;

inline fs::path scratchDir() {
  static const fs::path dir = [] {
    // mkdtemp fills in the trailing XXXXXX in place, so the template needs a writable buffer
    // ending in those six characters; the function-local static means one directory per process,
    // made on the first call and returned by every later one.
    std::string tmpl = (fs::temp_directory_path() / "orvak-notes-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return fs::path(tmpl);
  }();
  return dir;
}

// Pronounceable made-up words; drawn with a Zipf-like skew so some words are common and most rare,
// as in real text.
inline const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    static const char* syllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "te", "vo", "pri", "ster",
                                      "con", "ion", "al", "ber", "dor", "fin", "gra", "hul", "ix", "jen"};
    // The fixed seed makes the vocabulary the same on every run, so benchmark inputs stay
    // comparable.
    std::mt19937 rng(7);
    std::vector<std::string> out;
    for (int i = 0; i < kVocabulary; ++i) {
      std::string w;
      // Each word has 2 to 4 syllables, followed by a suffix from 0 to 96.
      const int n = 2 + static_cast<int>(rng() % 3);
      for (int k = 0; k < n; ++k) w += syllables[rng() % 20];
      out.push_back(w + std::to_string(i % 97));
    }
    return out;
  }();
  return words;
}

class WordPicker {
 public:
  explicit WordPicker(unsigned seed) : rng_(seed), zipf_(0.0, std::log(double(kVocabulary))) {}
  const std::string& operator()() {
    // zipf_ draws uniformly in [0, ln 20000], so exp gives 1 to 20000 with density falling as 1/x;
    // half the draws land below sqrt(20000), about 141, so low indices dominate; min guards the
    // top against rounding.
    const auto i = static_cast<std::size_t>(std::exp(zipf_(rng_))) - 1;
    return vocabulary()[std::min<std::size_t>(i, kVocabulary - 1)];
  }
  // makeItem takes word counts from this same stream, so items depend only on the seed and the
  // order of calls.
  std::mt19937& rng() { return rng_; }

 private:
  std::mt19937 rng_;
  std::uniform_real_distribution<double> zipf_;
};

inline ResearchItem makeItem(WordPicker& pick, int i) {
  ResearchItem item;
  item.ts = orvak::Date{1.7e9 + i * 60.0};
  // Every fifth item (i = 0, 5, 10, …) is a note with a three-word note; the rest are highlights.
  item.kind = i % 5 == 0 ? ResearchItem::Kind::note : ResearchItem::Kind::highlight;
  const int words = 12 + static_cast<int>(pick.rng()() % 25);
  for (int w = 0; w < words; ++w) item.quote += (w ? " " : "") + pick();
  if (item.kind == ResearchItem::Kind::note) item.note = pick() + " " + pick() + " " + pick();
  item.transcript = "highlight that";
  item.app = "Firefox";
  // Forty consecutive items share a page: i = 85 gives page 2 and sentenceIndex 5.
  item.windowTitle = "Page " + std::to_string(i / 40);
  item.url = "https://example.org/page/" + std::to_string(i / 40);
  item.sentenceIndex = i % 40;
  item.engine = "apple";
  return item;
}

}  // namespace orvak::bench
