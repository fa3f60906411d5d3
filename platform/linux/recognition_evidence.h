// What a result of the pocketsphinx recogniser rests on, and the confidence that evidence earns:
// how often results resting on it were right on the spoken corpus's tuning speakers (clean, in
// noise and in a room's echo, the key held; bench/voice_corpus_bench.cpp), so that a confidence
// is the probability platform/recognizer.h promises, whichever way the result was reached.
#pragma once

namespace orvak::platform {

enum class Evidence {
  phraseSure,         // a command phrase the spotter bore out, fitting the speech well
  phraseLoose,        // ... fitting it less well
  phraseUnspotted,    // a command phrase the keyphrase spotter did not bear out
  defineOnPage,       // "define" and a word of the page, heard among the page's words first
  defineOffPage,      // "define" and a word the dictionary holds but the page does not
  defineDictated,     // "define" and the longest word dictation heard after it (no word list)
  defineWordBorneOut,  // "define" dictation did not hear, and a word after it that dictation heard too
  noteBorneOut,       // a note whose words live dictation heard too
  noteNotBorneOut,    // a note whose words live dictation did not hear
  topic,              // a document's topic or a part to go back to, after its lead
  dictationNearCommand,  // dictation's words where a command fitted the same speech well
  dictationFree,      // dictation's words, no command fitting the speech
  dictatedNote,       // dictation's words that read as a note ("thought …", "jot down …")
};

// The probability that a result resting on `evidence` is right.
double confidenceOf(Evidence evidence);

}  // namespace orvak::platform
