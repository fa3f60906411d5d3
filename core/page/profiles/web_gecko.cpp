// Gecko browsers (Firefox). Like Chromium, a page's text comes after the page and the element at a
// point is asked until it settles; besides, Gecko places its text on screen about half a second
// after it is first asked, so the capture walks again while much of it has no place.
#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

constexpr ReadingProfile geckoPage(std::string_view name, ProgramFamily family) {
  ReadingProfile p;
  p.name = name;
  p.family = family;
  // The page's tree holds the whole page, shown or not.
  p.mayShowOnlyTheView = false;
  p.waitsForPageText = true;
  p.placesTextLate = true;
  p.settlesPointAnswers = true;
  p.answersPointsTogether = true;
  p.preparesOnlineDocuments = true;
  p.pageReader = true;
  p.recurringTextIsFurniture = true;
  // A window just opened shows its tab's panel a second or more before the page's own area comes
  // into the tree (its content process starts telling only once asked): read meanwhile, the window
  // would seem to show no text at all.
  p.loadingPane = LoadingPane{.id = "tabbrowser-tabpanels", .untilItsArea = true};
  return p;
}

bool isGeckoBrowser(const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::geckoBrowsers); }

}  // namespace

constinit const Rule Rules::kWebGecko = {geckoPage("web-gecko", ProgramFamily::webPage), isGeckoBrowser};

// Firefox's PDF viewer (pdf.js): a page of the browser whose text is the PDF's printed lines,
// each line (or part of one) an element of its own, hyphens, ligatures and page numbers included.
// It draws the pages near its view only (three or four of a long document at first), and the
// others as they scroll near: a read goes on past the pages drawn by scrolling the next one in.
constinit const Rule Rules::kPdfJs = {[] {
                                        ReadingProfile p = geckoPage("pdf-js", ProgramFamily::pdfViewer);
                                        p.pdfText = true;
                                        p.showsPartOfDocument = true;
                                        p.drawsPagesNearView = true;
                                        // Its text layer hides no text from the eye: what does
                                        // not show lies outside the box its pages scroll in.
                                        p.tree.boxesClip = true;
                                        // Its text elements were found naming no selection; the
                                        // mouse's is the desktop's primary selection.
                                        p.selectionUntold = true;
                                        return p;
                                      }(),
                                      [](const ProgramFacts& f) { return isGeckoBrowser(f) && showsPdf(f); }};

}  // namespace orvak::profiles
