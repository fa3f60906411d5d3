// Gnumeric. It draws its sheet's grid itself and tells the accessibility service none of the cells
// it shows; its formula bar shows the cell the cursor is on, the cell's name in its name box and
// what the cell holds in its edit line. That cell is what is read; an empty one leaves nothing
// of the sheet to read, and a read says so rather than reading the status bar's sum or the zoom.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
constexpr std::string_view kGnumericIds[] = {"gnumeric", "org.gnome.Gnumeric"};
}  // namespace

constinit const Rule Rules::kGnumeric = {
    [] {
      ReadingProfile p;
      p.name = "gnumeric";
      p.family = ProgramFamily::documentEditor;
      p.exposesDocumentText = false;
      p.currentCellInFormulaBar = true;
      p.mayShowOnlyTheView = false;
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kGnumericIds); }};

}  // namespace orvak::profiles
