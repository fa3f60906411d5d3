// Mail clients: the message's region comes before anything else in the window, figure captions
// are not looked for, and quoted earlier mail at the end is cut. A message still loading is waited
// for; the status bar, which says so, is never read.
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
      // Thunderbird's: the header's subject in a box of its own, the body in a document below,
      // which it fills in after the window shows.
      p.mailPane = {.subjectBox = "expandedsubjectBox", .messagePane = "messagepane", .statusBar = "status-bar"};
      p.loadingPane = LoadingPane{.id = p.mailPane->messagePane};
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::mailClients); }};

}  // namespace orvak::profiles
