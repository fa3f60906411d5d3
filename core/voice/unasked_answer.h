// Whether an utterance heard while the program reads, no question pending, is only an answer.
// The command grammar holds "yes" and "no" for the replies to "Keep reading?"; they are its
// shortest phrases, so a command garbled where it overlapped the read, or a cough, falls on them
// more than on anything else ("repeat that" heard as "yes", "slower" as "no"). Said with nothing
// asked, they mean nothing to the read: "yes" would resume what is playing anyway, "no" would
// pause it.
//
// Pure function: safe from any thread.
#pragma once

#include <string_view>

namespace orvak::voice {

// True when `transcript` is "yes" or "no" alone (any case, surrounding spaces and a closing
// full stop, comma or exclamation mark ignored).
bool isBareAnswer(std::string_view transcript);

}  // namespace orvak::voice
