// Looking a word up in a dictionary on this computer, for the "define …" voice command.
//
// The entry comes back in one plain form, whatever the dictionary wrote it in:
//   "headword | pronunciation | part of speech 1 first sense: an example 2 second sense …"
// with the part of speech spelled out ("noun", "verb", "adjective", "adverb" …), the senses
// numbered, and a sense's first example after a colon. Either of the first two fields may be
// empty. Definition::spoken reads this form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvak::platform {

class Dictionary {
 public:
  virtual ~Dictionary() = default;
  // The entry for `word` (matched without regard to case), or nothing. Never throws: a database
  // that cannot be read is skipped with one log line and the next one is asked.
  virtual std::optional<std::string> entry(std::string_view word) = 0;
};

}  // namespace orvak::platform
