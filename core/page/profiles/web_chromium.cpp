// Chromium-family browsers and Electron programs. Chromium hands a page's tree over once the page
// has loaded, so the capture waits for its text; it answers the element at a point first from its
// own copy of the page's boxes, so a point is asked until two answers agree; online document
// editors in its pages show their text only in their braille mode.
#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

constexpr ReadingProfile chromiumPage(std::string_view name, bool pageReader) {
  ReadingProfile p;
  p.name = name;
  p.family = ProgramFamily::webPage;
  // The page's tree holds the whole page, shown or not.
  p.mayShowOnlyTheView = false;
  p.waitsForPageText = true;
  p.settlesPointAnswers = true;
  p.preparesOnlineDocuments = true;
  p.pageReader = pageReader;
  p.recurringTextIsFurniture = true;
  return p;
}

bool isChromiumBrowser(const ProgramFacts& f) {
  return !isElectron(f) && (isChromiumFamily(f) || AppIds::isOneOf(f.desktopId, AppIds::chromiumBrowsers));
}

}  // namespace

// An Electron program is a page in a window of its own, not a browser: no back matter is cut. It
// exposes nothing until its accessibility is switched on.
constinit const Rule Rules::kWebElectron = {
    [] {
      ReadingProfile p = chromiumPage("web-electron", false);
      p.asksForAccessibility = true;
      return p;
    }(),
    isElectron};

constinit const Rule Rules::kWebChromium = {chromiumPage("web-chromium", true), isChromiumBrowser};

// Chromium's PDF viewer: a page of the browser whose text is a PDF's.
constinit const Rule Rules::kPdfChromium = {
    [] {
      ReadingProfile p = chromiumPage("pdf-chromium", true);
      p.family = ProgramFamily::pdfViewer;
      // The viewer gives the PDF's printed lines, hyphens, ligatures and page numbers.
      p.pdfText = true;
      // It gives the accessibility service the document's pages one after another once the first
      // shows (fifteen short pages take it a second or two): a read begun meanwhile walks again
      // for the pages added as it nears the end of what it has.
      p.showsPartOfDocument = true;
      // Its window shows the file's name and the pages' numbers a few seconds before the
      // document's own area, inside the viewer's plugin, comes and holds the text.
      p.loadingPane = LoadingPane{.id = "plugin", .comesLate = true};
      // Its selection is the plugin's, which the page's text does not tell; the mouse's is the
      // desktop's primary selection, which the browser keeps after a click takes it away.
      p.selectionUntold = true;
      return p;
    }(),
    [](const ProgramFacts& f) { return isChromiumBrowser(f) && showsPdf(f); }};

}  // namespace orvak::profiles
