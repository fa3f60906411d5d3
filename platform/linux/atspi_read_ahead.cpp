// Reading a whole subtree ahead of a walk.
//
// One request to another program costs a round trip through the bus, and a walk that asks one
// element at a time waits for every one of them. Here the elements the walk will visit are asked
// for many at a time: each is read in two steps (first what every element needs, then what its
// role and first answers call for), and up to `kWindow` requests of any elements are in flight at
// once, taken in the order the walk will visit the elements, so that a read cut by its deadline
// holds the first part of the walk. What comes back is kept on each element (AtspiElement::
// Fetched) and answers the walk's requests while the caller holds the lease.
//
// Per element, where the live requests ask role, states, attributes, interfaces, name,
// description, children and extents one call each and the text besides, this asks the role, the
// states, the interfaces and all accessible properties at once (name, description, object
// attributes, child count), then the extents, the children only where there are any and the text
// where the walk reads it or it is cut into runs (not of a page's text leaf whose name is its
// text, as Chromium's are); URLs and carets only of the roles the walk reads them from (a caret
// with the text, where the caret may be in any text). Nothing is
// asked of an interface the element does not list: a toolkit's bridge may crash on such a request
// (Evince's did, on Text asked of its tool bars). A text run costs one request (its extents),
// a run of all its parent's text none (its parent's extents are its own).
//
// Below a web page the roles, visibility and interfaces of all elements come in a few requests for
// the whole document, where its program answers collection queries faithfully: one query lists
// every element below the document, one per bit of the role numbers lists the elements whose role
// differs in that bit from the commonest role of a page (its text), one lists the elements that
// are not VISIBLE, one those that are not SHOWING, and one per interface the backend looks for
// those that implement it. An element the lists name is asked only its properties, extents,
// children and text (and its states where the role's mapping reads them); one they call hidden is
// asked its states first, and nothing more when those agree. Each query walks the whole document
// inside the program, so there are few of them, where asking each element for its interfaces
// was a fifth of a page's requests.
//
// The walk of a window of a program whose bridge lists all its objects at once (at-spi2's bridge
// for ATK toolkits), where the program's rules say the list is short, starts with that list: an
// element it holds is asked neither its role, its states nor its interfaces, a hidden one nothing
// at all, and one whose children it holds, as many as the element counts, not its children; its
// properties and extents go out together. What the list leaves out is asked as above.
#include <algorithm>
#include <array>
#include <bit>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "core/text/text.h"
#include "platform/linux/atspi_element.h"
#include "platform/linux/atspi_object_cache.h"
#include "platform/linux/atspi_text_runs.h"

