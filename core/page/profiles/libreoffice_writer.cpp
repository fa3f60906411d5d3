// LibreOffice Writer. Its bridge calls its toolkit GTK, yet it refuses a text range that runs past
// the end of a paragraph: each text's length is asked first. Each paragraph, heading, list item and
// table cell is a text object of its own, touching the next on screen: each is a paragraph. The
// caret is in whichever paragraph the writer left it. A table is the document's own, read whole.
// Writer shows the accessibility service only the paragraphs on screen: a read moves the view on
// and fetches what follows. It scrolls to no element, but names the paragraph after each one (its
// flow), shown or not, and follows a caret put there. A footnote comes at its page's foot, after
// the page's last paragraph: it is read after the paragraph that calls it. A paragraph a page's or
// a column's end cuts is two texts, the first ending with its last line's blank: one paragraph.
#include "core/page/app_ids.h"
#include "core/page/profiles/profiles.h"

namespace orvak::profiles {

namespace {
constexpr std::string_view kWriter[] = {"libreoffice-writer", "org.libreoffice.LibreOffice.writer"};
}  // namespace

constinit const Rule Rules::kLibreOfficeWriter = {
    [] {
      ReadingProfile p;
      p.name = "libreoffice-writer";
      p.family = ProgramFamily::documentEditor;
      p.tree.refusesLongRanges = true;
      // A paragraph Writer first handed out off screen (the flow onwards names it) keeps its
      // missing SHOWING once scrolled in: inside the document only a missing VISIBLE hides.
      p.tree.textDocuments = true;
      p.tree.caretInAnyText = true;
      p.tree.hidesOnlyInBars = true;
      p.tree.wholeTables = true;
      p.textsAreParagraphs = true;
      p.cutTextsEndAtWraps = true;
      p.showsPartOfDocument = true;
      p.textsNameTheirFlow = true;
      p.footnotesFollowTheirCall = true;
      return p;
    }(),
    [](const ProgramFacts& f) {
      return AppIds::isOneOf(f.desktopId, kWriter) || f.executable == "soffice.bin";
    }};

}  // namespace orvak::profiles
