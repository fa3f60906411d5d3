#include "platform/linux/keyword_spotter.h"

#include <pocketsphinx.h>

#include <algorithm>

#include "platform/linux/temporary_file.h"

namespace orvak::platform {

namespace {

constexpr const char* kSearch = "spotter";
// Every phrase is reported however faintly it stands out: what counts as spotted is the caller's
// to judge from the margins, phrase by phrase.
constexpr const char* kAnyMargin = "/1e-80/";
// pocketsphinx reports a detection's margin less a fixed ceiling of its own (KWS_MAX).
constexpr int kCeiling = 1500;

}  // namespace

KeywordSpotter::KeywordSpotter(ps_decoder_t* ps, const std::vector<std::string>& phrases) : ps_(ps) {
  // A decoder of its own has no search yet; one shared keeps its own.
  const char* own = ps_get_search(ps_);
  const std::string keep(own != nullptr ? own : "");
  std::string list;
  for (const auto& phrase : phrases) list += phrase + " " + kAnyMargin + "\n";
  if (list.empty()) return;
  const TemporaryFile file(".txt", list);
  ready_ = !file.path().empty() && ps_set_kws(ps_, kSearch, file.path().c_str()) >= 0;
  ps_set_search(ps_, keep.empty() ? kSearch : keep.c_str());
}

std::map<std::string, PhraseSpot> KeywordSpotter::spot(std::span<const std::int16_t> pcm) const {
  std::map<std::string, PhraseSpot> best;
  if (!ready_ || pcm.empty()) return best;
  const std::string own = ps_get_search(ps_);
  if (ps_set_search(ps_, kSearch) < 0) return best;
  if (ps_start_utt(ps_) >= 0) {
    // The whole utterance at once: its cepstral mean is its own.
    ps_process_raw(ps_, pcm.data(), pcm.size(), FALSE, TRUE);
    ps_end_utt(ps_);
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg != nullptr; seg = ps_seg_next(seg)) {
      const char* word = ps_seg_word(seg);
      if (word == nullptr) continue;
      // The list's lines keep the blank before their margin.
      std::string phrase(word);
      while (!phrase.empty() && phrase.back() == ' ') phrase.pop_back();
      std::int32_t ascr = 0, lscr = 0, lback = 0;
      int first = 0, last = 0;
      ps_seg_frames(seg, &first, &last);
      const PhraseSpot spot{ps_seg_prob(seg, &ascr, &lscr, &lback) + kCeiling, last - first + 1};
      auto [it, added] = best.emplace(phrase, spot);
      if (!added && spot.margin > it->second.margin) it->second = spot;
    }
  }
  ps_set_search(ps_, own.c_str());
  return best;
}

}  // namespace orvak::platform
