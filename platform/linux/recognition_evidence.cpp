#include "platform/linux/recognition_evidence.h"

namespace orvak::platform {

// Each the share of results resting on that evidence that were right, of those acted on had they
// been trusted, on the six tuning speakers (espeak-ng American at 150, British at 195, female at
// 150, flite slt and awb, festival kal), key held, clean, in noise and in echo: 476 utterances, the
// smoothed share (right + 1) / (n + 2). A word to define found among the page's words had no
// tuning utterance of its own (the three heard so far were words off the page said, heard as the
// page's, all wrong); its figure is the held-out speakers' clean share, rounded down, until it has.
double confidenceOf(Evidence evidence) {
  switch (evidence) {
    case Evidence::phraseSure: return 0.98;          // 169 of 172
    case Evidence::phraseLoose: return 0.81;         // 46 of 56
    case Evidence::phraseUnspotted: return 0.73;     // 18 of 24: the spotter refused more right than wrong
    case Evidence::defineOnPage: return 0.8;
    case Evidence::defineOffPage: return 0.33;       // 4 of 13
    case Evidence::defineDictated: return 0.3;       // none heard: as a guess of dictation's
    case Evidence::noteBorneOut: return 0.14;        // 0 of 5
    case Evidence::noteNotBorneOut: return 0.06;     // 0 of 16
    case Evidence::topic: return 0.98;               // 41 of 41
    case Evidence::dictationNearCommand: return 0.75;  // 2 of 2 acted on; 32 gave no command at all
    case Evidence::dictationFree: return 0.8;        // 15 of 18
    case Evidence::defineWordBorneOut: return 0.85;  // 10 of 11
    case Evidence::dictatedNote: return 0.25;        // 0 of 2
  }
  return 0;
}

}  // namespace orvak::platform
