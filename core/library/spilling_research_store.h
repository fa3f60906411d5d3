// The library's notes database with the research file behind it: an item the database cannot take
// when it is saved (another program holds it past the wait, the file is read-only, the disk
// refused) goes to the research file, which the database takes in at its next opening. The save
// fails only when both refuse it.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "core/library/jsonl_research_store.h"
#include "core/library/notes_store.h"

namespace orvak {

class SpillingResearchStore final : public ResearchStore {
 public:
  // `database` is open; `researchFile` is the file it imports from when it opens.
  SpillingResearchStore(std::shared_ptr<NotesStore> database, std::filesystem::path researchFile);

  // Into the database, else into the research file (logged); throws std::runtime_error naming
  // both failures when neither takes it.
  void save(const ResearchItem& item) override;
  // The database's newest items with those this store put in the research file, newest first.
  std::vector<ResearchItem> recent(std::size_t limit) override;

 private:
  std::shared_ptr<NotesStore> database_;
  JSONLResearchStore file_;
  std::mutex lock_;
  std::vector<ResearchItem> spilled_;  // saved to the file since this store was made
};

}  // namespace orvak
