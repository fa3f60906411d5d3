// orvak-dev split FILE [--max N]: the sentences of a text file, one per line, as a read would
// speak and number them.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/speech/sentence_splitter.h"
#include "core/base/read_file.h"
#include "core/text/text.h"
#include "tools/orvak-dev/commands.h"

namespace orvak::dev {

// Takes one file path and an optional "--max N" in any order. A second plain argument is an error,
// and N defaults to the splitter's own sentence limit.
int runSplit(const Args& args) {
  std::string path;
  int maxLen = SentenceSplitter::kMaxSentenceChars;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A "--max" with nothing after it is not read as the option: it becomes the path, or an error
    // if the path is already set.
    if (args[i] == "--max" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      std::size_t used = 0;
      // std::stoi throws invalid_argument or out_of_range, both logic_errors. Setting used to 0
      // routes both to the message below.
      try {
        maxLen = std::stoi(value, &used);
      } catch (const std::logic_error&) {
        used = 0;
      }
      // Rejects trailing text: for "12x", stoi reads 2 of 3 characters, so used != size and the
      // value is refused.
      if (used == 0 || used != value.size()) throw std::invalid_argument("--max wants a whole number, not \"" + value + "\"");
    } else if (path.empty()) {
      path = args[i];
    } else {
      throw std::invalid_argument("unexpected argument \"" + args[i] + "\"");
    }
  }
  if (path.empty()) throw std::invalid_argument("usage: orvak-dev split FILE [--max N]");
  const auto content = readWholeFile(path);
  if (!content) throw std::runtime_error("cannot open " + path);
  // The text's UTF-8 is repaired before it is split.
  for (const auto& s : SentenceSplitter::split(text::repairUtf8(*content), maxLen)) {
    std::printf("%s\n", s.c_str());
  }
  return 0;
}

}  // namespace orvak::dev
