#include "app/capture/laid_out_pages.h"

namespace orvak::LaidOutPages {

Layout of(const WalkResult& walk) { return {walk.nodes.size(), walk.rawChars()}; }

bool cutWhereUnanswered(const WalkResult& walk, double budgetMs) {
  return walk.truncatedReason == "timeBudget" && walk.ms < budgetMs;
}

}  // namespace orvak::LaidOutPages
