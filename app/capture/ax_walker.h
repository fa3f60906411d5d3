// Reads the Accessibility tree of one window of another application into flat node records.
//
// `AXWalker` decides which window of an application to read, which elements to visit, which
// attributes to ask each element for, which of an element's texts is its readable text, and when
// to stop. It holds no state: every operation is synchronous and runs on the caller's queue (the
// capture queue for captures), never on the interface thread, since one request may take as long
// as the Accessibility messaging time-out.
//
// Accessibility failures never surface: a failed read is an absent value, an element whose
// batched read fails is skipped with its subtree, and a walk of an unreadable window has no nodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/ax_node.h"
#include "core/page/cleaner.h"
#include "core/page/tree_rules.h"
#include "platform/ax.h"

namespace orvak {

// One walk of a window.
struct WalkResult {
  std::vector<AXNode> nodes;           // depth-first pre-order; nodes[i].id == i
  std::vector<ax::Element> elements;   // elements[i] is the live element of nodes[i]
  bool truncated = false;
  // Why, when truncated: the walk ended at "maxNodes", "timeBudget", "maxText" or at the end of the
  // text part it was asked for, "part" (the document goes on past it); or it walked on
  // past parts it left out, nested deeper than `maxDepth` ("maxDepth") or listed again below
  // themselves, the tree leading back into itself ("cycle"), and the first of those names the cut.
  std::optional<std::string> truncatedReason;
  std::int64_t attrCalls = 0;                  // requests counted by the walk's rule
  std::int64_t cappedLists = 0;                // tables and outlines cut to their first children
  double ms = 0;
  std::optional<std::string> windowTitle;  // PageTitle::bounded
  std::optional<Frame> windowFrame;
  std::optional<std::string> url;    // of the first web area that reports one
  std::optional<std::string> error;  // left empty by the walk
  // The window itself gave no answer within the time-out: its program is busy or stuck.
  bool unanswered = false;
  // Requests that took AXWalker::slowAnswerMs or more: a program slow to answer, whether its
  // answers came late or not at all.
  std::int64_t slowAnswers = 0;
  // The longest any of its requests took, answered or not (those the tree fetched ahead aside).
  double slowestAnswerMs = 0;
  // The first text area holding a selection, and the selection (UTF-16 offsets of its text): what
  // is selected where the desktop tells no focused element to ask.
  std::optional<std::pair<std::int64_t, ax::Range>> selection;

  // Characters (extended grapheme clusters) of every node's text, computed on each call.
  std::int64_t rawChars() const;
};

namespace AXWalker {

inline constexpr std::size_t maxNodes = 30'000;
// No request of the walk waits past it: one to a slow element gets only what is left.
inline constexpr double timeBudgetMs = 5'000;
// A request taking this long tells of a program slow to answer (an ordinary one answers in a
// millisecond or two, a loaded machine's in tens).
inline constexpr double slowAnswerMs = 200;
inline constexpr std::int64_t maxDepth = 90;
inline constexpr std::size_t listCap = 12;  // children visited of a table or an outline
inline constexpr std::int64_t maxRangeRead = 300'000;
// The most text one walk takes, in bytes: what the cleaning and a read can use. The node that
// passes it is cut and the walk stops there, "maxText".
inline constexpr std::size_t maxTextBytes = Cleaner::kMaxTextBytes;

// Roles whose value is asked for even when they have children.
inline constexpr std::array valueTextRoles = {Role::staticText, Role::textArea, Role::textField};
// Roles that are never read.
inline constexpr std::array secureRoles = {Role::secureTextField};

// The attributes asked of every visited element in one request, in this order. `hidden` is true
// for an element a toolkit keeps in its tree while showing it nowhere (a closed menu or popover):
// such an element is left out with everything below it. `showing` is false for an element the
// reader cannot see where it is now (scrolled away or clipped away); a page tells only so.
inline constexpr std::array<ax::Attribute, 11> batchedAttributes = {
    ax::attr::role,          ax::attr::subrole, ax::attr::children,    ax::attr::position,
    ax::attr::size,          ax::attr::title,   ax::attr::description, ax::attr::domClassList,
    ax::attr::domIdentifier, ax::attr::hidden,  ax::attr::showing};

bool isValueTextRole(Role role);
// A password field, by its role or its subrole: its text is never read.
bool isSecure(Role role, std::optional<Subrole> subrole);

// The share of the time budget the walk may spend fetching the tree ahead (ax::Element::
// readAhead); what was not fetched by then is asked for element by element, within the budget.
inline constexpr double readAheadShare = 0.8;

// A part of a long document's text, for a program that holds every page of it however long
// (ReadingProfile::readsPagesFromView): the texts from the view on, or after an element, as far
// as `bytes` (the text that passes it taken whole). The pages near the view are read first, the
// rest a part at a time as the read goes on; the walk of a part leaves the other texts unasked.
struct TextPart {
  std::size_t bytes = 0;
  // The texts after this element's (the last page a read has read); none: those of elements
  // placed below the window's top, or reaching below it.
  std::optional<ax::Element> after = std::nullopt;
};

struct WalkOptions {
  // Off, every request goes to the application as the walk makes it, one element at a time.
  bool readAhead = true;
  // The walk's time budget; a capture gives a program that has been answering slowly more.
  double timeBudgetMs = AXWalker::timeBudgetMs;
  // Monotonic nanoseconds by which a program answering slowly must have shown some text (0: no
  // such point): from then on, with no text taken yet, the walk stops at once, cut by time, and no
  // request it makes before then waits past it. `slowSoFar`: the program's answers before the
  // walk were slow already; otherwise the walk's own first slow answer tells.
  std::uint64_t textByNs = 0;
  bool slowSoFar = false;
  // Only part of the text; a walk that stops at the part's end is truncated for "part".
  std::optional<TextPart> part = std::nullopt;
};

// Walks the window's tree (blocking the calling thread for the whole walk), reading it by `tree`
// (the program's reading profile's rules).
WalkResult walk(const ax::Element& window, WalkOptions options = {}, const TreeRules& tree = {});
// The walk with its nodes in `order` (indices of its nodes, each once, each node after its
// parent; a node left out goes with everything below it): ids, parents, elements and the
// selection's node follow.
void reorder(WalkResult& walk, const std::vector<std::size_t>& order);
// The window of the application to read: the focused window unless it is a small or non-standard
// window in front of the main window, else the main window, else the largest listed window.
std::optional<ax::Element> pickWindow(const ax::Element& application);

// [x, y, width, height] from its position (a point) and size (a size); none unless both are.
std::optional<Frame> frame(const ax::Element& element);
// The frame of each element, in their order, all asked before the first answer is awaited.
std::vector<std::optional<Frame>> frames(std::span<const ax::Element> elements);
// The attribute as text; none when the request fails or the value is not text.
std::optional<std::string> string(const ax::Element& element, ax::Attribute attribute);
// The url attribute: a URL's absolute string, or text unchanged.
std::optional<std::string> url(const ax::Element& element);
// The value: text unchanged, or the plain string of attributed text.
std::optional<std::string> stringValue(const ax::Element& element);
// The element's whole text through the stringForRange query (at most `maxRangeRead` UTF-16
// units), when it holds anything but white space and line breaks; returned untrimmed.
std::optional<std::string> stringForRange(const ax::Element& element);
// The selectedTextRange: the selection, or the insertion point with no length.
std::optional<ax::Range> selectedRange(const ax::Element& element);

}  // namespace AXWalker

}  // namespace orvak
