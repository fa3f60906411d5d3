// One reading profile per program family: what the walk, the cleaner, the start point and the
// highlighter need to know of the program in front, chosen once per capture from what the
// accessibility service and the system say of it. Every program quirk is a trait here, decided in
// one place; each profile lives in its own file under core/page/profiles/, saying why it departs
// from the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/page/program_facts.h"
#include "core/page/tree_rules.h"

namespace orvak {

// Where a mail client shows the message open: the element ids of the box holding the header's
// subject, and of a container holding the message's body in a document of its own.
struct MailPane {
  std::string_view subjectBox;
  std::string_view messagePane;
  // The program's status bar ("Loading Message…"): its furniture, which a page's own markup
  // cannot tell apart from a page's live region.
  std::string_view statusBar;

  bool operator==(const MailPane&) const = default;
};

// Where a program loads its document into a web area of its own, after it shows the window: the
// element id of the pane holding that area, and whether the pane itself comes only with the
// document (a browser's PDF viewer), so that a walk without it is of a document still loading.
struct LoadingPane {
  std::string_view id;
  bool comesLate = false;
  // The pane's area is a page like any other, whose text is waited for as a page's is: the pane is
  // loading only while it holds no area yet (an empty frame in a page shown is no sign of it).
  bool untilItsArea = false;

  bool operator==(const LoadingPane&) const = default;
};

struct ReadingProfile {
  std::string_view name = "default";
  ProgramFamily family = ProgramFamily::other;

  // --- The walk
  TreeRules tree;

  // --- The capture
  // The program exposes nothing until asked to (Electron): the capture switches its
  // accessibility on, and its first read waits for more of its page's text.
  bool asksForAccessibility = false;
  // A browser shows its page before the page's text: the capture walks again until text shows.
  bool waitsForPageText = false;
  // The program shows its window while its document still loads (a mail client opening a
  // message, a browser's PDF viewer reading its file): while the document's area in this pane is
  // busy, empty or not there yet, the capture walks again, as it waits for a loading page.
  std::optional<LoadingPane> loadingPane;
  // Characters of page text that end that wait (WebKit shows its text in pieces).
  std::int64_t enoughPageText = 1;
  // The page's text gets its place on screen a moment after it is first asked (Gecko): the
  // capture walks again, a few times, while much of it has none.
  bool placesTextLate = false;
  // The element at a point is answered first from a copy of the page's boxes and then from the
  // page (Chromium), or first without what is drawn over it (Gecko): a point is asked again until
  // the page's answer has had time to come.
  bool settlesPointAnswers = false;
  // Points asked one after another each get the page's answer, all from one copy of what the
  // page drew (Gecko), so that an answer showing something drawn over its point shows every
  // answer with it to be the page's. A program that keeps the page's answer for the last point
  // asked alone (Chromium) is asked one point at a time.
  bool answersPointsTogether = false;
  // Online document editors in its pages expose their text only in their braille mode.
  bool preparesOnlineDocuments = false;
  // The program shows the accessibility service only the part of its document near the screen:
  // a read that nears the end of what was walked moves the view on and fetches what follows.
  bool showsPartOfDocument = false;
  // The program names the text after each one in its document's flow, shown or not (Writer):
  // reading on follows the flow, and a walk's text is read up to one whose successor it did not
  // reach while it reached text after it (the next column's top, beside a column the view cuts).
  bool textsNameTheirFlow = false;
  // The program draws a page only as it nears the view, and keeps the others as empty regions
  // named by their number (Firefox's PDF viewer; core/page/drawn_pages.h): those names are not
  // read, and reading on brings the first page not drawn into view.
  bool drawsPagesNearView = false;
  // The program holds every page of its document in its tree, however long (Evince): a read takes
  // the text of the pages from the one in view on, a part at a time (app/capture/ax_walker.h's
  // TextPart), and reads on past each part as a read goes on past what a program shows. A long
  // document's first sound then comes as soon as a short one's, and its read starts at the page in
  // view however deep in it that is.
  bool readsPagesFromView = false;
  // The program shows one page of its document at a time (a presentation's slide) and turns to the
  // next at Page Down: a read that nears the end of a page turns it, and the next page follows
  // whole. A page that does not turn ends the document.
  bool showsOnePageAtATime = false;
  // The program may give the accessibility service only the lines its scrolled view shows (a
  // program of no known kind, a text view's editor that is no text area): a read that runs on to
  // the view's foot scrolls its last text to the view's top and goes on with what comes into view.
  // Asked only of a program that does not show part of its document in its own way (above).
  bool mayShowOnlyTheView = true;

  // Whether the program shows its document's text to the accessibility service at all. One that
  // does not (Okular draws its pages as pictures) has only its sidebars and tool bars to read:
  // a read says so instead of reading them as the document.
  bool exposesDocumentText = true;
  // A program of no known kind (known by its toolkit at most: `ofKnownKind`) has its document in
  // the largest part of its window (a text view, a drawing area, a canvas, a grid;
  // app/capture/document_area.h): where that part shows no text, the read says the program shows
  // none rather than read its status bar, its file's path or a zoom figure as the document. A
  // toolkit whose windows hold a larger part with no text of its own says no. A program of a
  // known kind finds its document by its own rules, whatever this says.
  bool documentIsTheLargestArea = true;
  // A web engine the program embeds draws the pages it shows through it (a document viewer's
  // e-book chapter, an editor's preview): where the window's document is such a page, the capture
  // reads it by the engine's profile (`engineProfile`), not by the program's, whose traits are for
  // its own view (a PDF's printed lines). A mail client reads its message pane by its own.
  bool enginePagesReadByTheEngine = true;
  // A spreadsheet: the cell its cursor is on shows in a formula bar, its name in a name box and
  // what it holds in an edit line (core/page/sheet_cell.h). Where the sheet shows no cell text (an
  // empty sheet, or a grid the program draws without telling its cells), that cell is read, its
  // name and then what it holds; an empty one leaves nothing to read.
  bool currentCellInFormulaBar = false;

