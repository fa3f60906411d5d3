// The reading profile of one capture. It is chosen once from what is known of the program before
// anything is walked, and refined once by the document the first walk that shows one finds: its
// address (a browser showing a PDF reads it as a PDF viewer does), and whether it is a page drawn by
// a web engine the program embeds (a document viewer's e-book chapter reads as the engine's page).
// Every step of the capture, and of the reads on that continue it, reads by the one profile it
// holds, never choosing again.
#pragma once

#include <optional>
#include <string>

#include "core/base/shared_value.h"
#include "core/page/program_facts.h"

namespace orvak {

class ProfileChoice {
 public:
  // `cautious`: the program ended under a walk before, and is asked only what every program
  // answers safely (TreeRules::cautious), whichever profile it reads with.
  ProfileChoice(ProgramFacts facts, bool cautious);

  const ReadingProfile& profile() const;
  // Shared with the capture that carries it.
  const SharedValue<ReadingProfile>& shared() const { return profile_; }
  // What the choice was made from, the document's address once it is known.
  const ProgramFacts& facts() const { return facts_; }

  // Refines the profile by the document a walk shows, the first time one shows: its address, and
  // whether the window's document is a page of a web engine the program embeds. A capture reads
  // one document, and a profile that changed with each walk would read one walk of it by one
  // program's rules and the next by another's. True when this call changed the profile.
  bool refine(const std::optional<std::string>& url, bool enginePage);
  bool refined() const { return refined_; }
  // Whether the program is of a kind the rules know (`ofKnownKind`), by its document's address too.
  bool ofKnownKind() const { return knownKind_; }

  // "NAME (toolkit T V, exe)", as a read's log line names its profile.
  std::string describe() const;

 private:
  void choose(bool enginePage);

  ProgramFacts facts_;
  bool cautious_ = false;
  bool refined_ = false;
  bool knownKind_ = false;
  SharedValue<ReadingProfile> profile_;
};

}  // namespace orvak
