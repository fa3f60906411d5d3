// The reading profile chosen from whatever a program says of itself: the input is lines of
// "field=value" (desktop, toolkit, version, exe, framework, url; any other line is ignored), so the
// seeds in fuzz/seeds/profile are real programs' facts and the mutations hostile ones (names in
// another case, versions that overflow, addresses without a path). The choice must return one of
// the profiles the registry holds (or the default) and be the same for the same facts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/page/profiles/profiles.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"

namespace {

using namespace orvak;

ProgramFacts factsFrom(std::string_view input) {
  ProgramFacts facts;
  while (!input.empty()) {
    const auto end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view field = line.substr(0, eq);
    std::string value(line.substr(eq + 1));
    if (field == "desktop") facts.desktopId = std::move(value);
    if (field == "toolkit") facts.toolkit = std::move(value);
    if (field == "version") facts.toolkitVersion = std::move(value);
    if (field == "exe") facts.executable = std::move(value);
    if (field == "framework") facts.frameworks.push_back(std::move(value));
    if (field == "engine") facts.webEngines.push_back(std::move(value));
    if (field == "url") facts.url = std::move(value);
  }
  return facts;
}

bool registered(const ReadingProfile& chosen) {
  if (&chosen == &profiles::kDefault) return true;
  for (const profiles::Rule* rule : profiles::all()) {
    if (&rule->profile == &chosen) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Program facts come from the accessibility bus and the system repaired to valid UTF-8.
  const std::string input = text::repairUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const ProgramFacts facts = factsFrom(input);
  const ReadingProfile& chosen = chooseProfile(facts);
  if (!registered(chosen) || &chooseProfile(facts) != &chosen) __builtin_trap();
  if (chosen.name.empty() || name(chosen.family).empty()) __builtin_trap();
  const ReadingProfile& byId = profileFor(facts.desktopId, facts.url);
  if (!registered(byId)) __builtin_trap();
  return 0;
}