namespace orvak::atspi {

namespace {

// Requests in flight at once. The program answers them one after another; enough must wait at
// its end that it never runs dry while our replies travel back.
constexpr std::size_t kWindow = 384;

constexpr std::uint32_t kCanonicalOrder = ATSPI_Collection_SORT_ORDER_CANONICAL;
constexpr std::int32_t kMatchAll = ATSPI_Collection_MATCH_ALL;
constexpr std::int32_t kMatchAny = ATSPI_Collection_MATCH_ANY;
constexpr std::int32_t kMatchNone = ATSPI_Collection_MATCH_NONE;
// Role numbers are below ATSPI_ROLE_LAST_DEFINED: this many bits tell them apart.
constexpr int kRoleBits = std::bit_width(static_cast<unsigned>(ATSPI_ROLE_LAST_DEFINED) - 1);
static_assert((1U << kRoleBits) >= ATSPI_ROLE_LAST_DEFINED, "the role queries tell every role number apart");
// Most elements of a page are its text: the role queries list the elements whose role differs
// from it in a bit, so that a text element is in none of them.
constexpr std::uint32_t kCommonRole = ATSPI_ROLE_STATIC;
// The interfaces the backend looks for in an element's list (AtspiElement::Facts::has), by the
// name a collection query matches them on: the toolkits' bridge compares the short name, in any
// case, and tells whether the object implements the interface exactly as its own list of
// interfaces does. The others an element may list (an image, a selection, a table cell) nothing
// looks for.
struct QueriedInterface {
  const char* matchedAs;
  const char* listedAs;
};
constexpr std::array kQueriedInterfaces = {
    QueriedInterface{"Action", kAction},       QueriedInterface{"Component", kComponent},
    QueriedInterface{"Text", kText},           QueriedInterface{"Hypertext", kHypertext},
    QueriedInterface{"Table", kTable},         QueriedInterface{"Value", kValueInterface},
    QueriedInterface{"Document", kDocument},
};
// What every object of a toolkit's bridge lists besides (at-spi2's bridge matches neither by name).
constexpr std::array kEveryObjectsInterfaces = {kAccessible, kCollection};

// One query for all elements, one per role bit, one for the elements that are not VISIBLE, one
// for those that are not SHOWING, one per interface looked for.
constexpr int kNotVisibleQuery = 1 + kRoleBits;
constexpr int kNotShowingQuery = kNotVisibleQuery + 1;
constexpr int kFirstInterfaceQuery = kNotShowingQuery + 1;
constexpr int kMatchQueries = kFirstInterfaceQuery + static_cast<int>(kQueriedInterfaces.size());
constexpr std::uint64_t kVisible = std::uint64_t{1} << static_cast<std::uint32_t>(State::visible);
constexpr std::uint64_t kShowing = std::uint64_t{1} << static_cast<std::uint32_t>(State::showing);

// Containers whose children are often hidden: a tool bar's items that do not fit, a menu's items.
bool keepsHidden(std::uint32_t role) {
  constexpr std::array kRoles = {Role::toolBar, Role::menuBar, Role::menu, Role::popupMenu};
  return std::find(kRoles.begin(), kRoles.end(), static_cast<Role>(role)) != kRoles.end();
}

bool isDocument(Role r) { return r == Role::documentWeb || r == Role::documentFrame || r == Role::documentEmail; }

// A set of small numbers as the interface sends it: bit n%32 of word n/32.
std::vector<std::int32_t> bitArray(std::span<const std::uint32_t> numbers) {
  std::vector<std::int32_t> words;
  for (const std::uint32_t n : numbers) {
    if (words.size() <= n / 32) words.resize(n / 32 + 1);
    words[n / 32] = static_cast<std::int32_t>(static_cast<std::uint32_t>(words[n / 32]) | (1U << (n % 32)));
  }
  return words;
}

// The match rule of query `q` of a document (see kMatchQueries).
dbus::Struct matchRule(int q) {
  std::vector<std::uint32_t> roles;
  std::vector<std::uint32_t> states;
  std::int32_t stateMatch = kMatchAll;
  std::vector<std::string> interfaces;
  if (q >= kFirstInterfaceQuery) {
    interfaces.emplace_back(kQueriedInterfaces[static_cast<std::size_t>(q - kFirstInterfaceQuery)].matchedAs);
  } else if (q >= 1 && q <= kRoleBits) {
    for (std::uint32_t r = 0; r < ATSPI_ROLE_LAST_DEFINED; ++r) {
      if (((r ^ kCommonRole) >> (q - 1)) & 1U) roles.push_back(r);
    }
  } else if (q == kNotVisibleQuery || q == kNotShowingQuery) {
    states.push_back(static_cast<std::uint32_t>(q == kNotVisibleQuery ? State::visible : State::showing));
    stateMatch = kMatchNone;
  }
  const std::int32_t roleMatch = roles.empty() ? kMatchAll : kMatchAny;
  return {{bitArray(states), stateMatch, dbus::StringMap{}, kMatchAll, bitArray(roles), roleMatch,
           std::move(interfaces), kMatchAll, false}};
}

bool contains(std::span<const orvak::Role> list, orvak::Role role) {
  return std::find(list.begin(), list.end(), role) != list.end();
}

// The properties of a Properties.GetAll reply by name (a dictionary of strings when every
// property is one).
std::map<std::string, dbus::Value> propertiesOf(const dbus::Value& v) {
  std::map<std::string, dbus::Value> out;
  if (const auto* m = v.map()) {
    for (const auto& [key, value] : *m) out[key] = dbus::Value{value};
  } else if (const auto* pairs = v.list()) {
    for (const auto& p : *pairs) {
      const auto* kv = p.list();
      if (kv && kv->size() == 2 && (*kv)[0].text()) out[*(*kv)[0].text()] = (*kv)[1];
    }
  }
  return out;
}

dbus::Reply replyOf(dbus::Value v) {
  dbus::Reply r;
  r.values.push_back(std::move(v));
  return r;
}

}  // namespace

class ReadAheadRun {
 public:
  ReadAheadRun(const AtspiElement& root, const ax::SubtreeRead& read)
      : read_(read),
        window_(root.rules_.questionsAtOnce > 0 ? std::min(kWindow, root.rules_.questionsAtOnce) : kWindow) {
    lease_ = std::make_shared<int>(0);
    Node n;
    n.element = &root;
    nodes_.push_back(std::move(n));
    visited_.insert(root.ref_);
    if (asksForObjects(root)) takeObjects(root);
    ready(0);
  }

  ax::ReadAhead run() {
    while (true) {
      if (past()) break;
      while (inFlight_.size() < window_ && !ready_.empty()) {
        std::pop_heap(ready_.begin(), ready_.end(), later());
        const std::size_t i = ready_.back();
        ready_.pop_back();
        start(i);
      }
      if (inFlight_.empty()) break;
      Request r = std::move(inFlight_.front());
      inFlight_.pop_front();
      received(r.node, r.ask, r.query, r.reply.wait());
    }
    return lease_;
  }


 private:
  enum class Ask { role, states, interfaces, all, extents, attributes, name, description, children, ready, count, text,
                   marker, selection, caret, document, matches };

