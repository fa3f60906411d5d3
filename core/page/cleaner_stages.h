// The stages of Cleaner::clean and the working values they hand on. Internal to the cleaner; the
// tests drive each stage on its own.
#pragma once

#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/ax_node.h"
#include "core/page/clean_result.h"
#include "core/page/program_facts.h"
#include "core/page/running_lines.h"

namespace orvak::Cleaner::detail {

// A drop is counted under its reason key: the mark up to its first ":".
std::string_view reasonKey(std::string_view mark);

struct DropCounters {
  std::map<std::string, int> chars;
  std::map<std::string, int> pieces;
  void add(std::string_view mark, int charCount, int pieceCount);
  void addChars(std::string_view mark, int charCount);
};

// What the application and the page address switch on.
struct PageModes {
  bool pdf = false;             // PDF viewer: line repair, no caption marks, back matter without comments
  bool mailApp = false;         // mail client: mail-message region first, no caption marks
  std::string_view mailSubjectBox;   // the mail client's message pane, by its element ids
  std::string_view mailMessagePane;  // (ReadingProfile::mailPane); empty without one
  std::string_view mailStatusBar;    // likewise
  bool pageReader = false;      // browsers and the PDF viewer: the back-matter cut may run
  bool mailPage = false;        // webmail page: the mail-furniture filter runs
  bool quotedReplyCut = false;  // mail clients and webmail pages
  bool recurringTextIsFurniture = true;  // a line repeating an earlier one is dropped
  bool caretIsReadingPlace = true;       // reading may start at a text area's caret
  bool textsAreParagraphs = false;       // every node's text is a paragraph of its own
  bool cutTextsEndAtWraps = false;       // a paragraph's part before a page's end ends with a blank
  bool drawsPagesNearView = false;       // a page not drawn yet is its viewer's label, not text
  bool textGoesOn = false;               // the document may go on past the text shown
  // A PDF's running heads and feet the parts of the document read before showed (running_lines.h).
  std::vector<RunningShape> knownRunning;

  static PageModes from(const ReadingProfile& profile, const std::optional<std::string>& url);
};

// The node list with the per-node working values, all indexed by position in the list.
class NodeTree {
 public:
  // With `textsAreParagraphs`, every node's text is a paragraph of its own (startsParagraph), but
  // for the parts of one a page's end cuts (CutParagraphs::goesOn, told `cutTextsEndAtWraps`).
  explicit NodeTree(const std::vector<AXNode>& nodes, bool textsAreParagraphs = false,
                    bool cutTextsEndAtWraps = false);

  bool textsAreParagraphs() const { return textsAreParagraphs_; }
  bool cutTextsEndAtWraps() const { return cutTextsEndAtWraps_; }

  int size() const { return int(nodes_.size()); }
  const AXNode& node(int i) const { return nodes_[std::size_t(i)]; }
  // The parent's index, or -1. A parent that does not come before its child (which a well-formed
  // walk never gives) is treated as absent, so every upward walk ends.
  int parent(int i) const { return parent_[std::size_t(i)]; }
  const std::vector<int>& children(int i) const { return children_[std::size_t(i)]; }
  // Characters of the node's own text; 0 without text.
  int textChars(int i) const { return textChars_[std::size_t(i)]; }

  // Own marks: set once, never overwritten.
  const std::optional<std::string>& mark(int i) const { return marks_[std::size_t(i)]; }
  bool setMark(int i, std::string mark);  // false when the node already had one

  // The nearest marked node at or above i, or -1; valid after refresh().
  int markedBy(int i) const { return markedBy_[std::size_t(i)]; }
  const std::optional<std::string>& effectiveMark(int i) const;
  bool kept(int i) const { return markedBy_[std::size_t(i)] < 0; }
  int subtreeChars(int i) const { return subtreeChars_[std::size_t(i)]; }

  // Recomputes effective marks, kept flags and subtree characters after marks changed.
  void refresh();

  bool isAtOrBelow(int i, int ancestor) const;

