// One element of the AT-SPI backend: an accessible object of some program (named by its bus name
// and object path), a run of a text object's own text between its embedded children, an
// application, the desktop as a whole, or nothing (a process that exposes no tree).
//
// The requests a program's accessibility bridge answers by ending the program. A toolkit's bridge
// hands each request to whatever object implements the interface, a widget's own among them
// (editor components, terminals, plug-ins), and a fault in any of them ends the program being
// read. So none of these is asked of any program, whatever the toolkit, but where the whole tree
// is one toolkit's own objects:
//  - any method of an interface the object does not list (GetInterfaces is asked first): Evince
//    ended on Text asked of its tool bars (implements());
//  - Text.GetText of a range running past the end of the text: Geany's editor component (its own
//    accessible under GTK 3's bridge) reads past its text and ends with SIGSEGV. The length
//    (CharacterCount) is asked first; only Chromium, whose every object is its own and cuts a
//    range at the end, is asked the range at once (clampsTextRanges());
//  - the text of a document viewer's page before the page places its first character: Evince's
//    bridge ended on it (waitsForItsText());
//  - Properties.GetAll on Accessible of a Qt 6.4 program: Qt's own adaptor ends the program; each
//    property is asked by itself outside the toolkits known to answer it (atspi_read_ahead.cpp).
// A program that ends during a walk all the same is walked next time with `TreeRules::cautious`:
// one request at a time, and only role, states, interfaces, name, description, children, extents
// and a text's length and text.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/page/tree_rules.h"
#include "core/text/code_points.h"
#include "platform/ax.h"
#include "platform/linux/atspi_bus.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/dbus_client.h"

namespace orvak::atspi {

// Extents are asked in screen coordinates. Enum arguments go on the wire as plain numbers that
// nothing checks: take them from at-spi2-core's names.
inline constexpr std::uint32_t kScreenCoords = ATSPI_COORD_TYPE_SCREEN;
// What a program that counts from its own window's corner answers in (TreeRules::placesInWindow).
inline constexpr std::uint32_t kWindowCoords = ATSPI_COORD_TYPE_WINDOW;

// The text of a GetText reply to a range of `codePoints`, repaired: a program that sends more
// than it was asked for is taken at its word for the range only.
std::string textOfRange(std::string_view reply, std::int64_t codePoints);

// One reply, waited for when first needed (atspi_element.cpp).
struct Slot;

class AtspiElement final : public ax::ElementImpl {
 public:
  enum class Kind { object, textRun, application, systemWide, missing };

  static ax::Element object(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef ref);
  // An object right below an application: a window, whatever its role says.
  static ax::Element window(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef ref);
  static ax::Element application(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef root);
  static ax::Element systemWide(std::shared_ptr<AtspiBus> bus);
  static ax::Element missing(std::shared_ptr<AtspiBus> bus);
  // Code points [start, end) of the text of `parent`, holding `text`; `whole` when that is all of
  // the parent's text (the run then sits where its parent sits); `ofPage` when the parent is a page
  // that waits for its text (see waitsForItsText). The run is read by the rules its parent is.
  static ax::Element textRun(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef parent, const TreeRules& rules,
                             std::int64_t start, std::int64_t end, std::string text, bool whole = false,
                             bool ofPage = false);

  AtspiElement(std::shared_ptr<AtspiBus> bus, Kind kind, dbus::ObjectRef ref);

  bool sameElement(const ax::ElementImpl& other) const override;
  std::size_t hash() const override;
  ax::Result<ax::Value> attribute(ax::Attribute name) const override;
  ax::Result<std::vector<ax::Value>> attributes(std::span<const ax::Attribute> names) const override;
  ax::Result<ax::Value> parameterizedAttribute(ax::Query name, const ax::Value& parameter) const override;
  // The places of several ranges of one text cost one round trip; other queries are asked in turn.
  std::vector<ax::Result<ax::Value>> parameterizedAttributes(ax::Query name,
                                                             std::span<const ax::Value> parameters) const override;
  // Sends the question of where the element is ahead, when that is all `names` asks.
  void askAhead(std::span<const ax::Attribute> names) const override;
  ax::Error setAttribute(ax::Attribute name, const ax::Value& value) const override;
  ax::Error performAction(ax::Action action) const override;
  ax::Error scrollTo(ax::Point point) const override;
  ax::Error setMessagingTimeout(double seconds) const override;
  double messagingTimeout() const override { return timeout(); }
  ax::Result<ax::Element> elementAtPosition(double x, double y) const override;
  ax::Result<pid_t> pid() const override;
  // Fetches the subtree below this object breadth-first, many requests in flight across
  // elements (platform/linux/atspi_read_ahead.cpp).
  ax::ReadAhead readAhead(const ax::SubtreeRead& read) const override;
  std::shared_ptr<const ax::ElementImpl> readBy(const TreeRules& rules) const override;

