// WebKit browsers (Epiphany) and the GTK programs that show pages through WebKitGTK (Yelp,
// Devhelp), known by name or by the engine they mapped. WebKit shows a page's text some time after
// the page and in pieces: the capture waits until a fair amount of it shows. The containers
// holding the page (the web view, the page's scroll pane) are marked neither VISIBLE nor SHOWING
// while the page inside shows: they are entered whatever their states; they are placed as though
// the page had not scrolled, and the document is told not to show once scrolled a screen down. A
// program of no kind known by name is known by the engine it mapped, not by its toolkit, which its
// bridge calls GTK.
#include <algorithm>

#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

bool loadsWebKitGtk(const ProgramFacts& f) {
  return std::ranges::any_of(f.webEngines, [](const std::string& name) {
    const auto starts = [&](std::string_view library) { return name.starts_with(library); };
    return std::ranges::any_of(WebEngines::webKitGtk, starts);
  });
}

constexpr ReadingProfile webKitPage() {
  ReadingProfile p;
  p.name = "web-webkit";
  p.family = ProgramFamily::webPage;
  // The page's tree holds the whole page, shown or not.
  p.mayShowOnlyTheView = false;
  p.tree.unmarkedHolders = true;
  p.tree.holdersPlacedUnscrolled = true;
  p.tree.scrollsTextByItsElement = true;
  // Its web process ended under a walk's questions on one site's pages.
  p.tree.questionsAtOnce = 64;
  p.waitsForPageText = true;
  p.enoughPageText = 200;
  p.pageReader = true;
  p.recurringTextIsFurniture = true;
  return p;
}

}  // namespace

constinit const Rule Rules::kWebWebKit = {
    webKitPage(), [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::webkitBrowsers); }};

constinit const Rule Rules::kEngineWebKit = {webKitPage(), loadsWebKitGtk, Evidence::engine};

}  // namespace orvak::profiles
