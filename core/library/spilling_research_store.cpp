/*
 * Saves each research item to the notes database and, when the database throws NotesStoreError, to
 * the research file instead, remembering such items in memory so recent() can list them beside the
 * database's newest.
 */
#include "core/library/spilling_research_store.h"

#include <algorithm>
#include <stdexcept>

#include "core/base/log.h"

namespace orvak {

SpillingResearchStore::SpillingResearchStore(std::shared_ptr<NotesStore> database, std::filesystem::path researchFile)
    : database_(std::move(database)), file_(std::move(researchFile)) {}

void SpillingResearchStore::save(const ResearchItem& item) {
  std::string refused;
  try {
    database_->save(item);
    return;
  } catch (const NotesStoreError& e) {
    refused = e.what();
  }
  // Only NotesStoreError reaches this fallback; any other exception from the database propagates
  // unchanged.
  try {
    file_.save(item);
  } catch (const std::exception& e) {
    throw std::runtime_error(refused + "; research file: " + e.what());
  }
  Log::write(refused + "; the item is kept in " + file_.url().filename().string() +
             (database_->newerSchema() ? " for an Orvak that knows this library"
                                       : " and taken into the library when it next opens"));
  std::lock_guard guard(lock_);
  spilled_.push_back(item);
}

std::vector<ResearchItem> SpillingResearchStore::recent(std::size_t limit) {
  auto items = database_->recent(limit);
  {
    std::lock_guard guard(lock_);
    items.insert(items.end(), spilled_.begin(), spilled_.end());
  }
  // Stable sort keeps the database's order among equal times, with spilled items after them; the
  // list is then cut to limit.
  std::stable_sort(items.begin(), items.end(), [](const ResearchItem& a, const ResearchItem& b) { return a.ts > b.ts; });
  if (items.size() > limit) items.resize(limit);
  return items;
}

}  // namespace orvak