  Kind kind() const { return kind_; }
  const dbus::ObjectRef& ref() const { return ref_; }

  // What is known of an object once asked: its role number, object attributes, states and
  // interfaces. Role and interfaces never change; states and attributes are re-read when asked
  // for the role again after a moment.
  struct Facts {
    std::uint32_t role = 0;
    std::map<std::string, std::string> attributes;
    std::uint64_t states = 0;
    bool statesRead = false;  // false when the program did not answer
    // The states `states` tells: all, but VISIBLE and SHOWING alone of an element a document's
    // collection queries described (see atspi_read_ahead.cpp).
    std::uint64_t statesKnown = ~std::uint64_t{0};
    std::vector<std::string> interfaces;
    bool has(std::string_view interface) const;
  };

 private:
  friend class ReadAheadRun;
  struct Prefetched;
  // What a read ahead fetched for this element, answering the walk's requests while its lease is
  // held: the facts and the replies each request would have had.
  struct Fetched {
    std::weak_ptr<const void> lease;
    std::optional<ax::Error> failed;  // every request fails so (the element is gone)
    Facts facts;                      // interfaces: Text when its text was read, Document when asked
    dbus::Reply extents, name, description;
    std::optional<dbus::Reply> document, selection, caret;
    // None when not fetched: below a hidden element nothing is.
    std::optional<ax::Result<ax::ElementList>> children;
    std::optional<std::string> text;  // the text, when the element has Text
    // What the element counts of its text, when more than `text` holds: only its beginning was
    // asked for.
    std::int64_t textCount = 0;
    bool textRead = false;
    // The walk leaves a hidden element out whatever else it says: of one outside a document only
    // the states were read, and the rest answers as absent.
    bool hidden = false;
    bool covers(std::span<const ax::Attribute> names) const;
  };
  struct Answers;
  // The fetched answers while their lease is held.
  std::shared_ptr<const Fetched> fetched() const;
  void setFetched(std::shared_ptr<const Fetched> fetched) const;
  // The answers to `names` from the element's facts and the replies asked for them.
  ax::Result<std::vector<ax::Value>> assemble(std::span<const ax::Attribute> names, const Facts& facts,
                                              Answers& answers) const;
  // One attribute's answer; an error only where the whole request fails with it.
  ax::Result<ax::Value> attributeValue(ax::Attribute name, const MappedRole& mapped, const Facts& facts,
                                       Answers& answers, double timeout) const;
  // The element a relation of `type` (the flow onwards or back) names, from a GetRelationSet reply.
  ax::Value flowValue(Slot& relations, std::int64_t type) const;
  // Whether the element is focused, busy or showing: from its facts when they hold the state,
  // else asked now.
  ax::Result<ax::Value> stateValue(ax::Attribute name, const Facts& facts, double timeout) const;
  ax::Result<std::vector<ax::Value>> fetchedAttributes(std::span<const ax::Attribute> names,
                                                       const Fetched& fetched) const;
  double timeout() const;
  // Sends what a walk will ask of this element (see Prefetched).
  void prefetch() const;
  std::shared_ptr<Prefetched> takePrefetched() const;
  dbus::Call call(const char* interface, const char* method, std::vector<dbus::Arg> args = {}) const;
  dbus::Call property(const char* interface, const char* name) const;
  ax::Result<Facts> facts(bool reuse, Prefetched* prefetched = nullptr) const;
  ax::Result<std::string> text() const;
  // An element's own text as its children are cut from it: the text, and where the marker a
  // toolkit put before a list item's text ("• ", "1. ") ends, in code points (0: none).
  struct OwnText {
    std::optional<std::string> text;
    std::int64_t markerEnd = 0;
  };
  // Where the generated marker at the start of a list item's text ends, from the reply of
  // Text.GetAttributeRun at offset 0; 0 when the text begins with no generated marker.
  static std::int64_t markerEndOf(const dbus::Reply& firstRun);
  // Whether the children of an element with these facts are cut from its own text: a text object
  // whose toolkit keeps its runs in the text alone, holding embedded children or a list item's
  // marker, or any such object of a page that does not read as a value of its own.
  bool cutsTextIntoRuns(const Facts& facts, bool hasChildren) const;
  // Where a run is on screen: the parent's extents for a run of all its text, else the range's.
  dbus::Call runExtentsCall() const;
  std::optional<ax::Rect> runExtents(const dbus::Reply& reply) const;
  // A run scrolled to a point by the element holding it, moved as far as the run is to move
  // (TreeRules::scrollsTextByItsElement).
  ax::Error scrollElementOfRunTo(ax::Point point) const;
  // The children in `list`, cut into text runs where the text holds one replacement character per
  // child or a list item's marker (`own` when known, else asked for); with `prefetch`, what a walk
  // asks of them is sent at once.
  ax::Result<ax::ElementList> children(const Facts& facts, const dbus::Reply& list, const OwnText* own = nullptr,
                                       bool prefetch = true) const;
  ax::Result<ax::ElementList> windows() const;
  ax::Result<ax::Value> windowWith(bool frameOnly) const;
  ax::Result<ax::Value> applicationAttribute(ax::Attribute name) const;
  ax::Result<ax::Value> systemWideAttribute(ax::Attribute name) const;
  ax::Result<std::vector<ax::Value>> objectAttributes(std::span<const ax::Attribute> names) const;
  // `place`: the run's extents reply, asked at most once for its position and size together.
  ax::Result<ax::Value> runAttribute(ax::Attribute name, std::optional<dbus::Reply>& place) const;
  // Whether `names` asks only where the element is.
  static bool asksPlaceOnly(std::span<const ax::Attribute> names);
  // The facts last read of the object, whatever their age: its role and interfaces never change,
  // and where it is needs nothing else.
  std::optional<Facts> knownFacts() const;
  // Where the object is, asked of its `facts` alone.
  ax::Result<std::vector<ax::Value>> placeOf(std::span<const ax::Attribute> names, const Facts& facts) const;
  // The extents question askAhead sent, while its answer is recent enough to stand for a question
  // asked now; the next question of the place takes it.
  std::shared_ptr<Slot> takeExtentsAhead() const;
  // The embedded child whose replacement character stands at a UTF-16 index of the text `map`
  // describes, through the element's Hypertext.
  ax::Result<ax::Value> embeddedAt(const ax::Value& parameter, const text::CodePointMap& map, double t) const;
  // The queries on a text, `map` over its `content`; `base`: where the element's text starts in
  // the text the toolkit counts offsets in (a run's parent's).
  static ax::Result<ax::Value> stringInRange(ax::Query name, const ax::Value& parameter, const std::string& content,
                                             const text::CodePointMap& map);
  // Where each range (a parameter) is on screen, every question sent before the first answer is
  // awaited.
  std::vector<ax::Result<ax::Value>> boundsOfRanges(std::span<const ax::Value> parameters,
                                                    const text::CodePointMap& map, std::int64_t base,
                                                    double timeout) const;
  // Where the window's corner is on the screen, from code point `at` placed both ways; none where
  // the program is not asked so (BridgeRules::placesRangesCheaperInWindow) or does not place it.
  std::optional<ax::Point> windowCorner(std::int64_t at, double timeout) const;
  // A range's place from its head's (none when it is one character) and its last character's.
  static ax::Result<ax::Value> joinedExtents(const std::optional<ax::Result<ax::Rect>>& head,
                                             const ax::Result<ax::Rect>& last);
  ax::Result<ax::Value> rangeAtPoint(const ax::Value& parameter, const std::string& content,
                                     const text::CodePointMap& map, std::int64_t base, double timeout) const;
  // The code point of `content` placed under `at`, found by halving the text while the bounds of
  // a half hold the point (TreeRules::pointsFromPlaces).
  ax::Result<std::int64_t> codePointPlacedAt(ax::Point at, const std::string& content, std::int64_t base,
                                             double timeout) const;
  ax::Result<ax::Value> lineOfIndex(const ax::Value& parameter, const text::CodePointMap& map, std::int64_t base,
                                    double timeout) const;
  // A terminal that counts its text in cells (TreeRules::countsTextInCells): where its view is on
  // screen, a cell's size, and how many cells its screen is wide.
  struct CellGrid {
    double x = 0, y = 0, width = 0, height = 0;
    std::int64_t columns = 0;
  };
  ax::Result<CellGrid> cellGrid(double timeout) const;
  // Its selection, which it tells in cells.
  ax::Value selectionInCells(ax::Attribute name, const std::string& content, Slot& selection, double timeout) const;
  // The bounds of a range and the character at a point of such a terminal's `content`.
  ax::Result<ax::Value> queryInCells(ax::Query name, const ax::Value& parameter, const std::string& content,
                                     const text::CodePointMap& map, double timeout) const;
  // Where code points `from` to `to` are on screen (the character at `from` when they are one).
  ax::Result<ax::Rect> codePointExtents(std::int64_t from, std::int64_t to, double timeout) const;
  // Its question (in the coordinates the rules measure text in, unless `coords` says), and the
  // place its reply tells.
  dbus::Call extentsCall(std::int64_t from, std::int64_t to, std::optional<std::uint32_t> coords = std::nullopt) const;
  static ax::Result<ax::Rect> extentsOf(const dbus::Reply& reply);
  ax::Result<ax::Element> deepestAt(const dbus::ObjectRef& start, double x, double y) const;
  // Where a point inside `parent` goes on when `parent` answers nothing or itself: what a child
  // that does not know its own place answers for it, else the showing child whose place holds it.
  std::optional<dbus::ObjectRef> childAt(const dbus::ObjectRef& parent, std::int32_t x, std::int32_t y) const;
  // Whether the element is a spreadsheet's table, which tells a child for every cell of its sheet
  // (Calc: 2^31 - 1): asked for them, the program builds them all, stops answering and leaves the
  // accessibility bus. Its children are never asked: `sheetCells` finds the cells to read.
  static bool listsEveryCell(const Facts& facts, std::optional<std::int64_t> childCount);
  // The cells of such a table that hold text, row by row: from the first row and column on screen
  // to the last row and column used, as far as a few empty rows in a row, a bound on the cells
  // asked, or half the time left before `deadlineNs` (monotonic; 0: none), the rest being the
  // walk's to read the cells found (atspi_sheet_cells.cpp).
  ax::Result<ax::ElementList> sheetCells(std::uint64_t deadlineNs) const;
  // Whether role number `role` is a container only (filler, panel, scroll pane, viewport).
  static bool isHolder(std::uint32_t role);
  // Whether a GetChildren reply succeeded with an empty list.
  static bool listsNothing(const dbus::Reply& children);
  // The first `count` children (a few at most) asked one by one by their index, as a GetChildren
  // reply.
  dbus::Reply childrenByIndex(std::int64_t count) const;
  // Whether the walk leaves the element out, by its states and, where known, its role.
  bool hidden(States states, std::optional<std::uint32_t> role = std::nullopt) const;
  // Whether the element is a closed menu of a program's own menu bar, whose items stay in the tree
  // while none of them shows: such a menu lists no children.
  bool closedMenu(const Facts& facts) const;
  // Success when the element implements `interface`: nothing is asked of an interface an element
  // does not list (a toolkit's bridge may crash on it); `unsupported` otherwise.
  ax::Error implements(const char* interface) const;
  // Whether the object `ref` lists `interface`, asked now.
  bool listsInterface(const dbus::ObjectRef& ref, std::string_view interface) const;
  // Whether a text range running past the end of a text may be asked: the text up to the end
  // comes back. Only of Chromium, whose every object is its own: GTK's bridge passes the range
  // to each widget's own accessible, and one that does not cut it ends the program (see the list
  // above); Qt and Gecko answer it with nothing. The others are asked the length first.
  bool clampsTextRanges() const;
  // The request for the first `count` code points of the text, at most AtspiBus::kMaxTextRange:
  // a program holding a huge text never sends it whole.
  dbus::Call textRange(std::int64_t count) const;
  // A document viewer's page fills its text in some time after it shows, and a viewer's bridge
  // may crash when asked for text it has not filled in yet (Evince's did). A page's text is asked
  // only once the page places its first character: the request that asks whether it does.
  static bool waitsForItsText(const Facts& facts);
  dbus::Call firstCharacterCall() const;
  // Whether the reply to firstCharacterCall() places the character.
  static bool placesFirstCharacter(const dbus::Reply& reply);
  // Whether the text of this element (a page's, when it waits for its text) can be asked now.
  bool textReady(const Facts& facts) const;
  // Whether the program gives every run of an object's text as a child of its own (Chromium):
  // there the text is never cut into runs, and is not needed to take the children.
  bool givesRunsAsChildren() const;