  // An element below a document as the document's collection queries list it.
  struct Matched {
    std::uint32_t roleBits = 0;  // where the role differs from kCommonRole
    bool visible = true;
    bool showing = true;
    bool listed = false;  // by the query for all elements: role and visibility are known
    std::uint32_t interfaces = 0;  // bit n: implements kQueriedInterfaces[n]
    std::uint32_t role() const { return kCommonRole ^ roleBits; }
    std::vector<std::string> interfaceList() const {
      std::vector<std::string> out(kEveryObjectsInterfaces.begin(), kEveryObjectsInterfaces.end());
      for (std::size_t k = 0; k < kQueriedInterfaces.size(); ++k) {
        if ((interfaces >> k) & 1U) out.emplace_back(kQueriedInterfaces[k].listedAs);
      }
      return out;
    }
  };
  struct MatchTable {
    std::map<dbus::ObjectRef, Matched> elements;
    int waiting = kMatchQueries;
    bool failed = false;
  };

  struct Node {
    const AtspiElement* element = nullptr;
    ax::Element handle;  // keeps the element alive (the root is the caller's)
    std::vector<std::uint32_t> path;  // child indices from the root: the walk's visiting order
    std::int64_t depth = 0;
    int waiting = 0;
    bool factsAsked = false;  // role, properties and extents
    bool interfacesAsked = false;
    ax::Error propertiesError = ax::Error::success;  // of the request for all properties
    bool second = false;      // the second step was asked
    bool textAsked = false;
    bool textWithheld = false;  // the read had taken all the text it takes
    std::int64_t textRange = 0;  // code points asked
    std::int64_t textCount = 0;  // code points the element counts
    std::size_t textReserved = 0;  // of the read's text bound, while a text of known length is asked
    std::optional<std::int64_t> childCount;
    bool statesFirst = true;  // its states are asked before its other facts (see start())
    std::optional<Matched> matched;  // role and visibility from a document's collection queries
    std::optional<std::size_t> table;  // of a document: its collection queries' answers
    const CachedObject* cached = nullptr;  // what the program's list of its objects says
    bool extentsAsked = false;
    dbus::List listedChildren;
    dbus::Reply role, states, interfaces, children, text, marker;
    AtspiElement::Fetched fetched;
  };

  struct Request {
    dbus::PendingReply reply;
    std::size_t node;
    Ask ask;
    int query = 0;  // of Ask::matches
  };

  bool past() const { return read_.deadlineNs != 0 && dispatch::monotonicNanos() >= read_.deadlineNs; }

  // Heap order: the element the walk visits first on top.
  struct Later {
    const std::deque<Node>* nodes;
    bool operator()(std::size_t a, std::size_t b) const { return (*nodes)[a].path > (*nodes)[b].path; }
  };
  Later later() const { return {&nodes_}; }

  void ready(std::size_t i) {
    ready_.push_back(i);
    std::push_heap(ready_.begin(), ready_.end(), later());
  }

  void ask(std::size_t i, Ask what, const char* interface, const char* method, std::vector<dbus::Arg> args = {},
           int query = 0) {
    const AtspiElement& e = *nodes_[i].element;
    ++nodes_[i].waiting;
    inFlight_.push_back({e.bus_->send(e.call(interface, method, std::move(args)), e.timeout()), i, what, query});
  }

  void start(std::size_t i) {
    const AtspiElement& e = *nodes_[i].element;
    if (e.kind_ == AtspiElement::Kind::textRun) {
      Node& run = nodes_[i];
      ++run.waiting;
      inFlight_.push_back({e.bus_->send(e.runExtentsCall(), e.timeout()), i, Ask::extents, 0});
      return;
    }
    Node& n = nodes_[i];
    if (e.inDocument_) n.matched = matched(e.ref_);
    if (!n.matched) {
      // The list is one program's: an element of another (a plug embedded in the window) has
      // paths of its own that may well be the same.
      if (const auto it = objects_.find(e.ref_.path); it != objects_.end() && e.ref_.bus == objectsBus_) {
        startListed(i, it->second);
        return;
      }
    }
    if (n.matched) {
      auto& facts = n.fetched.facts;
      facts.role = n.matched->role();
      facts.states = (n.matched->visible ? kVisible : 0) | (n.matched->showing ? kShowing : 0);
      facts.statesKnown = kVisible | kShowing;
      facts.statesRead = true;
      if (listsProperties(e)) facts.interfaces = n.matched->interfaceList();
      if (e.hidden(States{facts.states}, facts.role)) {
        // The lists describe the page when the document answered; a script may have shown the
        // element since (Chromium's lists were also seen to call a third of a large page hidden
        // on one walk and none of it on the next). Its own states decide, as in a walk that asks
        // one element at a time: a request for the few elements a page hides.
        ask(i, Ask::states, kAccessible, "GetState");
        return;
      }
      if (mappingReadsStates(facts.role)) ask(i, Ask::states, kAccessible, "GetState");
      askFacts(i);
      return;
    }
    ask(i, Ask::states, kAccessible, "GetState");
    // A program's own tool bars and menus keep many hidden elements: there the states go first,
    // and a hidden element costs nothing more. Inside a page hardly any element is hidden, nor
    // elsewhere in a program whose rules say so: there an element is asked everything at once.
    if (e.inDocument_ || e.topLevel_ || !n.statesFirst) askFacts(i);
  }

