// LibreOffice Impress. Of the document it shows the accessibility service the slide being edited
// only: its title and text boxes, each paragraph a text object of its own touching the next (each
// is a paragraph), in a presentation's document beside the panes of slides and layouts (the
// cleaner reads that document alone). A read that nears the end of a slide turns to the next one with Page Down, as the
// user would, and reads it whole, to the last slide. As in Writer, a text range past the end of a
// paragraph is refused.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
constexpr std::string_view kImpress[] = {"libreoffice-impress", "org.libreoffice.LibreOffice.impress"};
}  // namespace

constinit const Rule Rules::kLibreOfficeImpress = {
    [] {
      ReadingProfile p;
      p.name = "libreoffice-impress";
      p.family = ProgramFamily::documentEditor;
      p.tree.refusesLongRanges = true;
      p.textsAreParagraphs = true;
      p.showsPartOfDocument = true;
      p.showsOnePageAtATime = true;
      return p;
    }(),
    [](const ProgramFacts& f) { return AppIds::isOneOf(f.desktopId, kImpress); }};

}  // namespace orvak::profiles
