// Mail clients: the message's region comes before anything else in the window, figure captions
// are not looked for, and quoted earlier mail at the end is cut.
#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

constinit const Rule Rules::kMail = {
    [] {
      ReadingProfile p;
      p.name = "mail";
      p.family = ProgramFamily::mail;
      // The message's tree holds the whole message, shown or not.
      p.mayShowOnlyTheView = false;
      p.mailApp = true;
      p.quotedReplyCut = true;
      p.recurringTextIsFurniture = true;
      p.linesMayBeFilled = true;
      // Thunderbird's: the header's subject in a box of its own, the body in a document below.
      p.mailPane = {.subjectBox = "expandedsubjectBox", .messagePane = "messagepane"};
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::mailClients); }};

}  // namespace orvak::profiles