  // Only the walk of a whole window asks for the list: a part walked again is a few elements, and
  // the list is the whole program's.
  bool asksForObjects(const AtspiElement& root) {
    return root.kind_ == AtspiElement::Kind::object && root.topLevel_ && !root.rules_.cautious &&
           root.rules_.asksForItsObjects && bridgeRulesOf(toolkit(root)).listsItsObjects;
  }

  void takeObjects(const AtspiElement& root) {
    const auto started = dispatch::monotonicNanos();
    double wait = root.timeout();
    if (read_.deadlineNs != 0) {
      // A wait of 0 would be the process's own time-out.
      if (read_.deadlineNs <= started) return;
      wait = std::min(wait, static_cast<double>(read_.deadlineNs - started) / 1e9);
    }
    const auto reply = root.bus_->call(objectCacheCall(root.ref_.bus), wait);
    objects_ = objectCacheOf(reply, root.ref_.bus);
    objectsBus_ = root.ref_.bus;
    Log::write("Accessibility: " + std::to_string(objects_.size()) + " objects listed by " + root.ref_.bus + " in " +
               std::to_string((dispatch::monotonicNanos() - started) / 1000) + " us" +
               (reply.ok() ? std::string() : " (" + reply.errorName + ")"));
  }

  // An element the program's list holds: its role, states and interfaces are known, and a hidden
  // one is done.
  void startListed(std::size_t i, const CachedObject& listed) {
    Node& n = nodes_[i];
    const AtspiElement& e = *n.element;
    n.cached = &listed;
    auto& facts = n.fetched.facts;
    facts.role = listed.role;
    facts.states = listed.states;
    facts.statesRead = true;
    facts.interfaces = listed.interfaces;
    if (e.hidden(States{facts.states}, facts.role)) {
      n.fetched.hidden = true;
      publish(i);
      return;
    }
    n.factsAsked = true;
    if (listsProperties(e)) {
      ask(i, Ask::all, kProperties, "GetAll", {std::string(kAccessible)});
    } else {
      takeProperties(i, dbus::Reply{});
    }
    if (facts.has(kComponent)) {
      n.extentsAsked = true;
      ask(i, Ask::extents, kComponent, "GetExtents", {kScreenCoords});
    }
    if (n.waiting == 0) firstDone(i);
  }

  // The element as a finished collection query of a document above it lists it.
  std::optional<Matched> matched(const dbus::ObjectRef& ref) const {
    for (const MatchTable& t : tables_) {
      if (t.waiting > 0 || t.failed) continue;
      if (const auto it = t.elements.find(ref); it != t.elements.end() && it->second.listed) return it->second;
    }
    return std::nullopt;
  }

  void askFacts(std::size_t i) {
    nodes_[i].factsAsked = true;
    if (!nodes_[i].matched) ask(i, Ask::role, kAccessible, "GetRole");
    // A listed element's interfaces are known; its properties' answer tells whether it is still
    // there. Where properties are asked one by one, its interfaces tell that.
    const bool listsProperties = this->listsProperties(*nodes_[i].element);
    if (!nodes_[i].matched || !listsProperties) {
      nodes_[i].interfacesAsked = true;
      ask(i, Ask::interfaces, kAccessible, "GetInterfaces");
    }
    if (listsProperties) {
      ask(i, Ask::all, kProperties, "GetAll", {std::string(kAccessible)});
    } else {
      takeProperties(i, dbus::Reply{});
    }
  }

  bool listsProperties(const AtspiElement& e) { return bridgeRulesOf(toolkit(e)).listsProperties; }
  bool answersCollections(const AtspiElement& e) { return bridgeRulesOf(toolkit(e)).answersCollections; }

  const std::string& toolkit(const AtspiElement& e) {
    auto it = toolkits_.find(e.ref_.bus);
    if (it == toolkits_.end()) it = toolkits_.emplace(e.ref_.bus, e.bus_->toolkitOf(e.ref_.bus, e.timeout())).first;
    return it->second;
  }

  // The collection queries of the document at node `i`, answered before its children, so that
  // they are in when the walk meets the elements below.
  void askMatches(std::size_t i) {
    nodes_[i].table = tables_.size();
    tables_.emplace_back();
    for (int q = 0; q < kMatchQueries; ++q) {
      ask(i, Ask::matches, kCollection, "GetMatches", {matchRule(q), kCanonicalOrder, std::int32_t{0}, true}, q);
    }
  }

