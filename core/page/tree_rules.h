// How one program's accessibility tree is read: which containers hold its document, and what
// hides an element. A program's reading profile chooses them; the desktop backend applies them to
// every element below the window it walks.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvak {

struct TreeRules {
  // Below a document, text scrolled out of view loses SHOWING but is still the document's: there
  // only a missing VISIBLE hides. Web pages (documents, frames, mail bodies) are documents...
  bool webDocuments = true;
  // ...and so, where the profile says, is an office editor's document text.
  bool textDocuments = false;
  // Where the profile says, the states inside a document tell nothing (Qt WebEngine marks every
  // element off screen neither VISIBLE nor SHOWING): there only having no place hides.
  bool pageStatesUntold = false;
  // Outside a document an element without SHOWING is hidden: toolkits keep closed menus and
  // popovers in the tree so.
  bool unshownIsHidden = true;
  // The program marks the containers holding its page neither VISIBLE nor SHOWING though the page
  // shows (WebKitGTK's web view): outside a document a container (filler, panel, scroll pane,
  // viewport), and inside one a frame's scroll pane (an e-book reader's chapter in a frame), is
  // entered whatever its states, and what it holds decides for itself.
  bool unmarkedHolders = false;
  // The program places the holders of its page (the page's root, its scroll pane) where they
  // would be had the page not scrolled, a page's scroll above where they are, and once that is
  // above the view marks the page's document not SHOWING, though the document shows (WebKitGTK):
  // a document is hidden only without VISIBLE, and shows on screen within the nearest element
  // around it that says it shows.
  bool holdersPlacedUnscrolled = false;
  // The program takes a stretch of its text scrolled to a point as far past the point as the
  // stretch lies down its page (WebKitGTK moves the point by the stretch's place on the page, not
  // in its element: a sentence screens down is sent as far above the view): the element holding
  // the stretch is scrolled instead, to where the stretch's move takes it.
  bool scrollsTextByItsElement = false;
  // A box clips what it holds to itself (a viewer's pages scrolling in a box under its own tool
  // bar): text not showing outside the box that holds it is scrolled out of view, not hidden.
  // Web pages in general hide text from the eye in boxes it overflows, so only a viewer known to
  // hide nothing so says it.
  bool boxesClip = false;
  // An element placed with no width or no height is hidden, with everything below it: GTK 4 marks
  // nothing SHOWING, and keeps a stack's other pages and closed bars in the tree at no size.
  bool emptyIsHidden = false;
  // The program refuses a text range that runs past the end of the text instead of cutting it
  // there (LibreOffice, whatever toolkit its bridge names): the text's length is asked first.
  bool refusesLongRanges = false;
  // The walk of a window starts from the list of all objects the program's bridge keeps
  // (BridgeRules::listsItsObjects), where that list is short beside what the walk would ask: the
  // list costs the program every object it has shown, its menus' items among them, in one go.
  // Evince's 140 objects saved half its walk's requests; Mousepad's 320 (mostly menu items) took
  // 10-40 ms to list and up to 0.4 s beside busy loops, longer than the requests they saved, and
  // LibreOffice's 1,100 0.1 to 0.5 s.
  bool asksForItsObjects = false;
  // Outside its document the program keeps hidden elements almost only among its window's own
  // children, in its tool bars and in its menus (LibreOffice): elsewhere an element is asked its
  // states together with its other facts, one round trip before its children where there were two,
  // at the cost of a few requests more for the few hidden elsewhere.
  bool hidesOnlyInBars = false;
  // The caret may be in any text object (a document editor's paragraphs), not only in a text
  // area: the walk asks each for it.
  bool caretInAnyText = false;
  // A table is the document's own and is read whole (a document editor's): a web page's tables
  // are cut to their first cells, since a page's data grid may hold thousands.
  bool wholeTables = false;
  // The program places its text only counting from its own window's corner, and never answers a
  // point asked of its text nor a scroll to a stretch of it (GTK 4.8: the question waits out its
  // time-out): text is measured in window coordinates, and those two are not asked.
  bool placesInWindow = false;
  // The program counts its text's places as the cells of a full screen, row by row, places a
  // cell from its text view's corner, and answers every point with its first cell (Konsole):
  // places are turned into cells by the text's own row ends (platform/linux/text_cells.h), a cell
  // is put where the view is, and a point is found by the cells' size.
  bool countsTextInCells = false;
  // The program answers a point asked of its text as though its view had not scrolled, while it
  // places each character right (Evince's pages): the character under a point is found from the
  // places of the text's parts.
  bool pointsFromPlaces = false;
  // Questions a walk keeps waiting on the program at once, where the program withstands fewer
  // than a walk would send to keep it busy (0: no bound of its own). WebKitGTK's web process was
  // seen to end under about 300 on one site's pages, while one question at a time read them whole.
  std::size_t questionsAtOnce = 0;
  // The program ended while it was walked: it is walked one request at a time and asked only what
  // every program is known to answer safely (platform/linux/atspi_element.h lists what is not).
  bool cautious = false;

