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

// Whether `dictation` ends with `word`, a word to define said after a lead that dictation heard as
// a few other words ("define fresnel" as "the find fresnel", "that on fresnel"): a word of five
// letters or more, short ones being heard everywhere, after at most three words.
bool dictationEndsWithWordToDefine(std::string_view dictation, std::string_view word);

}  // namespace orvak::platform
