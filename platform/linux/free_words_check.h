// Whether the words a second pass found after a command's lead are borne out by what live
// dictation heard of the same speech.
#pragma once

#include <string_view>

namespace orvak::platform {

// The share of `freeWords` (space-separated, lower case) that `dictation` also holds, each word of
// dictation matching at most once; 1 when there are no free words.
double sharedWordShare(std::string_view freeWords, std::string_view dictation);

// A word to look up or a note to keep is acted on as heard, so its words must be heard twice: the
// second pass and the live dictation agree on nearly all of them (one word in five may differ).
bool dictationBearsOut(std::string_view freeWords, std::string_view dictation);

}  // namespace orvak::platform
