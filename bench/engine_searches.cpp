/*
 * Runs recorded speech through pocketsphinx in the three ways the benchmarks compare: a grammar of
 * phrases, keyphrase spotting and free dictation over a language model. Each of PhraseGrammar,
 * PhraseSpotting and Dictation holds a LiveDecoder, which merges its arguments with the grammar
 * search's defaults, loads the en-us model and keeps the cepstral mean normalisation it started
 * with. Every run() puts that normalisation back before the utterance, so one recording's result
 * does not depend on what was decoded before it. Hypotheses are reduced to plain words by
 * plainHypothesis before they are compared or returned.
 */
#include "bench/engine_searches.h"

#include <sphinxbase/feat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

namespace orvak::bench {

// Unity builds put this file beside others: its own names live apart.
namespace engine {

const std::string kModel = "/usr/share/pocketsphinx/model/en-us/";
// The application's microphone path hands the recogniser 10 ms at a time.
constexpr std::size_t kPiece = 160;
// Every detection is reported however faintly it stands out: the best of them is chosen here.
constexpr const char* kAnyMargin = "/1e-80/";

bool isFiller(std::string_view word) {
  // Empty tokens and those beginning with '<', '[' or '+' count as fillers.
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// A hypothesis's words without fillers or pronunciation variants' marks.
std::string plainHypothesis(const char* hyp) {
  // A null hypothesis gives an empty string. Each kept word is cut at '(', so "read(2)" becomes
  // "read".
  std::string out;
  if (hyp == nullptr) return out;
  std::istringstream in(hyp);
  for (std::string word; in >> word;) {
    if (isFiller(word)) continue;
    out += (out.empty() ? "" : " ") + word.substr(0, word.find('('));
  }
  return out;
}

// pocketsphinx reads a list of keyphrases only from a file.
bool setSpotting(ps_decoder_t* ps, const std::string& name, const std::vector<std::string>& phrases) {
  std::string list;
  // Each line is the phrase, a blank and the margin; the blank comes back with the detected word
  // and is removed by trimmed().
  for (const auto& phrase : phrases) list += phrase + " " + kAnyMargin + "\n";
  std::string file = (std::filesystem::temp_directory_path() / "orvak-ceiling-XXXXXX.txt").string();
  // The suffix length of 4 keeps ".txt"; the X's in file are replaced in place with the created
  // name.
  const int fd = mkstemps(file.data(), 4);
  if (fd < 0) return false;
  // A short write counts as failure. Once created, the file is removed whether or not the search
  // was set.
  const bool written = write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
  close(fd);
  const bool set = written && ps_set_kws(ps, name.c_str(), file.c_str()) >= 0;
  std::filesystem::remove(file);
  return set;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::vector<std::string> dictationArgs(bool later) {
  // One flag turns the fwdflat and bestpath passes on or off together.
  const char* passes = later ? "yes" : "no";
  return {"-lm", kModel + "en-us.lm.bin", "-maxhmmpf", "3000", "-pl_window", "5", "-beam", "1e-40",
          "-wbeam", "1e-30", "-fwdflat", passes, "-bestpath", passes};
}

}  // namespace engine

using namespace engine;

LiveDecoder::LiveDecoder(const std::vector<std::string>& extra) {
  // The application's grammar search's own settings, unless `extra` names them otherwise.
  const std::vector<std::string> own = {"-hmm", kModel + "en-us", "-dict", kModel + "cmudict-en-us.dict", "-logfn",
                                        "/dev/null", "-bestpath", "no", "-kws_delay", "0"};
  // Pairs in extra come first, and an own pair is added only if extra names the same flag at a
  // flag position. For example, extra {"-bestpath", "yes"} keeps "yes" and drops the default "no".
  std::vector<std::string> args = extra;
  for (std::size_t i = 0; i + 1 < own.size(); i += 2) {
    bool named = false;
    for (std::size_t j = 0; j + 1 < extra.size(); j += 2) named = named || extra[j] == own[i];
    if (!named) args.insert(args.end(), {own[i], own[i + 1]});
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int>(argv.size()), argv.data(), TRUE);
  if (config == nullptr) throw std::runtime_error("pocketsphinx refused the arguments");
  ps_.reset(ps_init(config));
  cmd_ln_free_r(config);
  if (!ps_) throw std::runtime_error("the en-us model could not be loaded from " + kModel);
  // Takes the starting normalisation vector, which run() restores before each utterance.
  const auto* cmn = ps_get_feat(ps_.get())->cmn_struct;
  cmn_.resize(static_cast<std::size_t>(cmn->veclen));
  cmn_live_get(ps_get_feat(ps_.get())->cmn_struct, cmn_.data());
  ps_add_word(ps_.get(), "orvak", "AO R V AE K", TRUE);
}

bool LiveDecoder::run(std::span<const std::int16_t> pcm) {
  cmn_live_set(ps_get_feat(ps_.get())->cmn_struct, cmn_.data());
  if (ps_start_utt(ps_.get()) < 0) return false;
  // Feeds the audio in kPiece samples at a time, as the microphone path does; the last piece may
  // be shorter. Empty audio starts and ends an utterance with nothing in it.
  for (std::size_t at = 0; at < pcm.size(); at += kPiece) {
    ps_process_raw(ps_.get(), pcm.data() + at, std::min(kPiece, pcm.size() - at), FALSE, FALSE);
  }
  ps_end_utt(ps_.get());
  return true;
}

PhraseGrammar::PhraseGrammar(const std::vector<std::string>& phrases, const std::vector<std::string>& extraArgs)
    : ps_(extraArgs) {
  std::string alternatives;
  for (const auto& phrase : phrases) {
    // Words the dictionary lacks cannot be in a grammar (the application leaves them out too).
    bool known = true;
    std::istringstream words(phrase);
    for (std::string word; known && words >> word;) {
      char* pron = ps_lookup_word(ps_.get(), word.c_str());
      known = pron != nullptr;
      std::free(pron);
    }
    if (known) alternatives += (alternatives.empty() ? "" : " | ") + phrase;
  }
  const std::string jsgf = "#JSGF V1.0;\ngrammar commands;\npublic <utterance> = " + alternatives + ";\n";
  if (ps_set_jsgf_string(ps_.get(), "commands", jsgf.c_str()) < 0 || ps_set_search(ps_.get(), "commands") < 0) {
    throw std::runtime_error("the phrases could not be made a grammar");
  }
}

// The top hypothesis comes first, then distinct n-best entries until there are n. After maxSteps
// advances, capped is set and the search stops, so a long list without new entries cannot run on.
Hypotheses PhraseGrammar::decode(std::span<const std::int16_t> pcm, std::size_t n, int maxSteps) {
  Hypotheses out;
  if (!ps_.run(pcm)) return out;
  std::int32_t score = 0;
  const std::string top = plainHypothesis(ps_get_hyp(ps_.get(), &score));
  if (!top.empty()) out.best.push_back(top);
  ps_nbest_t* nbest = ps_nbest(ps_.get());
  int steps = 0;
  while (nbest != nullptr && out.best.size() < n) {
    if (steps++ >= maxSteps) {
      out.capped = true;
      break;
    }
    nbest = ps_nbest_next(nbest);
    if (nbest == nullptr) break;
    const std::string hyp = plainHypothesis(ps_nbest_hyp(nbest, &score));
    if (!hyp.empty() && std::find(out.best.begin(), out.best.end(), hyp) == out.best.end()) out.best.push_back(hyp);
  }
  // Frees the iterator only when the loop stopped with it still live.
  if (nbest != nullptr) ps_nbest_free(nbest);
  return out;
}

// Searches are named spot0, spot1… from the count already set, so their names stay consecutive
// when a phrase fails. Throws if no search could be set.
PhraseSpotting::PhraseSpotting(const std::vector<std::string>& phrases, bool oneAtATime) : ps_({}) {
  if (oneAtATime) {
    for (const auto& phrase : phrases) {
      const std::string name = "spot" + std::to_string(searches_.size());
      if (setSpotting(ps_.get(), name, {phrase})) searches_.push_back(name);
    }
  } else if (setSpotting(ps_.get(), "spot", phrases)) {
    searches_.push_back("spot");
  }
  if (searches_.empty()) throw std::runtime_error("the phrases could not be spotted");
}

// Decodes the audio once per search and keeps the highest-scoring detected word across all of
// them. The first one found is taken whatever its score. Searches that fail to select or start are
// skipped, and nullopt means nothing was detected.
std::optional<std::string> PhraseSpotting::best(std::span<const std::int16_t> pcm) {
  std::optional<std::string> phrase;
  std::int32_t bestScore = 0;
  for (const auto& search : searches_) {
    if (ps_set_search(ps_.get(), search.c_str()) < 0 || !ps_.run(pcm)) continue;
    for (ps_seg_t* seg = ps_seg_iter(ps_.get()); seg != nullptr; seg = ps_seg_next(seg)) {
      if (ps_seg_word(seg) == nullptr) continue;
      std::int32_t ascr = 0, lscr = 0, lback = 0;
      const std::int32_t score = ps_seg_prob(seg, &ascr, &lscr, &lback);
      if (!phrase || score > bestScore) {
        phrase = trimmed(ps_seg_word(seg));  // the list's lines keep the blank before their margin
        bestScore = score;
      }
    }
  }
  return phrase;
}

// The dictation flags are merged with LiveDecoder's defaults; the -bestpath given here replaces
// the default one.
Dictation::Dictation(bool later) : ps_(dictationArgs(later)) {}

std::string Dictation::decode(std::span<const std::int16_t> pcm) {
  if (!ps_.run(pcm)) return "";
  std::int32_t score = 0;
  return plainHypothesis(ps_get_hyp(ps_.get(), &score));
}

}  // namespace orvak::bench
