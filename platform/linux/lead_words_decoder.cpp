#include "platform/linux/lead_words_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "platform/linux/temporary_file.h"

namespace orvak::platform {

namespace {

bool plainWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string searchName(std::string_view lead) { return "lead_" + std::string(lead); }

// The share of the probability the favoured words (the page's) hold together: a word to define is
// nearly always one just heard, yet any other the dictionary holds can still be asked for.
constexpr double kFavouredShare = 0.9;
// Beside favoured words, only this many others are listened for, the most common: a search of
// every headword holds about 35 MB, and a word to define is nearly always one of the page's.
constexpr std::size_t kMostOthers = 6000;
// Added to a favoured word's commonness, so that of words that sound alike the page's spelling is
// the one listened for ("harbours", not "harbors").
constexpr double kFavouredCommonness = 1e12;

// A language model in ARPA form that allows one sentence only: `lead` then one of `words`; the
// first `favoured` of them share `favouredShare` of the probability, the rest the remainder (all
// alike when none is favoured). pocketsphinx 0.8 builds a grammar of tens of thousands of words in
// seconds (its word list and transitions are searched one by one), a language model of them in a
// fraction of a second.
std::string oneWordModel(std::string_view lead, const std::vector<std::string>& words, std::size_t favoured) {
  const auto share = [&](double mass, std::size_t n) { return std::to_string(std::log10(mass / static_cast<double>(n))); };
  const bool split = favoured > 0 && favoured < words.size();
  const std::string first = split ? share(kFavouredShare, favoured) : share(1.0, words.size());
  const std::string rest = split ? share(1 - kFavouredShare, words.size() - favoured) : first;
  // log10 probabilities; -99 is "never", so nothing backs off to an unlisted sequence.
  std::string arpa = "\\data\\\nngram 1=" + std::to_string(words.size() + 3) +
                     "\nngram 2=" + std::to_string(2 * words.size() + 1) + "\n\n\\1-grams:\n-99 <s> 0\n-99 </s>\n-99 " +
                     std::string(lead) + " -99\n";
  for (const auto& w : words) arpa += "-99 " + w + " -99\n";
  arpa += "\n\\2-grams:\n0 <s> " + std::string(lead) + "\n";
  for (std::size_t i = 0; i < words.size(); ++i) {
    arpa += (i < favoured ? first : rest) + " " + std::string(lead) + " " + words[i] + "\n0 " + words[i] + " </s>\n";
  }
  return arpa + "\n\\end\\\n";
}

ngram_model_t* readModel(ps_decoder_t* ps, const std::string& arpa) {
  const TemporaryFile file(".arpa", arpa);
  if (file.path().empty()) return nullptr;
  return ngram_model_read(ps_get_config(ps), file.path().c_str(), NGRAM_ARPA, ps_get_logmath(ps));
}

}  // namespace

std::vector<std::string> wordsToListenFor(const std::vector<SpelledWord>& words) {
  // The most common spelling of each sound, then the words in their given order.
  std::unordered_map<std::string_view, const SpelledWord*> bySound;
  for (const auto& w : words) {
    if (!plainWord(w.word) || w.phones.empty()) continue;
    auto [it, added] = bySound.emplace(w.phones, &w);
    if (!added && w.commonness > it->second->commonness) it->second = &w;
  }
  std::vector<std::string> out;
  std::unordered_set<std::string_view> taken;
  for (const auto& w : words) {
    const auto it = bySound.find(w.phones);
    if (it != bySound.end() && it->second == &w && taken.insert(w.word).second) out.push_back(w.word);
  }
  return out;
}

LeadWordDecoder::LeadWordDecoder(ps_decoder_t* ps, std::string lead, const std::vector<std::string>& headwords,
                                 const std::vector<std::string>& favoured)
    : ps_(ps), lead_(std::move(lead)) {
  const char* own = ps_get_search(ps_);
  ngram_model_t* lm = own != nullptr ? ps_get_lm(ps_, own) : nullptr;
  std::vector<SpelledWord> spelled;
  spelled.reserve(favoured.size() + headwords.size());
  for (const auto* list : {&favoured, &headwords}) {
    const double bonus = list == &favoured ? kFavouredCommonness : 0.0;
    for (const auto& headword : *list) {
      // Some dictionaries capitalise every headword ("Ablaze"); the pronunciations are lower-case.
      std::string word = headword;
      std::transform(word.begin(), word.end(), word.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
      if (!plainWord(word) || word == lead_) continue;
      char* phones = ps_lookup_word(ps_, word.c_str());
      if (phones == nullptr) continue;
      // The unigram score: how often the language model met the word, whatever came before it.
      const double commonness = bonus + (lm != nullptr ? ngram_score(lm, word.c_str(), nullptr) : 0.0);
      spelled.push_back({word, phones, commonness});
      std::free(phones);
    }
  }
  auto words = wordsToListenFor(spelled);
  if (words.empty() || own == nullptr) return;
  // The favoured words come first in the list, then the most common others.
  std::unordered_map<std::string_view, double> commonness;
  for (const auto& w : spelled) commonness.emplace(w.word, w.commonness);
  const auto firstOther = std::stable_partition(
      words.begin(), words.end(), [&](const std::string& w) { return commonness[w] >= kFavouredCommonness / 2; });
  const auto favouredCount = static_cast<std::size_t>(firstOther - words.begin());
  if (favouredCount > 0 && words.size() - favouredCount > kMostOthers) {
    std::stable_sort(firstOther, words.end(), [&](const std::string& a, const std::string& b) { return commonness[a] > commonness[b]; });
    words.resize(favouredCount + kMostOthers);
  }
  const std::string keep(own);
  ngram_model_t* model = readModel(ps_, oneWordModel(lead_, words, favouredCount));
  if (model == nullptr) return;
  ready_ = ps_set_lm(ps_, searchName(lead_).c_str(), model) >= 0;
  ngram_model_free(model);  // the search holds its own reference
  // Adding a search may make it the active one: dictation stays the decoder's own.
  ps_set_search(ps_, keep.c_str());
}

LeadWordDecoder::~LeadWordDecoder() {
  if (ready_) ps_unset_search(ps_, searchName(lead_).c_str());
}

std::optional<std::string> LeadWordDecoder::wordAfter(std::span<const std::int16_t> pcm) const {
  if (!ready_ || pcm.empty()) return std::nullopt;
  const std::string own = ps_get_search(ps_);
  if (ps_set_search(ps_, searchName(lead_).c_str()) < 0) return std::nullopt;
  std::optional<std::string> word;
  if (ps_start_utt(ps_) >= 0) {
    ps_process_raw(ps_, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(ps_);
    // The path is the lead's words, then the word, with fillers and silence between.
    std::size_t lead = static_cast<std::size_t>(std::count(lead_.begin(), lead_.end(), ' ')) + 1;
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg != nullptr; seg = ps_seg_next(seg)) {
      const std::string_view w = ps_seg_word(seg) != nullptr ? ps_seg_word(seg) : "";
      const std::string_view plain = w.substr(0, w.find('('));
      if (!plainWord(plain)) continue;
      if (lead > 0) {
        --lead;
      } else {
        word = std::string(plain);
      }
    }
  }
  ps_set_search(ps_, own.c_str());
  return word;
}

}  // namespace orvak::platform
