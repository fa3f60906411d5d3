/*
 * Implements the fact tests the profile rules share and builds the ordered rule list. Each test
 * reads one field of `ProgramFacts` and answers false when that field is absent or empty.
 */
#include "core/page/profiles/profiles.h"

#include <algorithm>
#include <charconv>

#include "core/text/text.h"

namespace orvak::profiles {

bool toolkitIs(const ProgramFacts& facts, std::string_view name, std::optional<int> major) {
  // Both sides are lowercased, so a bridge reporting "gtk" still matches "GTK".
  if (!facts.toolkit || text::lowercase(*facts.toolkit) != text::lowercase(name)) return false;
  if (!major) return true;
  if (!facts.toolkitVersion) return false;
  int found = 0;
  const std::string& v = *facts.toolkitVersion;
  // from_chars reads only the leading digits: "3.24.38" gives 3, so every GTK 3 release matches
  // major 3. A version starting with no digit fails.
  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), found);
  return error == std::errc{} && found == *major;
}

bool showsPdf(const ProgramFacts& facts) {
  if (!facts.url) return false;
  std::string_view path = *facts.url;
  // The query and fragment are cut first: "doc.pdf?page=2" becomes "doc.pdf". A path of exactly
  // ".pdf" is too short to count.
  path = path.substr(0, path.find_first_of("?#"));
  return path.size() > 4 && text::lowercase(path.substr(path.size() - 4)) == ".pdf";
}

// Linux workspaces list the executable's folder: Electron keeps its application in
// "resources/app.asar", Chromium-family browsers keep "chrome_*.pak" files beside the executable.
bool isElectron(const ProgramFacts& facts) {
  return std::any_of(facts.frameworks.begin(), facts.frameworks.end(), [](const std::string& f) {
    return f.starts_with("Electron Framework") || f == "resources/app.asar";
  });
}

bool isChromiumFamily(const ProgramFacts& facts) {
  return std::any_of(facts.frameworks.begin(), facts.frameworks.end(), [](const std::string& f) {
    return f.find("Chrom") != std::string::npos || f.find("Edge Framework") != std::string::npos ||
           f.find("Brave") != std::string::npos || (f.starts_with("chrome_") && f.ends_with(".pak"));
  });
}

std::span<const Rule* const> all() {
#define ORVAK_LIST_PROFILE_RULE(name) &Rules::name,
  // The array is static, so the span returned below stays valid for the program's whole run.
  static constexpr const Rule* rules[] = {ORVAK_PROFILE_RULES(ORVAK_LIST_PROFILE_RULE)};
#undef ORVAK_LIST_PROFILE_RULE
  return rules;
}

}  // namespace orvak::profiles
