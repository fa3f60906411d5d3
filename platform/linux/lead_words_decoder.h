// The word after "define", heard against the words the dictionary can define. General dictation
// hears a word said alone after a lead as whatever its language model likes at that place
// ("define ephemeral" as "define earl"); the word to look up, though, is one of the dictionary's
// headwords, so the utterance is decoded again by a language model that allows only the lead
// followed by exactly one of them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;  // pocketsphinx's, as its header names it

namespace orvak::platform {

// A word the dictionary holds, its phones, and how common the language model takes it to be
// (any scale on which more common is larger).
struct SpelledWord {
  std::string word;
  std::string phones;
  double commonness = 0;
};

// The words worth listening for: one word each (lower-case letters only: a headword of several
// words, or with other signs, is not one the recogniser can spell back), and of words that sound
// alike ("harbor", "harbour") only the most common, since only a spelling can tell them apart. In
// the order given, each word once.
std::vector<std::string> wordsToListenFor(const std::vector<SpelledWord>& words);

// A second search on a dictation decoder (the one that decodes a lead's free text again): `lead`
// and one of the headwords its pronunciation dictionary knows. The decoder's own search stays the
// active one between calls.
class LeadWordDecoder {
 public:
  // `headwords` as the dictionary spells them; those the pronunciation dictionary lacks are left
  // out, and of words that sound alike the one its language model meets most. `favoured` (the
  // page's words) are listened for first: together nine times as likely as all the others, and of
  // words that sound alike theirs is the spelling kept; beside them only the most common of the
  // others are. Without any word, `wordAfter` finds nothing.
  LeadWordDecoder(ps_decoder_t* ps, std::string lead, const std::vector<std::string>& headwords,
                  const std::vector<std::string>& favoured = {});
  // Takes its search off the decoder, which must still be alive.
  ~LeadWordDecoder();
  LeadWordDecoder(const LeadWordDecoder&) = delete;
  LeadWordDecoder& operator=(const LeadWordDecoder&) = delete;

  // The word after the lead in `pcm` (the whole utterance at 16 kHz, the lead included: the
  // cepstral mean is the utterance's); nothing when no word was heard after it.
  std::optional<std::string> wordAfter(std::span<const std::int16_t> pcm) const;

  bool ready() const { return ready_; }

 private:
  ps_decoder_t* ps_;
  std::string lead_;
  bool ready_ = false;
};

}  // namespace orvak::platform
