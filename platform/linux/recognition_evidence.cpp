#include "platform/linux/recognition_evidence.h"

namespace orvak::platform {

// Each the share of results resting on that evidence that were right, of those acted on had they
// been trusted, on the six tuning speakers (espeak-ng American at 150, British at 195, female at
// 150, flite slt and awb, festival kal), key held, clean, in noise and in echo: 476 utterances, the
// smoothed share (right + 1) / (n + 2). A word to define found among the page's words had no
// tuning utterance of its own (the three heard so far were words off the page said, heard as the
// page's, all wrong); its figure is the held-out speakers' clean share, rounded down, until it has.
// Notes, a word to define borne out by its word alone and dictation read as a note were counted
// again with the page told (every command form), and the ordinary sentences count where a result
// rests on evidence they reach too: people talk near the microphone as well as give commands.
double confidenceOf(Evidence evidence) {
  switch (evidence) {
    case Evidence::phraseSure: return 0.98;          // 169 of 172
    case Evidence::phraseLoose: return 0.81;         // 46 of 56
    case Evidence::phraseUnspotted: return 0.63;     // commands 18 of 24, sentences 1 of 6 (5 given a command)
    case Evidence::defineOnPage: return 0.8;
    case Evidence::defineOffPage: return 0.33;       // 4 of 13
    case Evidence::defineDictated: return 0.3;       // none heard: as a guess of dictation's
    case Evidence::noteBorneOut: return 0.35;        // 6 of 18: too few to keep a note word for word
    case Evidence::noteNotBorneOut: return 0.04;     // 0 of 26
    case Evidence::topic: return 0.98;               // 41 of 41
    case Evidence::dictationNearCommand: return 0.75;  // 2 of 2 acted on; 32 gave no command at all
    case Evidence::dictationFree: return 0.8;        // 15 of 18
    case Evidence::defineWordBorneOut: return 0.85;  // 10 of 11
    case Evidence::dictatedNote: return 0.25;        // 0 of 2
  }
  return 0;
}

}  // namespace orvak::platform
