// Keyphrase spotting over an utterance already heard: how strongly each command phrase stands out
// of the speech against a free loop of phones. The command grammar must put every utterance on
// one of its phrases and so picks the nearest short command for another short command; a spotter
// judges each phrase on its own, against whatever else the sounds could be.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/spotter_vote.h"

typedef struct ps_decoder_s ps_decoder_t;  // pocketsphinx's, as its header names it

namespace orvak::platform {

// A second search on a decoder (the command grammar's, between utterances): pocketsphinx's
// keyphrase search for `phrases`, whose words the decoder's dictionary must know (pocketsphinx
// leaves out a phrase it cannot say).
// The decoder's own search stays the active one between calls.
class KeywordSpotter {
 public:
  KeywordSpotter(ps_decoder_t* ps, const std::vector<std::string>& phrases);

  // Each phrase spotted in `pcm` (an utterance at 16 kHz) where it stood out most. Phrases not
  // spotted at all are absent.
  std::map<std::string, PhraseSpot> spot(std::span<const std::int16_t> pcm) const;

  bool ready() const { return ready_; }

 private:
  ps_decoder_t* ps_;
  bool ready_ = false;
};

}  // namespace orvak::platform