  std::shared_ptr<AtspiBus> bus_;
  Kind kind_;
  dbus::ObjectRef ref_;
  bool topLevel_ = false;
  // How the program's tree is read; the elements below inherit them.
  TreeRules rules_;
  // Below a document (a web page, or where the rules say an office document), where elements
  // scrolled out of view are not SHOWING.
  bool inDocument_ = false;
  // Below an office editor's document text: a document whose paragraphs keep their own text.
  bool inTextDocument_ = false;
  // Whether an object of this role holds a document, by the rules.
  bool opensDocument(Role role) const;
  std::int64_t runStart_ = 0;
  std::int64_t runEnd_ = 0;
  std::string runText_;
  bool wholeRun_ = false;
  // A run of a page's text, which is asked again only once the page still places it.
  bool pageRun_ = false;
  mutable std::atomic<double> timeout_{0};
  mutable std::mutex mutex_;
  mutable std::optional<Facts> facts_;
  mutable std::shared_ptr<Prefetched> prefetched_;
  mutable std::shared_ptr<const Fetched> fetched_;
  mutable std::uint64_t factsAt_ = 0;
  mutable std::shared_ptr<Slot> extentsAhead_;
  mutable std::uint64_t extentsAheadAt_ = 0;
  mutable std::optional<std::string> text_;
  mutable std::uint64_t textAt_ = 0;
  mutable std::int64_t textCount_ = 0;  // the element's own count when `text_` is its beginning
};

}  // namespace orvak::atspi
