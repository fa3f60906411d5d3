// Browsers and KDE programs that show pages through Qt WebEngine (Falkon, Konqueror,
// qutebrowser). Chromium inside hands the page's tree over once the page has loaded, so the
// capture waits for its text. Qt's bridge marks every element of the page below or above the
// window neither VISIBLE nor SHOWING, though the whole page is in the tree: inside the page the
// states are not asked, and what has no place on screen is left out as on any page. A program is
// known by the engine it has loaded, whatever its name.
#include <algorithm>

#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/program_names.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

bool loadsQtWebEngine(const ProgramFacts& f) {
  return std::ranges::any_of(f.frameworks, [](const std::string& name) {
    const auto starts = [&](std::string_view library) { return name.starts_with(library); };
    return std::ranges::any_of(ProgramNames::qtWebEngineLibraries, starts);
  });
}

}  // namespace

constinit const Rule Rules::kWebQtWebEngine = {
    [] {
      ReadingProfile p;
      p.name = "web-qtwebengine";
      p.family = ProgramFamily::webPage;
      // The page's tree holds the whole page, shown or not.
      p.mayShowOnlyTheView = false;
      p.tree.pageStatesUntold = true;
      p.waitsForPageText = true;
      p.pageReader = true;
      p.recurringTextIsFurniture = true;
      return p;
    }(),
    // A mail client that shows its messages through it (KMail) reads as a mail client.
    [](const ProgramFacts& f) { return loadsQtWebEngine(f) && !AppIds::isOneOf(f.desktopId, AppIds::mailClients); }};

}  // namespace orvak::profiles
