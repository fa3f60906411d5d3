// Debian's dictd databases, read directly.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dictionary.h"

namespace orvak::platform {

// NAME.index (sorted headwords with base-64 offsets, searched by halves) and NAME.dict.dz
// (dictzip, inflated chunk by chunk; plain gzip and uncompressed NAME.dict are read too). `names`
// are asked in order; "wn" (WordNet) and "gcide" (the Collaborative International Dictionary)
// have their formats turned into the plain form. `log` defaults to the text log.
std::shared_ptr<Dictionary> makeDictdDictionary(std::filesystem::path folder = "/usr/share/dictd",
                                                std::vector<std::string> names = {"wn", "gcide"},
                                                std::function<void(const std::string&)> log = {});

// The headwords of those of `names` that are installed in `folder` (as they are spelled in the
// indexes, some of several words), for a listener that needs to know what can be looked up.
// Nothing when none is installed or an index cannot be read.
std::vector<std::string> dictdHeadwords(const std::filesystem::path& folder = "/usr/share/dictd",
                                        const std::vector<std::string>& names = {"wn", "gcide"});

// The plain form of one WordNet entry (as dict-wn stores it) or GCIDE entry; nothing when it
// holds no sense. Exposed for tests.
std::optional<std::string> plainFromWordNet(std::string_view entry);
std::optional<std::string> plainFromGcide(std::string_view entry);

}  // namespace orvak::platform