  void takeMatches(const Node& document, int q, const dbus::Reply& reply) {
    MatchTable& t = tables_[*document.table];
    --t.waiting;
    const dbus::List* list = reply.ok() ? reply.first().list() : nullptr;
    if (!list) {
      t.failed = true;
      return;
    }
    for (const auto& v : *list) {
      const auto* ref = v.object();
      if (!ref) continue;
      Matched& m = t.elements[*ref];
      if (q == 0) {
        m.listed = true;
      } else if (q <= kRoleBits) {
        m.roleBits |= 1U << (q - 1);
      } else if (q == kNotVisibleQuery) {
        m.visible = false;
      } else if (q == kNotShowingQuery) {
        m.showing = false;
      } else {
        m.interfaces |= 1U << (q - kFirstInterfaceQuery);
      }
    }
  }

  void received(std::size_t i, Ask what, int query, dbus::Reply reply) {
    Node& n = nodes_[i];
    --n.waiting;
    auto& f = n.fetched;
    switch (what) {
      case Ask::role: n.role = std::move(reply); break;
      case Ask::states: n.states = std::move(reply); break;
      case Ask::interfaces: n.interfaces = std::move(reply); break;
      case Ask::extents: f.extents = std::move(reply); break;
      case Ask::all: takeProperties(i, reply); break;
      case Ask::attributes:
        if (const auto* m = reply.first().map()) f.facts.attributes = *m;
        break;
      case Ask::name: f.name = std::move(reply); break;
      case Ask::description: f.description = std::move(reply); break;
      case Ask::children: n.children = std::move(reply); break;
      case Ask::ready:
        if (AtspiElement::placesFirstCharacter(reply)) {
          askText(i);
        } else {
          n.text = replyOf(dbus::Value{std::string()});
        }
        break;
      case Ask::count: takeCount(i, std::move(reply)); break;
      case Ask::text: n.text = std::move(reply); break;
      case Ask::marker: n.marker = std::move(reply); break;
      case Ask::selection: f.selection = std::move(reply); break;
      case Ask::caret: f.caret = std::move(reply); break;
      case Ask::document: f.document = std::move(reply); break;
      case Ask::matches: takeMatches(n, query, reply); break;
    }
    if (n.waiting > 0) return;
    if (n.element->kind_ == AtspiElement::Kind::textRun) {
      publish(i);
    } else if (!n.factsAsked) {
      statesDone(i);
    } else if (!n.second) {
      firstDone(i);
    } else {
      secondDone(i);
    }
  }

  // Name, description, attributes and the child count in one reply; what a program leaves out
  // of it is asked for by itself.
  void takeProperties(std::size_t i, const dbus::Reply& reply) {
    Node& n = nodes_[i];
    n.propertiesError = errorOf(reply);
    const auto props = reply.ok() && !reply.values.empty() ? propertiesOf(reply.first())
                                                           : std::map<std::string, dbus::Value>{};
    const auto take = [&](const char* key, dbus::Reply& into, Ask what) {
      if (const auto it = props.find(key); it != props.end() && it->second.text()) {
        into = replyOf(it->second);
      } else {
        ask(i, what, kProperties, "Get", {std::string(kAccessible), std::string(key)});
      }
    };
    take("Name", n.fetched.name, Ask::name);
    take("Description", n.fetched.description, Ask::description);
    if (const auto it = props.find("Attributes"); it != props.end() && it->second.map()) {
      n.fetched.facts.attributes = *it->second.map();
    } else {
      ask(i, Ask::attributes, kAccessible, "GetAttributes");
    }
    if (const auto it = props.find("ChildCount"); it != props.end()) n.childCount = it->second.integer();
  }

  // The states came first: a hidden element is done, any other is asked the rest.
  void statesDone(std::size_t i) {
    Node& n = nodes_[i];
    const auto err = errorOf(n.states);
    // A container or document the rules judge apart waits for its role (AtspiElement::hidden).
    const TreeRules& rules = n.element->rules_;
    if (err == ax::Error::success && n.element->hidden(States{stateBits(n.states.first())}) &&
        !rules.unmarkedHolders && !rules.holdersPlacedUnscrolled) {
      n.fetched.hidden = true;
      n.fetched.facts.states = stateBits(n.states.first());
      n.fetched.facts.statesRead = true;
      publish(i);
      return;
    }
    askFacts(i);
  }

  // Role, states, interfaces and properties are in: the element fails, is hidden, or its second
  // step goes out.
  void firstDone(std::size_t i) {
    Node& n = nodes_[i];
    takeInterfaces(n);
    if (failedOrHidden(n)) {
      publish(i);
      return;
    }
    n.second = true;
    askSecondStep(i);
  }

  void takeInterfaces(Node& n) {
    if (!n.interfacesAsked || !n.interfaces.ok()) return;
    if (const auto* l = n.interfaces.first().list()) {
      for (const auto& v : *l) {
        if (const auto* s = v.text()) n.fetched.facts.interfaces.push_back(*s);
      }
    }
  }