  bool operator==(const TreeRules&) const = default;
};

// What a program's accessibility bridge answers beyond what every bridge does, known by the name
// the bridge gives its toolkit: the backend asks each program's bus for it once, whichever
// profile the program reads with (the front window is asked before a profile is chosen).
struct BridgeRules {
  // Properties.GetAll on an accessible object: elsewhere each property is asked by itself (Qt
  // 6.4's own adaptor ends the whole program when asked).
  bool listsProperties = false;
  // Collection queries below a document, answered with every element the walk meets there,
  // matched on the roles and states GetRole and GetState give (compared element by element on
  // Chromium's pages; Gecko's walks of the test pages read the same nodes either way).
  bool answersCollections = false;
  // A text range that runs past the end of the text is cut there rather than refused.
  bool clampsTextRanges = false;
  // Each run of a paragraph's text is a text leaf of its own below it: the paragraph's
  // replacement characters stand only for children that are not text.
  bool givesRunsAsChildren = false;
  // A text range is measured character by character where the object does not measure it
  // itself (ATK's default), and each character placed on the screen asks the window server
  // where the window is (Evince: about a millisecond a line): ranges asked together are placed in
  // the window and moved by the window's corner, which one character placed both ways tells.
  bool placesRangesCheaperInWindow = false;
  // Application.GetApplicationBusAddress is answered with a socket of the program's own, where it
  // answers the same requests with no bus between, and is asked there (at-spi2's bridge for ATK
  // toolkits; GTK 4's and Qt's adaptors of their own are never asked it).
  bool offersOwnConnection = false;
  // Cache.GetItems lists every object the bridge has shown with its role, states, interfaces and
  // place among its parent's children (at-spi2's bridge for ATK toolkits): where the program's
  // rules ask for it (TreeRules::asksForItsObjects), the walk of a window takes them from there in
  // one request (platform/linux/atspi_object_cache.h). Gecko's bridge answers it too, but lists
  // only its application and one window.
  bool listsItsObjects = false;

  bool operator==(const BridgeRules&) const = default;
};

constexpr BridgeRules bridgeRulesOf(std::string_view toolkit) {
  // The browsers' bridges offer a socket too, but their reads came no sooner there: each request
  // costs the browser more than the bus's relay, and the bus keeps their answers behind their events.
  if (toolkit == "Chromium") return {.listsProperties = true, .answersCollections = true, .clampsTextRanges = true,
                                     .givesRunsAsChildren = true};
  // GTK 4 names itself "GTK"; GTK 3 ("gtk") and GTK 2 ("GAIL") expose themselves through ATK.
  if (toolkit == "GTK") return {.listsProperties = true, .placesRangesCheaperInWindow = true};
  if (toolkit == "gtk" || toolkit == "GAIL") {
    return {.listsProperties = true, .placesRangesCheaperInWindow = true, .offersOwnConnection = true,
            .listsItsObjects = true};
  }
  // Gecko's bridge answers a document's collection queries as Chromium's does: a third of the
  // requests of a page's first walk (each element's role, states and interfaces) come in 18.
  if (toolkit == "Gecko") return {.listsProperties = true, .answersCollections = true};
  // LibreOffice's GTK 3 window system.
  if (toolkit == "VCL") return {.offersOwnConnection = true};
  return {};
}

}  // namespace orvak
