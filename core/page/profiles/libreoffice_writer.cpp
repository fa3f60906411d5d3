// LibreOffice Writer. Its bridge calls its toolkit GTK, yet it refuses a text range that runs past
// the end of a paragraph: each text's length is asked first. Each paragraph, heading, list item and
// table cell is a text object of its own, touching the next on screen: each is a paragraph. The
// caret is in whichever paragraph the writer left it. Writer shows the accessibility service only
// the paragraphs on screen: a read moves the view on (by the caret: Writer scrolls to no element)
// and fetches what follows.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
constexpr std::string_view kWriter[] = {"libreoffice-writer", "org.libreoffice.LibreOffice.writer"};
}  // namespace

extern constinit const Rule kLibreOfficeWriter = {
    [] {
      ReadingProfile p;
      p.name = "libreoffice-writer";
      p.family = ProgramFamily::documentEditor;
      p.tree.refusesLongRanges = true;
      p.tree.caretInAnyText = true;
      p.textsAreParagraphs = true;
      p.showsPartOfDocument = true;
      return p;
    }(),
    [](const ProgramFacts& f) {
      return AppIds::isOneOf(f.desktopId, kWriter) || f.executable == "soffice.bin";
    }};

}  // namespace orvak::profiles