  // Whether the first step's answers end the element: it failed, or it is hidden. Its role and
  // states are taken meanwhile.
  bool failedOrHidden(Node& n) {
    const AtspiElement& e = *n.element;
    auto& f = n.fetched;
    if (n.cached) {
      // Listed a moment ago, and not hidden then; gone since, it fails as its role would have.
      if (n.propertiesError == ax::Error::invalidElement || n.propertiesError == ax::Error::cannotComplete) {
        f.failed = n.propertiesError;
        return true;
      }
      return false;
    }
    if (n.matched) {
      // Listed a moment ago; gone since, it fails as its role request would have.
      if (const auto err = n.interfacesAsked ? errorOf(n.interfaces) : n.propertiesError;
          err == ax::Error::invalidElement || err == ax::Error::cannotComplete) {
        f.failed = err;
        return true;
      }
      // States asked where the mapping reads them.
      if (n.states.ok() && !n.states.values.empty()) {
        f.facts.states = stateBits(n.states.first());
        f.facts.statesKnown = ~std::uint64_t{0};
        if (e.hidden(States{f.facts.states}, f.facts.role)) {
          f.hidden = true;
          return true;
        }
      }
    } else {
      if (const auto err = errorOf(n.role); err != ax::Error::success) {
        f.failed = (err == ax::Error::invalidElement || err == ax::Error::cannotComplete) ? err : ax::Error::failure;
        return true;
      }
      f.facts.role = static_cast<std::uint32_t>(n.role.first().integer().value_or(0));
      if (const auto err = errorOf(n.states); err == ax::Error::invalidElement || err == ax::Error::cannotComplete) {
        f.failed = err;
        return true;
      }
      if (n.states.ok()) {
        f.facts.states = stateBits(n.states.first());
        f.facts.statesRead = true;
      }
      if (f.facts.statesRead && e.hidden(States{f.facts.states}, f.facts.role)) {
        f.hidden = true;
        return true;
      }
    }
    return false;
  }

  // What the element's role and interfaces call for: its page's elements, its place, its
  // children, its text and, of a text area, its selection and caret.
  void askSecondStep(std::size_t i) {
    Node& n = nodes_[i];
    const AtspiElement& e = *n.element;
    auto& f = n.fetched;
    const auto role = static_cast<Role>(f.facts.role);
    const auto& facts = f.facts;
    // A page's elements are listed by its document, unless a document above has listed them.
    if (isDocument(role) && n.childCount != 0 && !n.matched && facts.has(kCollection) && answersCollections(e)) {
      askMatches(i);
    }
    if (facts.has(kComponent) && !n.extentsAsked) ask(i, Ask::extents, kComponent, "GetExtents", {kScreenCoords});
    if (n.childCount != 0 && !AtspiElement::listsEveryCell(facts, n.childCount) && !e.closedMenu(facts)) {
      if (const auto* listed = listedChildren(n)) {
        n.children = replyOf(dbus::Value{*listed});
      } else {
        ask(i, Ask::children, kAccessible, "GetChildren");
      }
    }
    const MappedRole mapped = mapRole(f.facts.role, f.facts.attributes, States{f.facts.states});
    // The walk reads the text of an element without children and of a text role; elsewhere it
    // serves only to cut the text into runs between the children, which some programs never need.
    if (asksText(n) && (n.childCount == 0 || contains(read_.valueTextRoles, mapped.role) || !e.givesRunsAsChildren())) {
      askTextWhenReady(i);
    }
    if (mapped.role == orvak::Role::textArea && facts.has(kText)) askCaret(i);
    if (mapped.role == orvak::Role::webArea && facts.has(kDocument)) ask(i, Ask::document, kDocument, "GetAttributes");
    if (n.waiting == 0) secondDone(i);
  }

  // The element's children from the program's list, where it holds as many as the element counts
  // now.
  static const dbus::List* listedChildren(Node& n) {
    if (!n.cached || !n.cached->children || n.childCount != static_cast<std::int64_t>(n.cached->children->size())) {
      return nullptr;
    }
    n.listedChildren.clear();
    for (const auto& ref : *n.cached->children) n.listedChildren.push_back(dbus::Value{ref});
    return &n.listedChildren;
  }

  void askCaret(std::size_t i) {
    ask(i, Ask::selection, kText, "GetSelection", {std::int32_t{0}});
    ask(i, Ask::caret, kProperties, "Get", {std::string(kText), std::string("CaretOffset")});
  }

  // Where the caret may be in any text (TreeRules::caretInAnyText), the walk asks every text it
  // takes for its caret and selection: asked here with the text, they come in with the rest of the
  // tree instead of one element after another once the tree is in. A text area's were asked already.
  bool asksCaretWithText(const Node& n) const {
    const auto& rules = n.element->rules_;
    const auto& f = n.fetched.facts;
    return rules.caretInAnyText && !rules.cautious &&
           mapRole(f.role, f.attributes, States{f.states}).role != orvak::Role::textArea;
  }

  bool asksText(const Node& n) const {
    const auto& facts = n.fetched.facts;
    return facts.has(kText) && facts.role != static_cast<std::uint32_t>(Role::passwordText);
  }

