/*
 * Chooses a reading profile by walking profiles::all() in its order and taking the first rule
 * whose takes() accepts the program's facts, else profiles::kDefault. ofKnownKind judges the
 * evidence of that same first rule, engineProfile searches engine rules alone, and profileFor
 * builds facts from a desktop id and URL only.
 */
#include "core/page/reading_profile.h"

#include "core/page/profiles/profiles.h"

namespace orvak {

std::string_view name(ProgramFamily family) {
  switch (family) {
    case ProgramFamily::other: return "other";
    case ProgramFamily::webPage: return "webPage";
    case ProgramFamily::mail: return "mail";
    case ProgramFamily::documentEditor: return "documentEditor";
    case ProgramFamily::pdfViewer: return "pdfViewer";
    case ProgramFamily::textView: return "textView";
    case ProgramFamily::terminal: return "terminal";
  }
  // Reached only by a value no case names, such as a number cast into the enum.
  return "other";
}

namespace {

// The first rule that takes the program; none: the default's.
const profiles::Rule* ruleFor(const ProgramFacts& facts) {
  for (const profiles::Rule* rule : profiles::all()) {
    if (rule->takes(facts)) return rule;
  }
  return nullptr;
}

}  // namespace

const ReadingProfile& chooseProfile(const ProgramFacts& facts) {
  const profiles::Rule* rule = ruleFor(facts);
  return rule ? rule->profile : profiles::kDefault;
}

bool ofKnownKind(const ProgramFacts& facts) {
  const profiles::Rule* rule = ruleFor(facts);
  // Only the first taking rule counts: a toolkit rule earlier in the list hides any later rule
  // that would know the program.
  return rule && rule->by != profiles::Evidence::toolkit;
}

const ReadingProfile* engineProfile(const ProgramFacts& facts) {
  for (const profiles::Rule* rule : profiles::all()) {
    // Rules of other evidence are skipped, so an engine rule is found even where an earlier rule
    // would win in chooseProfile.
    if (rule->by == profiles::Evidence::engine && rule->takes(facts)) return &rule->profile;
  }
  return nullptr;
}

const ReadingProfile& profileFor(const std::optional<std::string>& desktopId, const std::optional<std::string>& url) {
  ProgramFacts facts;
  facts.desktopId = desktopId;
  facts.url = url;
  return chooseProfile(facts);
}

}  // namespace orvak
