// Mail clients: the message's region comes before anything else in the window, figure captions
// are not looked for, and quoted earlier mail at the end is cut.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
// A mail client whose messages quote replies but that gets no mail-message region.
constexpr std::string_view kReplyQuotingApps[] = {"com.microsoft.Outlook"};
}  // namespace

extern constinit const Rule kMail = {
    [] {
      ReadingProfile p;
      p.name = "mail";
      p.family = ProgramFamily::mail;
      p.mailApp = true;
      p.quotedReplyCut = true;
      p.recurringTextIsFurniture = true;
      p.linesMayBeFilled = true;
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::mailClients); }};

extern constinit const Rule kReplyQuoting = {
    [] {
      ReadingProfile p;
      p.name = "mail-quoting";
      p.family = ProgramFamily::mail;
      p.quotedReplyCut = true;
      p.recurringTextIsFurniture = true;
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kReplyQuotingApps); }};

}  // namespace orvak::profiles