  // Code points a text request may still ask for: as many as the bytes the read still takes, less
  // what texts of known length already asked may bring.
  std::int64_t textLeft() const {
    if (read_.maxTextBytes == 0) return AtspiBus::kMaxTextRange;
    const std::size_t taken = textBytes_ + textReserved_;
    return taken >= read_.maxTextBytes ? 0 : static_cast<std::int64_t>(read_.maxTextBytes - taken);
  }

  // Never the whole text at once: a range, asked at once of a program that cuts a range at the
  // end of its text, else once its length is in; of a list item whose toolkit keeps its marker in
  // the text, where the marker ends too. None once the read has all the text it takes (the walk
  // asks for itself what it still wants); false then.
  bool askText(std::size_t i) {
    Node& n = nodes_[i];
    if (textLeft() == 0) {
      n.textWithheld = true;
      return false;
    }
    n.textAsked = true;
    if (const std::string* name = textInName(n)) {
      n.textRange = std::min<std::int64_t>(textLeft(), AtspiBus::kMaxTextRange);
      n.text = replyOf(dbus::Value{*name});
      return true;
    }
    if (n.element->clampsTextRanges()) {
      askTextRange(i, textLeft());
    } else {
      ask(i, Ask::count, kProperties, "Get", {std::string(kText), std::string("CharacterCount")});
    }
    if (n.fetched.facts.role == static_cast<std::uint32_t>(Role::listItem) && !n.element->givesRunsAsChildren()) {
      ask(i, Ask::marker, kText, "GetAttributeRun", {std::int32_t{0}, false});
    }
    return true;
  }

  // The text of a page's text leaf, from its name, which came with its properties: where a program
  // gives each run of a paragraph's text as a leaf of its own (Chromium), the leaf is named by its
  // text (every one of the thousands of leaves of pages compared). Not so the program's own labels
  // outside the page, which name what their text does not say (a tab's title over no text). None
  // elsewhere, and none for a leaf named nothing, whose text might still say something.
  const std::string* textInName(const Node& n) {
    const AtspiElement& e = *n.element;
    if (!e.inDocument_ || n.childCount != 0 || n.fetched.facts.role != ATSPI_ROLE_STATIC || !n.fetched.name.ok() ||
        !e.givesRunsAsChildren()) {
      return nullptr;
    }
    const std::string* name = n.fetched.name.values.empty() ? nullptr : n.fetched.name.first().text();
    return name && !name->empty() ? name : nullptr;
  }

  // The text, or of a page that fills its text in late, first whether it has (see
  // AtspiElement::waitsForItsText); false when none is asked.
  bool askTextWhenReady(std::size_t i) {
    Node& n = nodes_[i];
    if (read_.textsLeftToTheWalk) {
      n.textWithheld = true;
      return false;
    }
    if (!AtspiElement::waitsForItsText(n.fetched.facts)) return askText(i);
    n.textAsked = true;
    ++n.waiting;
    inFlight_.push_back({n.element->bus_->send(n.element->firstCharacterCall(), n.element->timeout()), i, Ask::ready, 0});
    return true;
  }

  void askTextRange(std::size_t i, std::int64_t count) {
    Node& n = nodes_[i];
    const AtspiElement& e = *n.element;
    n.textRange = std::clamp<std::int64_t>(count, 0, AtspiBus::kMaxTextRange);
    ++n.waiting;
    inFlight_.push_back({e.bus_->send(e.textRange(n.textRange), e.timeout()), i, Ask::text, 0});
    if (n.textRange > 0 && asksCaretWithText(n)) askCaret(i);
  }

  void takeCount(std::size_t i, dbus::Reply reply) {
    Node& n = nodes_[i];
    const std::int64_t count = reply.ok() ? reply.first().integer().value_or(0) : 0;
    n.textCount = count;
    if (!reply.ok()) {
      n.text = std::move(reply);  // no Text, or the element went: as the text request would say
    } else if (count <= 0) {
      n.text = replyOf(dbus::Value{std::string()});
    } else if (textLeft() == 0) {
      n.textWithheld = true;
    } else {
      askTextRange(i, std::min(count, textLeft()));
      n.textReserved = static_cast<std::size_t>(n.textRange);
      textReserved_ += n.textReserved;
    }
  }

