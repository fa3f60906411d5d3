// PDF viewers (Evince and the other Poppler viewers, Okular): their text is a PDF's, hard-wrapped
// lines to join; no figure captions are looked for; back matter may be cut, its comments kept.
// Okular shows no page text to the accessibility service: only its sidebars and tool bars.
#include "core/page/profiles/program_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {

constexpr std::string_view kOkular[] = {"org.kde.okular", "okular"};

constexpr ReadingProfile pdfViewer(std::string_view name) {
  ReadingProfile p;
  p.name = name;
  p.family = ProgramFamily::pdfViewer;
  // Evince's tree holds every page, shown or not; Okular's holds no page text.
  p.mayShowOnlyTheView = false;
  p.pdfText = true;
  p.pageReader = true;
  p.recurringTextIsFurniture = true;
  // Evince's pages answer no selection to the accessibility service; the mouse's is the
  // desktop's primary selection.
  p.selectionUntold = true;
  return p;
}

}  // namespace

constinit const Rule Rules::kPdfOkular = {[] {
                                           ReadingProfile p = pdfViewer("pdf-okular");
                                           p.exposesDocumentText = false;
                                           return p;
                                         }(),
                                [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kOkular); }};

constinit const Rule Rules::kPdfPoppler = {[] {
                                             ReadingProfile p = pdfViewer("pdf-poppler");
                                             // Evince answers a point as though its view had not
                                             // scrolled, and places its characters right.
                                             p.tree.pointsFromPlaces = true;
                                             p.tree.asksForItsObjects = true;
                                             // Every page of a long document is in the tree:
                                             // read from the page the view names as its own, a
                                             // part at a time.
                                             p.readsPagesFromView = true;
                                             return p;
                                           }(),
                                 [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, AppIds::pdfViewers); }};

}  // namespace orvak::profiles
