// The Accessibility interface: how Orvak reads other applications' windows.
//
// An `ax::Element` is a shared handle to one element of some application's tree (a window, a
// paragraph, a button) or to an application or to the system as a whole. Handles compare equal
// when they refer to the same element, however they were obtained, and stay usable while held;
// an element that went away answers `Error::invalidElement` from then on.
//
// Every request is synchronous, goes to the other application and returns either a value or an
// `Error`: the few outcomes of an AT-SPI call over D-Bus that callers tell apart. They have no
// numbers of their own; logs and scenes name them (`errorName`).
// A request may take as long as the messaging time-out: the element's own when one was set, else
// the process-wide one set on the system-wide element. Callers therefore make requests on their
// own queues, never on the interface thread.
//
// Attributes, text queries and actions are values of the enums of platform/ax_names.h
// (`ax::attr::role`, `ax::query::boundsForRange`, `ax::action::press`); only scenes, dumps and logs
// spell them, in Orvak's stored vocabulary (platform/ax_names.h), which is not AT-SPI's. An
// element's role and subrole answer with the walk's vocabulary (core/page/role.h), never with
// names; platform/linux/atspi_roles.cpp maps AT-SPI's roles onto it.
// Coordinates are global screen points, origin at the top left of the primary screen, y downwards.
// Text ranges count UTF-16 units of the element's text.
//
// Backends implement `ElementImpl` (one object per element) and `System` (trust and the root
// elements); platform/sim holds the simulated desktop.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/page/role.h"
#include "platform/ax_names.h"
#include "platform/geometry.h"

namespace orvak {
// Only named here: the walk's rules reach just the files that read them.
struct TreeRules;
}  // namespace orvak

namespace orvak::ax {

enum class Error : std::uint8_t {
  success,
  failure,          // anything else: an error reply none of the others names, an answer that makes no sense
  illegalArgument,  // the request cannot be asked: no element, a parameter of the wrong kind or out of range
  invalidElement,   // the element, or the application holding it, is gone
  cannotComplete,   // no answer within the time-out, or the application declined to act
  unsupported,      // the element has no such attribute, text query or action (no such interface)
  noValue,          // the attribute is supported but holds nothing now
};

// "invalidElement" and so on; "unknown" for a value outside the list.
std::string_view errorName(Error e);
// The error of that name; none for any other text.
std::optional<Error> errorNamed(std::string_view name);

// A text range in UTF-16 units.
struct Range {
  std::int64_t location = 0;
  std::int64_t length = 0;
  bool operator==(const Range&) const = default;
};

// Styled text; only its plain string crosses this layer.
struct AttributedText {
  std::string string;
  bool operator==(const AttributedText&) const = default;
};

struct Url {
  std::string absolute;
  bool operator==(const Url&) const = default;
};

class Element;
using ElementList = std::vector<Element>;
using TextList = std::vector<std::string>;

// One attribute value. An `Error` alternative stands for an attribute that could not be read, in
// the place of its value in a batched read.
class Value;

class ElementImpl;

// Either a value or the error that stood in its way.
template <class T>
struct Result {
  Error error = Error::success;
  T value{};

  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit, for `return value;`
  Result(Error e) : error(e) {}         // NOLINT
  bool ok() const { return error == Error::success; }
  explicit operator bool() const { return ok(); }
};

// What a walk of a whole subtree is about to read, so that a backend whose requests are slow one
// at a time can fetch it ahead, many requests in flight at once. The walk asks, of every element it
// visits: role, subrole, children, position, size, title, description, domClassList, domIdentifier
// and hidden; the text of its value (value, numberOfCharacters, the stringForRange query),
// selectedTextRange of text areas and url of web areas. It skips hidden elements with their
// subtrees, elements deeper than `maxDepth`, the children of secure fields and of value-text roles
// whose value holds text, and visits only the first `listCap` children of a capped role.
struct SubtreeRead {
  std::size_t maxNodes = 0;
  std::int64_t maxDepth = 0;
  std::size_t listCap = 0;
  std::span<const Role> cappedRoles;
  std::span<const Role> valueTextRoles;
  std::span<const Role> secureRoles;
  std::size_t maxTextBytes = 0;  // texts are asked until this much came (0: no bound)
  // No text is asked: the walk asks for itself those it takes (a part of a long document's).
  bool textsLeftToTheWalk = false;
  std::uint64_t deadlineNs = 0;  // monotonic; the read ahead stops there with what it has
};
// Keeps answers fetched ahead in use; once released, every request goes to the application again.
using ReadAhead = std::shared_ptr<const void>;

class Element {
 public:
  Element() = default;  // refers to nothing; every request gives illegalArgument
  explicit Element(std::shared_ptr<const ElementImpl> impl) : impl_(std::move(impl)) {}

