// WebKit browsers (Epiphany). WebKit shows a page's text some time after the page and in pieces:
// the capture waits until a fair amount of it shows.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

extern constinit const Rule kWebWebKit = {
    [] {
      ReadingProfile p;
      p.name = "web-webkit";
      p.family = ProgramFamily::webPage;
      p.waitsForPageText = true;
      p.enoughPageText = 200;
      p.pageReader = true;
      p.recurringTextIsFurniture = true;
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::webkitBrowsers); }};

}  // namespace orvak::profiles
