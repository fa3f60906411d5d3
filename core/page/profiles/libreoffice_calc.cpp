// LibreOffice Calc. Its sheet's table tells a child for every cell of the sheet and makes each
// one only when asked: the walk never asks for them all (platform/linux/atspi_sheet_cells.cpp)
// but reads the used cells row by row from the first row on screen. Each cell is a text object of
// its own, touching the next on screen: each is a paragraph. As in Writer, a text range past the
// end of a cell's text is refused, and the table is the document's own, read whole.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
constexpr std::string_view kCalc[] = {"libreoffice-calc", "org.libreoffice.LibreOffice.calc"};
}  // namespace

constinit const Rule Rules::kLibreOfficeCalc = {
    [] {
      ReadingProfile p;
      p.name = "libreoffice-calc";
      p.family = ProgramFamily::documentEditor;
      // The sheet is read from the rows on screen as the walk reads its cells, not by scrolling.
      p.mayShowOnlyTheView = false;
      p.tree.refusesLongRanges = true;
      p.tree.wholeTables = true;
      p.textsAreParagraphs = true;
      p.currentCellInFormulaBar = true;
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kCalc); }};

}  // namespace orvak::profiles
