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
  return "other";
}

const ReadingProfile& chooseProfile(const ProgramFacts& facts) {
  for (const profiles::Rule* rule : profiles::all()) {
    if (rule->takes(facts)) return rule->profile;
  }
  return profiles::kDefault;
}

bool ofKnownKind(const ProgramFacts& facts) {
  for (const profiles::Rule* rule : profiles::all()) {
    if (rule->takes(facts)) return rule->by != profiles::Evidence::toolkit;
  }
  return false;
}

const ReadingProfile* engineProfile(const ProgramFacts& facts) {
  for (const profiles::Rule* rule : profiles::all()) {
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
