#include "platform/linux/lead_words_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/ngram_model.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace orvak::platform {

namespace {

bool plainWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string searchName(std::string_view lead) { return "lead_" + std::string(lead); }

// A language model in ARPA form that allows one sentence only: `lead` then one of `words`, all
// alike. pocketsphinx 0.8 builds a grammar of tens of thousands of words in seconds (its word list
// and transitions are searched one by one), a language model of them in a fraction of a second.
std::string oneWordModel(std::string_view lead, const std::vector<std::string>& words) {
  // log10 probabilities; -99 is "never", so nothing backs off to an unlisted sequence.
  const std::string each = std::to_string(-std::log10(static_cast<double>(words.size())));
  std::string arpa = "\\data\\\nngram 1=" + std::to_string(words.size() + 3) +
                     "\nngram 2=" + std::to_string(2 * words.size() + 1) + "\n\n\\1-grams:\n-99 <s> 0\n-99 </s>\n-99 " +
                     std::string(lead) + " -99\n";
  for (const auto& w : words) arpa += "-99 " + w + " -99\n";
  arpa += "\n\\2-grams:\n0 <s> " + std::string(lead) + "\n";
  for (const auto& w : words) arpa += each + " " + std::string(lead) + " " + w + "\n0 " + w + " </s>\n";
  return arpa + "\n\\end\\\n";
}

// The model read through a file of its own, as pocketsphinx reads models only from files.
ngram_model_t* readModel(ps_decoder_t* ps, const std::string& arpa) {
  std::string name = (std::filesystem::temp_directory_path() / "orvak-words-XXXXXX.arpa").string();
  const int fd = mkstemps(name.data(), 5);
  if (fd < 0) return nullptr;
  const bool written = write(fd, arpa.data(), arpa.size()) == static_cast<ssize_t>(arpa.size());
  close(fd);
  ngram_model_t* lm =
      written ? ngram_model_read(ps_get_config(ps), name.c_str(), NGRAM_ARPA, ps_get_logmath(ps)) : nullptr;
  std::filesystem::remove(name);
  return lm;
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

LeadWordDecoder::LeadWordDecoder(ps_decoder_t* ps, std::string lead, const std::vector<std::string>& headwords)
    : ps_(ps), lead_(std::move(lead)) {
  const char* own = ps_get_search(ps_);
  ngram_model_t* lm = own != nullptr ? ps_get_lm(ps_, own) : nullptr;
  std::vector<SpelledWord> spelled;
  spelled.reserve(headwords.size());
  for (const auto& headword : headwords) {
    // Some dictionaries capitalise every headword ("Ablaze"); the pronunciations are lower-case.
    std::string word = headword;
    std::transform(word.begin(), word.end(), word.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!plainWord(word) || word == lead_) continue;
    char* phones = ps_lookup_word(ps_, word.c_str());
    if (phones == nullptr) continue;
    // The unigram score: how often the language model met the word, whatever came before it.
    const double commonness = lm != nullptr ? ngram_score(lm, word.c_str(), nullptr) : 0.0;
    spelled.push_back({word, phones, commonness});
    std::free(phones);
  }
  const auto words = wordsToListenFor(spelled);
  if (words.empty() || own == nullptr) return;
  const std::string keep(own);
  ngram_model_t* model = readModel(ps_, oneWordModel(lead_, words));
  if (model == nullptr) return;
  ready_ = ps_set_lm(ps_, searchName(lead_).c_str(), model) >= 0;
  ngram_model_free(model);  // the search holds its own reference
  // Adding a search may make it the active one: dictation stays the decoder's own.
  ps_set_search(ps_, keep.c_str());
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