  explicit operator bool() const { return impl_ != nullptr; }
  // Same element of the same application (not merely the same handle).
  bool operator==(const Element& other) const;
  std::size_t hash() const;

  Result<Value> attribute(Attribute name) const;
  // One request for several attributes. The request as a whole can fail (the element is gone,
  // the application did not answer); otherwise each attribute that could not be read holds its
  // error in its own place, and the list has one value per name.
  Result<std::vector<Value>> attributes(std::span<const Attribute> names) const;
  Result<Value> parameterizedAttribute(Query name, const Value& parameter) const;
  // The same query of several parameters at once, one answer per parameter in their order: a
  // backend whose questions each cost a round trip sends them all before the first answer comes.
  std::vector<Result<Value>> parameterizedAttributes(Query name, std::span<const Value> parameters) const;
  Error setAttribute(Attribute name, const Value& value) const;
  Error performAction(Action action) const;
  // Scrolls whatever holds the element so that its top-left corner lands at `point`, given in the
  // coordinates its position is told in, as near as the scrolling allows.
  Error scrollTo(Point point) const;
  // Bounds every later request to this element; on the system-wide element it sets the default
  // for every element of the process that has none of its own. 0 restores the default.
  Error setMessagingTimeout(double seconds) const;
  // The longest the next request to this element may wait, in seconds: its own time-out, else the
  // process's, else the backend's; infinity when nothing bounds it (and for no element).
  double messagingTimeout() const;
  // The deepest element under a screen point: of any application when asked of the system-wide
  // element, of that application when asked of an application element.
  Result<Element> elementAtPosition(double x, double y) const;
  Result<pid_t> pid() const;
  // Fetches the subtree below this element as `read` describes, blocking until it is fetched or
  // the deadline passes. While the handle is held, what was fetched answers the walk's requests;
  // a value that is not text (a slider's number), which the walk never reads, then reads as
  // absent. Backends that answer quickly anyway fetch nothing and give an empty handle.
  ReadAhead readAhead(const SubtreeRead& read) const;
  // The same element, its subtree read by `rules` (core/page/tree_rules.h): what is a document,
  // what hides an element. Equal to this element; the elements below it inherit the rules. A
  // backend without such rules gives the element unchanged.
  Element readBy(const TreeRules& rules) const;

  const ElementImpl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const ElementImpl> impl_;
};

class Value {
 public:
  using Variant = std::variant<std::string, AttributedText, double, bool, Point, Size, Rect, Range, Url, Element,
                               ElementList, TextList, Role, Subrole, Error>;

  Value() : v_(Error::noValue) {}
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Value>) &&
             (!std::is_same_v<std::remove_cvref_t<T>, const char*>) && (!std::is_arithmetic_v<std::remove_cvref_t<T>>)
  Value(T&& v) : v_(std::forward<T>(v)) {}  // NOLINT: implicit on purpose, like the variant
  Value(const char* text) : v_(std::string(text)) {}
  Value(bool b) : v_(b) {}
  Value(double n) : v_(n) {}
  Value(std::int64_t n) : v_(static_cast<double>(n)) {}
  Value(int n) : v_(static_cast<double>(n)) {}

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  // The alternative T, or null.
  template <class T>
  const T* as() const {
    return std::get_if<T>(&v_);
  }
  const Variant& variant() const { return v_; }
  bool operator==(const Value&) const = default;

 private:
  Variant v_;
};

// What a backend provides for one element. Implementations are immutable handles onto their
// backend's state and must be safe to call from any thread.
class ElementImpl {
 public:
  virtual ~ElementImpl() = default;
  virtual bool sameElement(const ElementImpl& other) const = 0;
  virtual std::size_t hash() const = 0;
  virtual Result<Value> attribute(Attribute name) const = 0;
  virtual Result<std::vector<Value>> attributes(std::span<const Attribute> names) const = 0;
  virtual Result<Value> parameterizedAttribute(Query name, const Value& parameter) const = 0;
  // One question after another unless the backend asks them together.
  virtual std::vector<Result<Value>> parameterizedAttributes(Query name, std::span<const Value> parameters) const;
  // Sends now what `attributes(names)` will ask, for that call a moment later to take its answer:
  // several elements' questions then cost one round trip (attributesOfEach). A backend that asks
  // nothing ahead ignores it.
  virtual void askAhead(std::span<const Attribute> names) const { (void)names; }
  virtual Error setAttribute(Attribute name, const Value& value) const = 0;
  virtual Error performAction(Action action) const = 0;
  virtual Error scrollTo(Point) const { return Error::unsupported; }
  virtual Error setMessagingTimeout(double seconds) const = 0;
  virtual double messagingTimeout() const { return std::numeric_limits<double>::infinity(); }
  virtual Result<Element> elementAtPosition(double x, double y) const = 0;
  virtual Result<pid_t> pid() const = 0;
  virtual ReadAhead readAhead(const SubtreeRead&) const { return nullptr; }
  // A copy of this element that reads its subtree by `rules`; none to keep this one.
  virtual std::shared_ptr<const ElementImpl> readBy(const TreeRules&) const { return nullptr; }
};