  void secondDone(std::size_t i) {
    Node& n = nodes_[i];
    const AtspiElement& e = *n.element;
    auto& f = n.fetched;
    textReserved_ -= std::exchange(n.textReserved, 0);
    if (n.textAsked && !n.textWithheld && n.text.ok()) {
      if (const auto* s = n.text.first().text()) {
        f.text = textOfRange(*s, n.textRange);
        textBytes_ += f.text->size();
      }
    }
    dbus::Reply none;
    const AtspiElement::OwnText own{f.text, AtspiElement::markerEndOf(n.marker)};
    // GTK's bridge lists no child of a socket that holds another program's plug (WebKitGTK's web
    // view holds its page so), though it counts one and hands it out by its index.
    if (n.childCount > 0 && AtspiElement::listsNothing(n.children)) n.children = e.childrenByIndex(*n.childCount);
    auto children = AtspiElement::listsEveryCell(f.facts, n.childCount)
                        ? e.sheetCells(read_.deadlineNs)
                        : e.children(f.facts, n.childCount == 0 ? none : n.children, &own, false);
    // Without children after all, the walk reads the element's text: a third step asks it.
    if (!n.textAsked && !n.textWithheld && asksText(n) && (!children.ok() || children.value.empty())) {
      if (askTextWhenReady(i) && n.waiting > 0) return;
    }
    f.textRead = n.textAsked && !n.textWithheld;
    if (f.textRead && n.textCount > n.textRange) f.textCount = n.textCount;
    // A text left to the walk that its children are cut from (the runs between them; an Evince
    // page's links, whose text is the page's own) tells them only once read: the walk asks for
    // them itself, with the text, and nothing below is fetched ahead. Taken without it, a page
    // would be its links alone.
    const bool childrenNeedTheText = n.textWithheld && n.childCount > 0 && e.cutsTextIntoRuns(f.facts, true);
    if (!childrenNeedTheText) f.children = std::move(children);
    const auto published = publish(i);
    if (published->children && published->children->ok()) visitChildren(i, *published);
  }

  // The children the walk goes on to, as it decides.
  void visitChildren(std::size_t i, const AtspiElement::Fetched& f) {
    const Node& parent = nodes_[i];
    if (parent.depth + 1 > read_.maxDepth) return;
    MappedRole mapped = mapRole(f.facts.role, f.facts.attributes, States{f.facts.states});
    if (parent.element->topLevel_) mapped = {orvak::Role::window, Subrole::standardWindow};
    if (contains(read_.secureRoles, mapped.role)) return;
    if (mapped.subrole == Subrole::secureTextField) return;
    if (contains(read_.valueTextRoles, mapped.role) && f.text &&
        !text::trim(withoutEmbeddedObjects(*f.text)).empty()) {
      return;
    }
    const ax::ElementList& kids = f.children->value;
    std::size_t end = kids.size();
    if (contains(read_.cappedRoles, mapped.role)) end = std::min(end, read_.listCap);
    const auto& path = parent.path;
    const auto depth = parent.depth + 1;
    for (std::size_t k = 0; k < end && nodes_.size() < read_.maxNodes; ++k) {
      const auto* child = static_cast<const AtspiElement*>(kids[k].impl());
      if (!child || child->kind_ == AtspiElement::Kind::application) continue;
      // A program whose tree leads back into itself would be fetched round and round until the
      // deadline: each element is fetched once, where it is met first. Text runs are the parts
      // of their parent's text and stand for no element of their own.
      if (child->kind_ == AtspiElement::Kind::object && !visited_.insert(child->ref_).second) continue;
      Node c;
      c.element = child;
      c.handle = kids[k];
      c.path = path;
      c.path.push_back(static_cast<std::uint32_t>(k));
      c.depth = depth;
      c.statesFirst = !child->rules_.hidesOnlyInBars || parent.element->topLevel_ || keepsHidden(f.facts.role);
      nodes_.push_back(std::move(c));
      if (child->kind_ == AtspiElement::Kind::textRun && child->wholeRun_) {
        // A run of all its parent's text sits where the parent does, which the parent was just
        // asked: the same question again would bring the same answer.
        nodes_.back().fetched.extents = f.extents;
        publish(nodes_.size() - 1);
        continue;
      }
      ready(nodes_.size() - 1);
    }
  }

  std::shared_ptr<const AtspiElement::Fetched> publish(std::size_t i) {
    Node& n = nodes_[i];
    n.fetched.lease = lease_;
    auto fetched = std::make_shared<const AtspiElement::Fetched>(std::move(n.fetched));
    n.element->setFetched(fetched);
    n.fetched = {};
    n.role = n.states = n.interfaces = n.children = n.text = n.marker = {};
    return fetched;
  }

  ax::SubtreeRead read_;
  // Requests in flight at once: the window, or fewer where the program withstands fewer.
  std::size_t window_;
  std::shared_ptr<int> lease_;
  std::deque<Node> nodes_;  // grows while its elements are worked on: references stay valid
  std::set<dbus::ObjectRef> visited_;  // the elements of `nodes_`
  std::vector<std::size_t> ready_;
  std::deque<Request> inFlight_;
  std::map<std::string, std::string> toolkits_;  // by bus name
  std::deque<MatchTable> tables_;
  ObjectCache objects_;  // the program's list of its objects, where the window's walk asks for it
  std::string objectsBus_;  // the program the list is of
  std::size_t textBytes_ = 0;     // of the texts fetched
  std::size_t textReserved_ = 0;  // by texts asked whose length was known
};

ax::ReadAhead AtspiElement::readAhead(const ax::SubtreeRead& read) const {
  if (kind_ != Kind::object) return nullptr;
  return ReadAheadRun(*this, read).run();
}

}  // namespace orvak::atspi