  // --- The cleaner
  // PDF text: hard-wrapped lines joined, no caption marks, back matter kept with its comments.
  bool pdfText = false;
  // A mail client: its message's region comes first, no caption marks.
  bool mailApp = false;
  // The mail client's message pane, known by its element ids: the body is the region, the
  // subject read first.
  std::optional<MailPane> mailPane;
  // A page reader (browsers, PDF viewers): back matter at the end may be cut.
  bool pageReader = false;
  // Quoted earlier mail at the end is cut.
  bool quotedReplyCut = false;
  // Every object's text is a paragraph of its own: a document editor's paragraphs touch each
  // other on screen, so no gap tells where one ends.
  bool textsAreParagraphs = false;
  // A paragraph a page's or a column's end cuts comes as two texts, the first ending with the
  // blank where its last line wrapped (a word processor): the two are read as one paragraph
  // (core/page/cut_paragraphs.h).
  bool cutTextsEndAtWraps = false;
  // The program shows a footnote at its page's foot, after the rest of the page: it is read
  // after the paragraph that calls it instead (core/page/footnotes.h).
  bool footnotesFollowTheirCall = false;
  // A line that repeats an earlier one is furniture (a web page's recurring menus and footers, a
  // PDF's running heads): dropped. In a text document a repeated paragraph is the author's.
  bool recurringTextIsFurniture = false;
  // A terminal's screen: a paragraph too long for a row goes on in the next at the same
  // indentation (a manual page, a program's help). The rows of one paragraph are read as one
  // (core/page/wrapped_rows.h), else each row ends a sentence.
  bool rowsAreHardWrapped = false;
  // A text view's file or a plain-text mail may be filled by hand to a fixed width (72 columns):
  // the lines of each of its paragraphs are read as one (WrappedRows::joinProse), its blank lines
  // and indentation telling where paragraphs end, else each line ends a sentence.
  bool linesMayBeFilled = false;

  // --- The start point
  // Whether a text area's caret tells where the reader is.
  bool caretIsReadingPlace = true;
  // A click puts the caret at the clicked character, and the program answers every point with
  // its text's first character (KDE's editor component): the caret tells which character a click
  // landed on.
  bool clickMovesCaret = false;
  // A click in the program's text tells the character it landed on (text views, terminals): the
  // program is asked for the character at the clicked point (or for its caret, where the click
  // moves it). Elsewhere only the caret's own move tells.
  bool clickFindsCharacter = false;

  // The program tells the accessibility service where its selection is in places that are not
  // its text's: rows counted from the top of what it keeps above the screen, while its text starts
  // at the screen's top (VTE: the offsets fall rows below the selection, or on its last row), or
  // cells of a full screen (Konsole). A mouse selection in it is the desktop's primary selection,
  // which it answers with the selected text; it is read while the program tells it has a
  // selection (the primary selection outlives a click that takes the selection away).
  bool selectionFromPrimary = false;
  // The program tells the accessibility service nothing of its selection (the PDF viewers:
  // Evince's pages answer none, the browsers' viewers select outside the text they give), while a
  // mouse selection in it is the desktop's primary selection: that is read, unless the user
  // pressed in the program since the program took it (the primary selection outlives a click that
  // takes the selection away; ClickTracker::pressedSince).
  bool selectionUntold = false;

  // --- The highlighter
  // The program answers the bounds of a range of its text with its whole block's: each block is
  // measured once and the range placed within it (app/highlight/highlight_measurer.h). No program
  // tried on this desktop does.
  bool measuresByBlocks = false;
  // The program places a character at the top of its line with no height, right of where it is
  // drawn by the width of the view's margin, and measures a range with the character after it
  // (KDE's editor component): its text is measured character by character
  // (app/highlight/highlight_measurer.h).
  bool measuresByCharacterTops = false;
  // The program measures one character at a time but no range of them (GTK 4.8): a range is
  // measured by the first and last characters of its words.
  bool measuresByCharacters = false;
  // The program does nothing when asked to scroll a stretch of its text into view, but its view
  // follows its caret (KDE's editor component): a band whose sentence lies off screen puts the
  // caret at the sentence, which brings it into view.
  bool caretScrollsIntoView = false;

  bool operator==(const ReadingProfile&) const = default;
};

// The profile of the program `facts` describe: the first profile whose rule takes it, else the
// default.
const ReadingProfile& chooseProfile(const ProgramFacts& facts);

// Whether a rule knows the program for what it is (by its name, or by the web engine that draws
// its documents), not only by its toolkit or not at all.
bool ofKnownKind(const ProgramFacts& facts);

// The profile of the web engine the program mapped, as a program known by nothing else would read
// with it; none when it mapped none the rules know.
const ReadingProfile* engineProfile(const ProgramFacts& facts);

// The profile a program known only by its desktop id gets (tests, capture dumps, the workbench).
const ReadingProfile& profileFor(const std::optional<std::string>& desktopId,
                                 const std::optional<std::string>& url = std::nullopt);

}  // namespace orvak