// `names` of each of `elements`, as `Element::attributes` answers them, in the elements' order: a
// backend whose questions each cost a round trip sends them all before the first answer comes.
std::vector<Result<std::vector<Value>>> attributesOfEach(std::span<const Element> elements,
                                                         std::span<const Attribute> names);

// One change an application told of (System::watchChanges).
struct Change {
  enum class Kind {
    content,    // what a read would see may differ: children, text, a state that shows or loads;
                // at or below `source` when the desktop tells where
    text,       // `source`'s text changed; nothing else did
    showing,    // `source` came into or went out of view (its showing state); nothing else did
    caret,      // a caret moved, or the selection changed, in `source`'s text; nothing else did
    activated,  // one of its windows came to the front; nothing inside it changed
    switched,   // the desktop's accessibility (or screen reader) was switched on or off: a program
                // may have made its tree anew without telling of each element
    gone,       // `source` ended: only what holds it changed (a program ends elements it made for
                // earlier questions, which no walk holds)
  };
  Kind kind = Kind::content;
  Element source;  // where it happened, when the desktop tells; for a text, a caret and an end always
};

// Hears an application's changes while it is held (System::watchChanges).
class ChangeWatch {
 public:
  virtual ~ChangeWatch() = default;
  // Returns once every change the application told of before the call has reached `changed`: a
  // round trip to the service, behind every change still on its way; false when that took longer
  // than `seconds`.
  virtual bool catchUp(double seconds) = 0;
  // Whether a change of `element` would be heard: a program may show a part of its window from
  // a process of its own (a web engine's page process), whose changes a watch begun before that
  // process came does not hear.
  virtual bool hears(const Element& element) const {
    (void)element;
    return true;
  }
};

// The service as a whole.
class System {
 public:
  virtual ~System() = default;
  // Whether this process may use the interface; with `prompt`, the desktop also asks the user to
  // grant it (the answer is still the current one).
  virtual bool isProcessTrusted(bool prompt = false) = 0;
  // Asks to be told (`changed`, on any thread) whenever trust may have changed, so nobody has to
  // ask again and again; false when this desktop cannot tell, and asking is the only way.
  virtual bool watchTrust(std::function<void()> changed) {
    (void)changed;
    return false;
  }
  // The element standing for the whole desktop: element at a point, the process-wide time-out.
  virtual Element systemWide() = 0;
  // The root element of an application's tree (its windows, focused window, focused element).
  virtual Element application(pid_t pid) = 0;
  // Tells `changed` (on any thread, as often as it happens) whenever the application's tree may
  // have changed in a way a read would see: children added or removed, text changed, a state
  // that shows, hides or loads changed, the caret moved, a document finished loading, a window
  // was activated, the desktop's accessibility switched. The watch lasts while the handle is
  // held; none when this desktop cannot tell (then only asking again tells).
  virtual std::shared_ptr<ChangeWatch> watchChanges(pid_t pid, std::function<void(const Change&)> changed) {
    (void)pid;
    (void)changed;
    return nullptr;
  }
  // Tells `moved` (on any thread) of the text element each time a program reports that its caret
  // moved there, as a click in its text does (the element's selected text range then tells where):
  // where the pointer cannot be followed (a Wayland window), that is where the user last put their
  // place. Lasts while the handle is held; none when this desktop cannot tell.
  virtual std::shared_ptr<ChangeWatch> watchCarets(std::function<void(const Element&)> moved) {
    (void)moved;
    return nullptr;
  }
  // Whether the tree holds this program's own windows too; a simulated desktop holds only the
  // scenes it was given.
  virtual bool holdsOwnWindows() const { return true; }
};

}  // namespace orvak::ax

template <>
struct std::hash<orvak::ax::Element> {
  std::size_t operator()(const orvak::ax::Element& e) const noexcept { return e.hash(); }
};