 private:
  const std::vector<AXNode>& nodes_;
  bool textsAreParagraphs_ = false;
  bool cutTextsEndAtWraps_ = false;
  std::vector<int> parent_;
  std::vector<std::vector<int>> children_;
  std::vector<int> textChars_;
  std::vector<std::optional<std::string>> marks_;
  std::vector<int> markedBy_;
  std::vector<int> subtreeChars_;
};

// Stage 1: own marks (secure, role, subrole, class, consent notice, iframe, figure-caption), then refresh().
void markNodes(NodeTree& tree, const PageModes& modes);

struct Region {
  int node = 0;
  std::string strategy = "window";
  std::optional<std::string> mailSubject;
  // Why the region was chosen, where the tree's evidence chose it (documentByEvidence): the capture
  // dump shows it, so that a wrong choice can be seen.
  std::optional<std::string> why;
};

// The region of a window where no page, article, landmark, mail message or online editor's
// document decides: the text area or scrolled view holding the most text, when it holds most of
// the window's; else the window. Furniture is marked before.
Region documentByEvidence(const NodeTree& tree);

// In a mail message's region: links that are the mail's own furniture ("View in browser",
// "Unsubscribe") and the images' alternative text (logos) are marked "mail-furniture".
void markMailChrome(NodeTree& tree, int region);

// Stage 2: the region rules in precedence, the sidebar and link-dense marks, then descend.
Region chooseRegion(NodeTree& tree, const std::optional<Frame>& windowFrame, const PageModes& modes);

struct Piece {
  int node = 0;
  std::string text;        // as taken from the node (for a PDF, one line of it, repaired)
  std::string normalized;  // norm(text)
  int textChars = 0;
  // PDF lines: the second half of a word hyphenated across two lines, joined without a space...
  bool joinsPrevious = false;
  // ...and a line that goes on with the sentence of the line before, in its paragraph.
  bool continuesParagraph = false;
  // A line printed on a PDF's page: a number or a date standing alone there is the document's (a
  // table's figure), not a screen's counter or clock.
  bool printed = false;
};

// Stage 3: counts marked and out-of-region texts; the rest become pieces. `foundRunning` gets a
// PDF's running heads and feet, as pdfPieces finds them.
std::vector<Piece> collectPieces(const NodeTree& tree, int region, const PageModes& modes, DropCounters& dropped,
                                 std::vector<RunningShape>* foundRunning = nullptr);
// Stage 3b, for PDF text (cleaner_pdf.cpp): each piece cut into its printed lines, repaired
// (pdf_text.h); running heads and feet (running_lines.h), page numbers, footnote marks and the
// addresses of link areas left out; a footnote
// that interrupts a sentence moved after the sentence's end; hyphenated words and sentences that
// run over a line's end joined. `textGoesOn`: the document may go on past the text (PageModes).
// `knownRunning`: running lines the document's parts read before showed; `foundRunning` gets
// those known after these pieces.
std::vector<Piece> pdfPieces(std::vector<Piece> pieces, const NodeTree& tree, DropCounters& dropped,
                             bool textGoesOn, const std::vector<RunningShape>& knownRunning = {},
                             std::vector<RunningShape>* foundRunning = nullptr);
// Stage 4: drops live-region noise, bare symbols, labels, timestamps, counts and short labels repeated
// as blocks of their own (never a run of text inside a paragraph that holds other text).
std::vector<Piece> filterPieces(std::vector<Piece> pieces, const NodeTree& tree, DropCounters& dropped);

// Whether the piece of `node` starts a new paragraph after the piece of `previous`: they sit under
// different headings or articles, a text area is either of them, or a vertical gap lies between.
bool startsParagraph(const NodeTree& tree, int node, int previous);

struct Para {
  std::string text;
  bool visible = false;
  std::optional<int> caret;
  double minX = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  bool heading = false;
  bool inHeader = false;
  int framedChars = 0;
  int visibleChars = 0;
  std::vector<TextSpan> spans;
  int length = 0;  // characters of text
};

struct Paragraphs {
  std::vector<Para> paras;
  bool hasGeometry = false;  // some piece's on-screen state was known
};

// Stage 5: joins pieces into paragraphs, then one paragraph per line; with `dropRepeats`, a long
// line that repeats an earlier one is dropped ("dup-line").
Paragraphs buildParagraphs(const NodeTree& tree, const std::vector<Piece>& pieces, int region,
                           const std::optional<Frame>& windowFrame, DropCounters& dropped, bool dropRepeats = true);
std::vector<Para> splitLines(const std::vector<Para>& paras, DropCounters& dropped, bool dropRepeats = true);
// Whether a frame is on screen; absent when that cannot be known.
std::optional<bool> onScreen(const std::optional<Frame>& frame, const std::optional<Frame>& windowFrame);

// Stage 6.
void dropKicker(std::vector<Para>& paras, const std::string& strategy, DropCounters& dropped);
void filterParagraphs(std::vector<Para>& paras, const std::string& strategy, bool mailPage, DropCounters& dropped);
// A paragraph of text the tree holds nowhere as one (a mail's subject) put before the others; none
// where it is blank.
void putFirst(std::vector<Para>& paras, std::string_view content, bool heading);
void putSubjectFirst(std::vector<Para>& paras, const std::optional<std::string>& subject);
// A mail client that shows a message's header as lines of text above its body ("From: Ann Lee
// <ann@example.org>", "To: …", "Date: …", "Subject: …"): the addresses and the date are no part of
// the mail a reader wants to hear, so the lines are dropped ("mail-header") and the subject, then
// the sender's name, read in their place. The block is the leading paragraphs every line of which
// is a header's; one that names no sender is no mail's header.
void readHeaderBlock(std::vector<Para>& paras, DropCounters& dropped);

// Stage 7: the paragraphs joined by blank lines, with each paragraph's start offset.
struct Layout {
  std::string text;
  std::vector<int> starts;
  int chars = 0;
};
Layout layout(const std::vector<Para>& paras);

// Stage 8.
void cutBackMatter(std::vector<Para>& paras, Layout& text, bool browser, DropCounters& dropped);
void cutQuotedReply(std::vector<Para>& paras, Layout& text, DropCounters& dropped);

// Stage 9.
std::optional<int> firstReadable(const std::vector<Para>& paras);
struct Stretches {
  std::vector<TextSpan> spans;
  std::vector<std::array<int, 2>> visibleSpans;
  std::vector<int> headingStarts;
  ReadStart start;
};
// Reading starts at a text area's caret only where `caretIsReadingPlace`.
Stretches finish(const std::vector<Para>& paras, const Layout& text, bool hasGeometry, bool caretIsReadingPlace = true);

}  // namespace orvak::Cleaner::detail
