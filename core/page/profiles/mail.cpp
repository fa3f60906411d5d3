// Mail clients: the message's region comes first in the window, figure captions are not looked
// for, and quoted earlier mail at the end is cut. Thunderbird's panes are known by their element
// ids: a message still loading is waited for, and its status bar, which says so, is never read.
#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

constexpr std::string_view kThunderbird[] = {"org.mozilla.Thunderbird", "thunderbird"};

constexpr ReadingProfile mailClient(std::string_view name) {
  ReadingProfile p;
  p.name = name;
  p.family = ProgramFamily::mail;
  // The message's tree holds the whole message, shown or not.
  p.mayShowOnlyTheView = false;
  p.mailApp = true;
  p.quotedReplyCut = true;
  p.recurringTextIsFurniture = true;
  p.linesMayBeFilled = true;
  // Its message pane may be a page of the engine it embeds (Evolution's WebKitGTK, KMail's Qt
  // WebEngine), read as a mail.
  p.enginePagesReadByTheEngine = false;
  return p;
}

}  // namespace

// The header's subject in a box of its own, the body in a document below, which it fills in after
// the window shows.
constinit const Rule Rules::kMailThunderbird = {
    [] {
      ReadingProfile p = mailClient("mail-thunderbird");
      p.mailPane = {.subjectBox = "expandedsubjectBox", .messagePane = "messagepane", .statusBar = "status-bar"};
      p.loadingPane = LoadingPane{.id = p.mailPane->messagePane};
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kThunderbird); }};

constinit const Rule Rules::kMail = {mailClient("mail"),
                                     [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::mailClients); }};

}  // namespace orvak::profiles
