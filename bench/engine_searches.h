// The searches pocketsphinx itself offers over one utterance, each alone, with the application's
// acoustic front end (the model's feature settings, each utterance starting from the model's own
// cepstral mean, the audio fed live in 10 ms pieces): a grammar of the command phrases alone (no
// loop of free words after the leads), the keyphrase search, and general dictation. What they find
// bounds what any choice or rescoring made over them can put right; the spoken-command ceiling
// benchmark (voice_ceiling_bench.cpp) measures it on the corpus.
#pragma once

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvak::bench {

struct DecoderFree {
  void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using Decoder = std::unique_ptr<ps_decoder_t, DecoderFree>;

// A decoder of Debian's en-us model that hears each utterance as the application's grammar search
// does. `extra` are pocketsphinx arguments after the model's ("-beam", "1e-80"). Throws
// std::runtime_error when the model cannot be loaded.
class LiveDecoder {
 public:
  explicit LiveDecoder(const std::vector<std::string>& extra);
  ps_decoder_t* get() const { return ps_.get(); }
  // The utterance from the model's cepstral mean, fed in 10 ms pieces; false when it could not start.
  bool run(std::span<const std::int16_t> pcm);

 private:
  Decoder ps_;
  std::vector<mfcc_t> cmn_;
};

// The hypotheses of the grammar's search, best first, each once (fillers left out).
struct Hypotheses {
  std::vector<std::string> best;
  bool capped = false;  // the A* search was stopped before it ran out or found enough
};

// The command phrases (plain words, lower case) as one JSGF alternative.
class PhraseGrammar {
 public:
  // Throws std::runtime_error when the grammar cannot be set up.
  PhraseGrammar(const std::vector<std::string>& phrases, const std::vector<std::string>& extraArgs);
  // The best path, then up to `n` distinct hypotheses of the lattice's A* search (at most
  // `maxSteps` of its steps).
  Hypotheses decode(std::span<const std::int16_t> pcm, std::size_t n, int maxSteps);

 private:
  LiveDecoder ps_;
};

// The keyphrase search: the phrase whose best detection scored highest, if any was detected.
class PhraseSpotting {
 public:
  // `oneAtATime`: a search per phrase, each utterance decoded once per phrase; else one search
  // holding every phrase (pruned against each other's scores).
  PhraseSpotting(const std::vector<std::string>& phrases, bool oneAtATime);
  std::optional<std::string> best(std::span<const std::int16_t> pcm);

 private:
  LiveDecoder ps_;
  std::vector<std::string> searches_;
};

// General dictation with the application's language model; `later`: with the flat-lexicon and
// lattice best-path passes after the audio (the application's second pass), else live only.
class Dictation {
 public:
  explicit Dictation(bool later);
  std::string decode(std::span<const std::int16_t> pcm);

 private:
  LiveDecoder ps_;
};

}  // namespace orvak::bench
