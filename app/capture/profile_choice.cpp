#include "app/capture/profile_choice.h"

#include <utility>

#include "core/page/reading_profile.h"

namespace orvak {

ProfileChoice::ProfileChoice(ProgramFacts facts, bool cautious) : facts_(std::move(facts)), cautious_(cautious) {
  choose(false);
}

const ReadingProfile& ProfileChoice::profile() const { return *profile_; }

void ProfileChoice::choose(bool enginePage) {
  const ReadingProfile& own = chooseProfile(facts_);
  const ReadingProfile* engine = own.enginePagesReadByTheEngine ? engineProfile(facts_) : nullptr;
  ReadingProfile profile = enginePage && engine ? *engine : own;
  knownKind_ = orvak::ofKnownKind(facts_);
  // Until a walk shows which of them draws the document, and in a window whose document is the
  // program's own, the walk enters the holders of the engine's pages that the engine leaves
  // unmarked: else it would never reach a page the engine draws.
  if (engine && !enginePage) profile.tree.unmarkedHolders |= engine->tree.unmarkedHolders;
  profile.tree.cautious = profile.tree.cautious || cautious_;
  profile_ = std::move(profile);
}

bool ProfileChoice::refine(const std::optional<std::string>& url, bool enginePage) {
  if (refined_ || (!url && !enginePage)) return false;
  refined_ = true;
  facts_.url = url;
  const ReadingProfile before = *profile_;
  choose(enginePage);
  return !(*profile_ == before);
}

std::string ProfileChoice::describe() const {
  return std::string(profile_->name) + " (toolkit " + facts_.toolkit.value_or("?") + " " +
         facts_.toolkitVersion.value_or("?") + ", " + facts_.executable.value_or("?") + ")";
}

}  // namespace orvak
