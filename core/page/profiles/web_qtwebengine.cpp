// Browsers and KDE programs that show pages through Qt WebEngine (Falkon, Konqueror,
// qutebrowser). Chromium inside hands the page's tree over once the page has loaded, so the
// capture waits for its text. Qt's bridge marks every element of the page below or above the
// window neither VISIBLE nor SHOWING, though the whole page is in the tree: inside the page the
// states are not asked, and what has no place on screen is left out as on any page. A program of
// no kind known by name is known by the engine it mapped.
#include <algorithm>

#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

bool loadsQtWebEngine(const ProgramFacts& f) {
  return std::ranges::any_of(f.webEngines, [](const std::string& name) {
    const auto starts = [&](std::string_view library) { return name.starts_with(library); };
    return std::ranges::any_of(WebEngines::qtWebEngine, starts);
  });
}

}  // namespace

constinit const Rule Rules::kEngineQtWebEngine = {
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
    loadsQtWebEngine, Evidence::engine};

}  // namespace orvak::profiles
