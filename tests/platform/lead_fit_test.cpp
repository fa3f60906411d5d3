/*
 * Pins down leadFitsAlone, which says whether a lead's grammar fit, taken with how many phones the
 * lead has, is enough on its own to accept the lead.
 */
#include "platform/linux/lead_fit.h"

#include <gtest/gtest.h>

namespace orvak::platform {
namespace {

// Leads as the spoken-command corpus gave them: the grammar's fit over the lead and its phones.
TEST(LeadFit, APoorFitIsTakenAloneOnlyForALongLead) {
  struct Case {
    const char* what;
    double fit;
    std::size_t phones;
    bool taken;
  };
  // The cases fence the bar in: a short lead is taken at -30 and refused at -35 with 11 phones,
  // while leads of 12 or 17 phones are taken at -40 and refused at -41.
  const Case cases[] = {
      {"\"define\" said plainly", -16.0, 5, true},
      {"a short lead at exactly the sure fit", -30, 7, true},
      {"\"define\" said fast, fitting as badly as \"next section\" did", -43.5, 5, false},
      {"\"save a note\" said fast", -41.8, 7, false},
      {"\"write a document about\" said fast", -39.1, 17, true},
      {"\"go back to the part about\" in echo", -40, 17, true},
      {"a long lead fitting too poorly for any command", -41, 17, false},
      {"a question that fell on \"write a document about\"", -45.9, 17, false},
      {"a lead one phone short of long", -35, 11, false},
      {"a lead just long enough", -35, 12, true},
  };
  for (const auto& c : cases) EXPECT_EQ(leadFitsAlone(c.fit, c.phones), c.taken) << c.what;
}

}  // namespace
}  // namespace orvak::platform
