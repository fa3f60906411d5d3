// The wordings a recogniser is asked to prefer so that commands are heard as themselves.
#pragma once

#include <string_view>

namespace orvak {

// The plainest wording of each spoken command without free text. Each one parses to its command.
inline constexpr std::string_view kCommandPhrases[] = {
    "pause",          "stop",           "resume",          "keep going",         "keep reading",
    "faster",         "slower",         "speed up",        "slow down",          "skip ahead",
    "skip",           "go back",        "back",            "repeat that",        "say that again",
    "next section",   "previous section", "next paragraph", "previous paragraph", "start over",
    "read from here", "highlight that", "highlight this paragraph", "remember that", "summarize this",
    "summarize this page", "summarize this section", "summarize this part", "yes", "no",
    "highlight that whole paragraph", "write a document about this",
};

// The opening words of the commands that carry free text: a note's words, the word to define,
// a document's topic, what to go back to. Each parses, with a few words after it, to a command
// that carries them (or, for the last, to a request in the user's own words).
inline constexpr std::string_view kCommandLeads[] = {
    "define", "save a note", "take a note", "write a document about", "go back to the part about",
};

}  // namespace orvak
