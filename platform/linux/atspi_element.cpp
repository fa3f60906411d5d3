#include "platform/linux/atspi_element.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "core/base/dispatch.h"
#include "core/text/code_points.h"
#include "core/text/text.h"
#include "platform/linux/atspi_roles.h"
#include "platform/linux/atspi_text_runs.h"
#include "platform/linux/text_cells.h"

namespace orvak::atspi {

namespace {

// Enum arguments go on the wire as plain numbers that nothing checks (a wrong scroll type is
// answered "true" and moves nothing): take them from at-spi2-core's names.
constexpr std::uint32_t kLineGranularity = ATSPI_TEXT_GRANULARITY_LINE;
constexpr std::uint32_t kLineStartBoundary = ATSPI_TEXT_BOUNDARY_LINE_START;
// Scrolled just far enough to be seen, as the reader's band needs.
constexpr std::uint32_t kScrollAnywhere = ATSPI_SCROLL_ANYWHERE;
// Facts and text read by one request are reused by the requests that follow it at once (a
// walk reads an element's batch and then its value): no longer than this.
constexpr std::uint64_t kReuseNs = 250'000'000;
// Bounds on what another program can make us do.
constexpr int kMaxPointDepth = 64;
// Children of one container looked at for a child that does not know its place.
constexpr std::size_t kMaxUnplacedChildren = 64;
constexpr int kMaxLines = 100'000;
constexpr std::size_t kMaxWindows = 256;

bool fresh(std::uint64_t at) { return at != 0 && dispatch::monotonicNanos() - at < kReuseNs; }

// A rectangle the program placed. What it answers while it does not know where something is
// (Gecko fills in its geometry a moment after it is first asked for) is no rectangle: a negative
// size for an element, nothing at all for a range of text.
std::optional<ax::Rect> rectOf(const dbus::List* l) {
  if (!l || l->size() != 4) return std::nullopt;
  std::array<double, 4> n{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto x = (*l)[i].integer();
    if (!x) return std::nullopt;
    n[i] = static_cast<double>(*x);
  }
  if (n[2] < 0 || n[3] < 0) return std::nullopt;
  if (n[0] == 0 && n[1] == 0 && n[2] == 0 && n[3] == 0) return std::nullopt;
  return ax::Rect{n[0], n[1], n[2], n[3]};
}

// A rectangle sent as one (iiii) struct.
std::optional<ax::Rect> rectOf(const dbus::Value& v) { return rectOf(v.list()); }
// A rectangle sent as four integers of their own (the text queries).
std::optional<ax::Rect> rectOf(const dbus::Reply& r) { return rectOf(&r.values); }

bool isNull(const dbus::ObjectRef& o) { return o.path.empty() || o.path == kNullPath || o.bus.empty(); }

// The whole request fails when the element is gone or its program did not answer in time.
bool fatal(ax::Error e) { return e == ax::Error::invalidElement || e == ax::Error::cannotComplete; }

std::vector<std::string> splitWords(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}


}  // namespace

// One reply, waited for when first needed.
struct Slot {
  std::optional<dbus::PendingReply> pending;
  std::optional<dbus::Reply> reply;
  bool sent() const { return pending.has_value() || reply.has_value(); }
  const dbus::Reply* get() {
    if (!reply && pending) reply = pending->wait();
    return reply ? &*reply : nullptr;
  }
};

std::string textOfRange(std::string_view reply, std::int64_t codePoints) {
  std::size_t end = 0;
  for (std::int64_t taken = 0; end < reply.size(); ++end) {
    // A code point starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(reply[end]) & 0xC0) != 0x80 && taken++ == codePoints) break;
  }
  return text::repairUtf8(reply.substr(0, end));
}

bool AtspiElement::Facts::has(std::string_view interface) const {
  return std::find(interfaces.begin(), interfaces.end(), interface) != interfaces.end();
}

AtspiElement::AtspiElement(std::shared_ptr<AtspiBus> bus, Kind kind, dbus::ObjectRef ref)
    : bus_(std::move(bus)), kind_(kind), ref_(std::move(ref)) {}

ax::Element AtspiElement::object(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef ref) {
  if (ref.path == kRootPath) return application(std::move(bus), std::move(ref));
  return ax::Element(std::make_shared<AtspiElement>(std::move(bus), Kind::object, std::move(ref)));
}

ax::Element AtspiElement::window(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef ref) {
  auto e = std::make_shared<AtspiElement>(std::move(bus), Kind::object, std::move(ref));
  e->topLevel_ = true;
  return ax::Element(std::move(e));
}

std::shared_ptr<const ax::ElementImpl> AtspiElement::readBy(const TreeRules& rules) const {
  auto e = std::make_shared<AtspiElement>(bus_, kind_, ref_);
  e->topLevel_ = topLevel_;
  e->inDocument_ = inDocument_;
  e->inTextDocument_ = inTextDocument_;
  e->runStart_ = runStart_;
  e->runEnd_ = runEnd_;
  e->runText_ = runText_;
  e->wholeRun_ = wholeRun_;
  e->rules_ = rules;
  e->timeout_ = timeout_.load();
  return e;
}

bool AtspiElement::opensDocument(Role role) const {
  if (rules_.webDocuments && (role == Role::documentWeb || role == Role::documentFrame || role == Role::documentEmail))
    return true;
  return rules_.textDocuments && role == Role::documentText;
}

ax::Element AtspiElement::application(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef root) {
  return ax::Element(std::make_shared<AtspiElement>(std::move(bus), Kind::application, std::move(root)));
}

ax::Element AtspiElement::systemWide(std::shared_ptr<AtspiBus> bus) {
  return ax::Element(std::make_shared<AtspiElement>(std::move(bus), Kind::systemWide, dbus::ObjectRef{}));
}

ax::Element AtspiElement::missing(std::shared_ptr<AtspiBus> bus) {
  return ax::Element(std::make_shared<AtspiElement>(std::move(bus), Kind::missing, dbus::ObjectRef{}));
}

ax::Element AtspiElement::textRun(std::shared_ptr<AtspiBus> bus, dbus::ObjectRef parent, const TreeRules& rules,
                                  std::int64_t start, std::int64_t end, std::string text, bool whole, bool ofPage) {
  auto e = std::make_shared<AtspiElement>(std::move(bus), Kind::textRun, std::move(parent));
  e->rules_ = rules;
  e->runStart_ = start;
  e->runEnd_ = end;
  e->runText_ = std::move(text);
  e->wholeRun_ = whole;
  e->pageRun_ = ofPage;
  return ax::Element(std::move(e));
}

bool AtspiElement::sameElement(const ax::ElementImpl& other) const {
  const auto* o = dynamic_cast<const AtspiElement*>(&other);
  if (!o || o->kind_ != kind_ || o->bus_ != bus_) return false;
  if (kind_ == Kind::missing) return this == o;
  return o->ref_ == ref_ && o->runStart_ == runStart_ && o->runEnd_ == runEnd_;
}

std::size_t AtspiElement::hash() const {
  const std::size_t h = std::hash<std::string>{}(ref_.bus) * 31 + std::hash<std::string>{}(ref_.path);
  return h ^ (static_cast<std::size_t>(runStart_) * 1000003U) ^ static_cast<std::size_t>(kind_);
}

double AtspiElement::timeout() const { return bus_->effectiveTimeout(timeout_.load()); }

dbus::Call AtspiElement::call(const char* interface, const char* method, std::vector<dbus::Arg> args) const {
  return {ref_.bus, ref_.path, interface, method, std::move(args), std::nullopt};
}

dbus::Call AtspiElement::property(const char* interface, const char* name) const {
  return call(kProperties, "Get", {std::string(interface), std::string(name)});
}

ax::Error AtspiElement::setMessagingTimeout(double seconds) const {
  if (kind_ == Kind::systemWide) {
    bus_->setDefaultTimeout(seconds);
  } else {
    timeout_.store(seconds > 0 ? seconds : 0);
  }
  return ax::Error::success;
}

ax::Result<pid_t> AtspiElement::pid() const {
  if (kind_ == Kind::missing) return ax::Error::invalidElement;
  if (kind_ == Kind::systemWide) return ::getpid();
  if (const auto p = bus_->pidOf(ref_.bus, timeout())) return *p;
  return ax::Error::invalidElement;
}

// ---- Facts and text ----------------------------------------------------------------------------

// Requests sent for an element ahead of its own: what a walk asks of every element, sent for all
// of an element's children as soon as they are known, so that the browser works through them
// while the walk is busy elsewhere instead of waiting for one round trip after another.
struct AtspiElement::Prefetched {
  Slot role, attributes, interfaces, states, children, name, description;
  std::uint64_t at = 0;
};

namespace {
// Children beyond this many are read when their turn comes (a walk visits only the first rows of
// a table), and replies older than this are asked again.
constexpr std::size_t kMaxPrefetched = 256;
constexpr std::uint64_t kPrefetchNs = 2'000'000'000;
}  // namespace

void AtspiElement::prefetch() const {
  auto p = std::make_shared<Prefetched>();
  const double t = timeout();
  p->role.pending = bus_->send(call(kAccessible, "GetRole"), t);
  p->attributes.pending = bus_->send(call(kAccessible, "GetAttributes"), t);
  p->interfaces.pending = bus_->send(call(kAccessible, "GetInterfaces"), t);
  p->states.pending = bus_->send(call(kAccessible, "GetState"), t);
  p->children.pending = bus_->send(call(kAccessible, "GetChildren"), t);
  p->name.pending = bus_->send(property(kAccessible, "Name"), t);
  p->description.pending = bus_->send(property(kAccessible, "Description"), t);
  p->at = dispatch::monotonicNanos();
  std::lock_guard lock(mutex_);
  prefetched_ = std::move(p);
}

std::shared_ptr<AtspiElement::Prefetched> AtspiElement::takePrefetched() const {
  std::lock_guard lock(mutex_);
  auto p = std::move(prefetched_);
  if (p && dispatch::monotonicNanos() - p->at > kPrefetchNs) p.reset();
  return p;
}

ax::Result<AtspiElement::Facts> AtspiElement::facts(bool reuse, Prefetched* pre) const {
  if (const auto ahead = fetched()) {
    if (ahead->failed) return *ahead->failed;
    return ahead->facts;
  }
  std::optional<std::vector<std::string>> knownInterfaces;
  {
    std::lock_guard lock(mutex_);
    if (facts_ && reuse && fresh(factsAt_)) return *facts_;
    if (facts_) knownInterfaces = facts_->interfaces;
  }
  const double t = timeout();
  Slot role, attributes, interfaces, states;
  if (pre && pre->role.sent()) {
    role = std::move(pre->role);
    attributes = std::move(pre->attributes);
    interfaces = std::move(pre->interfaces);
    states = std::move(pre->states);
  } else {
    role.pending = bus_->send(call(kAccessible, "GetRole"), t);
    attributes.pending = bus_->send(call(kAccessible, "GetAttributes"), t);
    if (!knownInterfaces) interfaces.pending = bus_->send(call(kAccessible, "GetInterfaces"), t);
    states.pending = bus_->send(call(kAccessible, "GetState"), t);
  }

  Facts f;
  const dbus::Reply* roleReply = role.get();
  if (!roleReply) return ax::Error::failure;
  if (const auto e = errorOf(*roleReply); e != ax::Error::success) return fatal(e) ? e : ax::Error::failure;
  f.role = static_cast<std::uint32_t>(roleReply->first().integer().value_or(0));
  if (const auto* a = attributes.get()) {
    if (const auto* m = a->first().map()) f.attributes = *m;
  }
  if (const auto* reply = interfaces.get()) {
    if (const auto* l = reply->first().list()) {
      for (const auto& v : *l) {
        if (const auto* s = v.text()) f.interfaces.push_back(*s);
      }
    }
  } else if (knownInterfaces) {
    f.interfaces = std::move(*knownInterfaces);
  }
  if (const auto* reply = states.get()) {
    if (const auto e = errorOf(*reply); fatal(e)) return e;
    if (reply->ok()) {
      f.states = stateBits(reply->first());
      f.statesRead = true;
    }
  }
  std::lock_guard lock(mutex_);
  facts_ = f;
  factsAt_ = dispatch::monotonicNanos();
  return f;
}

ax::Error AtspiElement::implements(const char* interface) const {
  const auto f = facts(true);
  if (!f) return f.error;
  return f.value.has(interface) ? ax::Error::success : ax::Error::unsupported;
}

bool AtspiElement::clampsTextRanges() const {
  if (rules_.refusesLongRanges || rules_.cautious) return false;
  return bridgeRulesOf(bus_->toolkitOf(ref_.bus, timeout())).clampsTextRanges;
}

dbus::Call AtspiElement::textRange(std::int64_t count) const {
  const auto end = static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, AtspiBus::kMaxTextRange));
  return call(kText, "GetText", {std::int32_t{0}, end});
}

bool AtspiElement::waitsForItsText(const Facts& f) {
  return f.role == static_cast<std::uint32_t>(Role::page) && f.has(kText);
}

dbus::Call AtspiElement::firstCharacterCall() const {
  return call(kText, "GetCharacterExtents", {std::int32_t{0}, kScreenCoords});
}

bool AtspiElement::placesFirstCharacter(const dbus::Reply& reply) {
  const auto rect = rectOf(reply);
  return rect && rect->width > 0 && rect->height > 0;
}

bool AtspiElement::textReady(const Facts& f) const {
  if (!waitsForItsText(f)) return true;
  return placesFirstCharacter(bus_->call(firstCharacterCall(), timeout()));
}

ax::Result<std::string> AtspiElement::text() const {
  if (kind_ == Kind::textRun) return runText_;
  if (const auto ahead = fetched(); ahead && ahead->textRead && ahead->text) return *ahead->text;
  if (auto f = facts(true); !f) {
    return f.error;
  } else if (!f.value.has(kText)) {
    return ax::Error::unsupported;
  } else if (!textReady(f.value)) {
    // Not filled in yet: nothing to read there for now.
    return std::string();
  }
  {
    std::lock_guard lock(mutex_);
    if (text_ && fresh(textAt_)) return *text_;
  }
  std::int64_t count = AtspiBus::kMaxTextRange;
  if (!clampsTextRanges()) {
    const auto reply = bus_->call(property(kText, "CharacterCount"), timeout());
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    count = reply.first().integer().value_or(0);
  }
  const std::int64_t told = count;
  count = std::clamp<std::int64_t>(count, 0, AtspiBus::kMaxTextRange);
  dbus::Reply reply;
  if (count > 0) {
    reply = bus_->call(textRange(count), timeout());
  } else {
    reply.values.emplace_back(dbus::Value{std::string()});
  }
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  const auto* s = reply.first().text();
  if (!s) return ax::Error::failure;
  std::string repaired = textOfRange(*s, count);
  std::lock_guard lock(mutex_);
  text_ = repaired;
  textAt_ = dispatch::monotonicNanos();
  textCount_ = told > count ? told : 0;
  return repaired;
}

// ---- Children and windows ----------------------------------------------------------------------

std::int64_t AtspiElement::markerEndOf(const dbus::Reply& firstRun) {
  if (!firstRun.ok() || firstRun.values.size() < 3) return 0;
  const auto* attributes = firstRun.values[0].map();
  const auto start = firstRun.values[1].integer();
  const auto end = firstRun.values[2].integer();
  if (!attributes || start != 0 || !end || *end <= 0) return 0;
  const auto it = attributes->find("auto-generated");
  return it != attributes->end() && it->second == "true" ? *end : 0;
}

bool AtspiElement::cutsTextIntoRuns(const Facts& f, bool hasChildren) const {
  if (f.role == static_cast<std::uint32_t>(Role::passwordText) || !f.has(kText)) return false;
  if (givesRunsAsChildren()) return false;
  if (hasChildren || f.role == static_cast<std::uint32_t>(Role::listItem)) return true;
  // Inside a page, the text a heading, paragraph or link holds itself stands in a run of its own,
  // as the browsers that give runs as children give it: the page then reads alike in either. Text
  // roles keep their text as their value, which the walk reads.
  // An office editor's paragraphs keep their text, and with it their caret and selection.
  if (!inDocument_ || inTextDocument_) return false;
  const orvak::Role role = mapRole(f.role, f.attributes, States{f.states}).role;
  return role != orvak::Role::staticText && role != orvak::Role::textArea && role != orvak::Role::textField;
}

dbus::Call AtspiElement::runExtentsCall() const {
  if (wholeRun_) return call(kComponent, "GetExtents", {kScreenCoords});
  return call(kText, "GetRangeExtents",
              {static_cast<std::int32_t>(runStart_), static_cast<std::int32_t>(runEnd_), kScreenCoords});
}

std::optional<ax::Rect> AtspiElement::runExtents(const dbus::Reply& reply) const {
  return wholeRun_ ? rectOf(reply.first()) : rectOf(reply);
}

ax::Result<ax::ElementList> AtspiElement::children(const Facts& f, const dbus::Reply& reply, const OwnText* own,
                                                   bool prefetch) const {
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  if (closedMenu(f)) return ax::ElementList{};
  std::vector<dbus::ObjectRef> refs;
  if (const auto* l = reply.first().list()) {
    for (const auto& v : *l) {
      if (const auto* o = v.object(); o && !isNull(*o)) refs.push_back(*o);
    }
  }
  ax::ElementList out;
  const auto role = static_cast<Role>(f.role);
  const bool inDocument = inDocument_ || opensDocument(role);
  const bool inTextDocument = inTextDocument_ || (rules_.textDocuments && role == Role::documentText);
  if (cutsTextIntoRuns(f, !refs.empty())) {
    OwnText asked;
    if (!own) {
      if (auto t = text(); t.ok()) asked.text = std::move(t.value);
      if (role == Role::listItem && asked.text && !rules_.cautious) {
        asked.markerEnd = markerEndOf(bus_->call(call(kText, "GetAttributeRun", {std::int32_t{0}, false}), timeout()));
      }
      own = &asked;
    }
    if (own->text) {
      auto pieces = splitTextRuns(*own->text, static_cast<std::int64_t>(refs.size()), own->markerEnd);
      // A hypertext whose text holds no replacement character keeps its links' text in its own
      // (Evince's page, a GTK label with links): the text is read whole and the links are in it.
      // Gecko gives a paragraph its links a moment before its text: an empty text holds nothing.
      const bool linksInText = f.has(kHypertext) && !text::trim(*own->text).empty() &&
                               withoutEmbeddedObjects(*own->text) == *own->text;
      if (linksInText) refs.clear();
      if (pieces.empty() && refs.empty() && own->markerEnd == 0 && !text::trim(*own->text).empty()) {
        pieces.push_back({true, 0, text::CodePointMap(*own->text).codePoints(), *own->text, -1});
      }
      // A run of all the text sits where its object does, when the object can tell.
      const bool whole = pieces.size() == 1 && refs.empty() && own->markerEnd == 0 && f.has(kComponent);
      if (!pieces.empty()) {
        for (const auto& p : pieces) {
          if (p.isRun) {
            out.push_back(textRun(bus_, ref_, rules_, p.start, p.end, p.text, whole, waitsForItsText(f)));
            continue;
          }
          auto child = std::make_shared<AtspiElement>(bus_, Kind::object, refs[static_cast<std::size_t>(p.child)]);
          child->inDocument_ = inDocument;
          child->inTextDocument_ = inTextDocument;
          child->rules_ = rules_;
          if (prefetch && static_cast<std::size_t>(p.child) < kMaxPrefetched) child->prefetch();
          out.emplace_back(std::move(child));
        }
        return out;
      }
    }
  }
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (refs[i].path == kRootPath) {
      out.push_back(application(bus_, std::move(refs[i])));
      continue;
    }
    auto child = std::make_shared<AtspiElement>(bus_, Kind::object, std::move(refs[i]));
    child->inDocument_ = inDocument;
    child->inTextDocument_ = inTextDocument;
    child->rules_ = rules_;
    if (prefetch && i < kMaxPrefetched) child->prefetch();
    out.emplace_back(std::move(child));
  }
  return out;
}

ax::Result<ax::ElementList> AtspiElement::windows() const {
  const auto reply = bus_->call(call(kAccessible, "GetChildren"), timeout());
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  ax::ElementList out;
  if (const auto* l = reply.first().list()) {
    for (const auto& v : *l) {
      if (const auto* o = v.object(); o && !isNull(*o) && out.size() < kMaxWindows) out.push_back(window(bus_, *o));
    }
  }
  return out;
}

// The active window of an application (any window, or a frame only). Toolkits leave stale marks
// (Chromium keeps its first window ACTIVE while its first private window is in front): with more
// than one window marked, the mark tells nothing and none is answered.
ax::Result<ax::Value> AtspiElement::windowWith(bool frameOnly) const {
  auto list = windows();
  if (!list) return list.error;
  const double t = timeout();
  std::vector<std::pair<dbus::PendingReply, dbus::PendingReply>> asked;
  for (const auto& w : list.value) {
    const auto* impl = static_cast<const AtspiElement*>(w.impl());
    asked.emplace_back(bus_->send(impl->call(kAccessible, "GetState"), t),
                       bus_->send(impl->call(kAccessible, "GetRole"), t));
  }
  std::optional<ax::Element> found;
  int marked = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const auto state = asked[i].first.wait();
    const auto role = asked[i].second.wait();
    if (!state.ok()) continue;
    const std::uint64_t bits = stateBits(state.first());
    const auto r = static_cast<Role>(role.first().integer().value_or(0));
    if (!States{bits}.has(State::active)) continue;
    if (frameOnly && r != Role::frame && r != Role::window) continue;
    if (++marked == 1) found = list.value[i];
  }
  if (marked != 1) return ax::Error::noValue;
  return ax::Value(*found);
}

// ---- Attributes --------------------------------------------------------------------------------

ax::Result<ax::Value> AtspiElement::attribute(ax::Attribute name) const {
  const ax::Attribute names[] = {name};
  auto r = attributes(names);
  if (!r) return r.error;
  const ax::Value& v = r.value.front();
  if (const auto* e = v.as<ax::Error>()) return *e;
  return v;
}

ax::Result<std::vector<ax::Value>> AtspiElement::attributes(std::span<const ax::Attribute> names) const {
  // One answer for each name; an element gone or a program stuck ends them all.
  const auto each = [names](const auto& one) -> ax::Result<std::vector<ax::Value>> {
    std::vector<ax::Value> out;
    for (auto n : names) {
      auto r = one(n);
      if (!r && fatal(r.error)) return r.error;
      out.push_back(r ? r.value : ax::Value(r.error));
    }
    return out;
  };
  switch (kind_) {
    case Kind::missing: return ax::Error::invalidElement;
    case Kind::object: return objectAttributes(names);
    case Kind::textRun: {
      std::optional<dbus::Reply> place;
      return each([&](ax::Attribute n) { return runAttribute(n, place); });
    }
    case Kind::application: return each([this](ax::Attribute n) { return applicationAttribute(n); });
    case Kind::systemWide: return each([this](ax::Attribute n) { return systemWideAttribute(n); });
  }
  return ax::Error::failure;
}

ax::Result<ax::Value> AtspiElement::applicationAttribute(ax::Attribute n) const {
  // A text property of the application; none where it is empty.
  const auto textProperty = [this](const char* interface, const char* name) -> ax::Result<ax::Value> {
    const auto reply = bus_->call(property(interface, name), timeout());
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    if (const auto* s = reply.first().text(); s && !s->empty()) return ax::Value(text::repairUtf8(*s));
    return ax::Error::noValue;
  };
  if (n == ax::attr::role) return ax::Value(orvak::Role::application);
  if (n == ax::attr::windows || n == ax::attr::children) {
    auto w = windows();
    return w ? ax::Result<ax::Value>(ax::Value(std::move(w.value))) : ax::Result<ax::Value>(w.error);
  }
  if (n == ax::attr::focusedWindow) return windowWith(false);
  if (n == ax::attr::mainWindow) return windowWith(true);
  if (n == ax::attr::toolkitName) return textProperty(kApplication, "ToolkitName");
  if (n == ax::attr::toolkitVersion) return textProperty(kApplication, "Version");
  if (n == ax::attr::title) return textProperty(kAccessible, "Name");
  return ax::Error::noValue;
}

// The desktop as a whole answers every name: what it does not know is a value saying so.
ax::Result<ax::Value> AtspiElement::systemWideAttribute(ax::Attribute n) const {
  if (n == ax::attr::role) return ax::Value(orvak::Role::systemWide);
  if (n != ax::attr::focusedApplication) return ax::Value(ax::Error::noValue);
  for (const auto& app : bus_->applications(timeout())) {
    const auto e = application(bus_, app);
    if (auto w = static_cast<const AtspiElement*>(e.impl())->windowWith(false); w.ok()) return ax::Value(e);
  }
  return ax::Value(ax::Error::noValue);
}

namespace {

bool wantsAny(std::span<const ax::Attribute> names, std::initializer_list<ax::Attribute> any) {
  return std::any_of(names.begin(), names.end(),
                     [&](ax::Attribute n) { return std::find(any.begin(), any.end(), n) != any.end(); });
}

}  // namespace

// The replies an answer is made of, asked for now or fetched ahead.
struct AtspiElement::Answers {
  Slot extents, name, description, parent, selection, caret, document, value, relations, page;
  std::optional<ax::Result<ax::ElementList>> kids;
  std::optional<ax::Result<std::string>> content;
  std::int64_t contentCount = 0;  // the element's own count, when `content` is its beginning
};

namespace {

// A reply as a value: the failure when it failed, else `make` of its first argument.
template <class Make>
ax::Value replyValue(Slot& slot, Make make) {
  const dbus::Reply* r = slot.get();
  if (!r) return ax::Error::noValue;
  if (const auto e = errorOf(*r); e != ax::Error::success) {
    // The object exists (its facts were read): a program that calls a missing interface an
    // unknown object only means the attribute is not there.
    if (e == ax::Error::unsupported || e == ax::Error::invalidElement) return ax::Error::noValue;
    return e;
  }
  return make(r->first());
}

// A name or a description; none when empty.
ax::Value nonEmptyText(const dbus::Value& x) {
  const auto* s = x.text();
  if (!s || s->empty()) return ax::Error::noValue;
  return text::repairUtf8(*s);
}

ax::Value extentsValue(Slot& extents, bool position) {
  return replyValue(extents, [&](const dbus::Value& x) -> ax::Value {
    const auto rect = rectOf(x);
    if (!rect) return ax::Error::noValue;
    if (position) return ax::Point{rect->x, rect->y};
    return ax::Size{rect->width, rect->height};
  });
}

// The text of an element with text; else the number of one with a value (a slider).
ax::Value valueOf(const std::optional<ax::Result<std::string>>& content, Slot& value) {
  ax::Value v = ax::Error::noValue;
  if (content) {
    v = content->ok() ? ax::Value(withoutEmbeddedObjects(content->value)) : ax::Value(content->error);
  } else if (value.sent()) {
    v = replyValue(value, [](const dbus::Value& x) -> ax::Value {
      const auto d = x.number();
      return d && std::isfinite(*d) ? ax::Value(*d) : ax::Value(ax::Error::noValue);
    });
  }
  return v;
}

// The selected text, or the selection's UTF-16 range (the caret's place when nothing is selected).
ax::Value selectionValue(ax::Attribute n, const std::optional<ax::Result<std::string>>& content, Slot& selection,
                         Slot& caret) {
  ax::Value v = ax::Error::noValue;
  if (content && content->ok()) {
    const text::CodePointMap map(content->value);
    std::optional<std::pair<std::int64_t, std::int64_t>> sel;
    const auto* r = selection.get();
    if (r && r->ok() && r->values.size() >= 2) {
      const auto s = r->values[0].integer();
      const auto e = r->values[1].integer();
      if (s && e && *e > *s && *s >= 0) sel = std::pair{*s, *e};
    }
    // A selection asked too late, or of an element gone, is not known to be none: the caret's
    // place would pass for "nothing selected".
    if (r && !r->ok()) {
      if (const auto e = errorOf(*r); e == ax::Error::cannotComplete || e == ax::Error::invalidElement) return e;
    }
    if (n == ax::attr::selectedText) {
      if (sel) {
        const auto u16 = text::toUtf16(content->value);
        v = withoutEmbeddedObjects(text::toUtf8(u16, static_cast<std::int32_t>(map.utf16Of(sel->first)),
                                                static_cast<std::int32_t>(map.utf16Of(sel->second))));
      }
    } else if (sel) {
      const auto start = map.utf16Of(sel->first);
      v = ax::Range{start, map.utf16Of(sel->second) - start};
    } else if (const auto* c = caret.get(); c && c->ok()) {
      if (const auto at = c->first().integer(); at && *at >= 0) v = ax::Range{map.utf16Of(*at), 0};
    } else if (c && errorOf(*c) == ax::Error::cannotComplete) {
      v = ax::Error::cannotComplete;
    }
  } else if (content) {
    v = content->error;
  }
  return v;
}

// The document's address, from its attributes.
ax::Value urlValue(Slot& document) {
  return replyValue(document, [](const dbus::Value& x) -> ax::Value {
    const auto* m = x.map();
    if (!m) return ax::Error::noValue;
    for (const char* key : {"URI", "DocURL"}) {
      if (const auto it = m->find(key); it != m->end() && !it->second.empty()) {
        return ax::Url{text::repairUtf8(it->second)};
      }
    }
    return ax::Error::noValue;
  });
}

}  // namespace

std::shared_ptr<const AtspiElement::Fetched> AtspiElement::fetched() const {
  std::lock_guard lock(mutex_);
  if (fetched_ && fetched_->lease.expired()) {
    // Its interfaces stay known, as read (an element listed with none was not asked them): a
    // later question of its place then needs no other question first. Its states are read again.
    const Facts& f = fetched_->facts;
    if (!facts_ && !fetched_->failed && !fetched_->hidden && f.has(kAccessible)) {
      facts_ = f;
      factsAt_ = 0;
    }
    fetched_.reset();
  }
  return fetched_;
}

std::optional<AtspiElement::Facts> AtspiElement::knownFacts() const {
  if (const auto ahead = fetched(); ahead && !ahead->failed) return ahead->facts;
  std::lock_guard lock(mutex_);
  return facts_;
}

bool AtspiElement::asksPlaceOnly(std::span<const ax::Attribute> names) {
  return !names.empty() && std::all_of(names.begin(), names.end(), [](ax::Attribute n) {
    return n == ax::attr::position || n == ax::attr::size;
  });
}

void AtspiElement::askAhead(std::span<const ax::Attribute> names) const {
  if (!asksPlaceOnly(names) || fetched()) return;
  auto asked = std::make_shared<Slot>();
  if (kind_ == Kind::textRun) {
    asked->pending = bus_->send(runExtentsCall(), timeout());
  } else if (const auto known = kind_ == Kind::object ? knownFacts() : std::nullopt; known && known->has(kComponent)) {
    asked->pending = bus_->send(call(kComponent, "GetExtents", {kScreenCoords}), timeout());
  } else {
    return;
  }
  std::lock_guard lock(mutex_);
  extentsAhead_ = std::move(asked);
  extentsAheadAt_ = dispatch::monotonicNanos();
}

std::shared_ptr<Slot> AtspiElement::takeExtentsAhead() const {
  std::lock_guard lock(mutex_);
  auto asked = std::move(extentsAhead_);
  if (asked && dispatch::monotonicNanos() - extentsAheadAt_ > kPrefetchNs) asked.reset();
  return asked;
}

ax::Result<std::vector<ax::Value>> AtspiElement::placeOf(std::span<const ax::Attribute> names,
                                                         const Facts& facts) const {
  Answers a;
  if (facts.has(kComponent)) {
    if (auto asked = takeExtentsAhead()) {
      a.extents = std::move(*asked);
    } else {
      a.extents.pending = bus_->send(call(kComponent, "GetExtents", {kScreenCoords}), timeout());
    }
  }
  return assemble(names, facts, a);
}

void AtspiElement::setFetched(std::shared_ptr<const Fetched> fetched) const {
  std::lock_guard lock(mutex_);
  fetched_ = std::move(fetched);
}

bool AtspiElement::Fetched::covers(std::span<const ax::Attribute> names) const {
  if (failed) return true;
  return std::all_of(names.begin(), names.end(), [&](ax::Attribute n) {
    if (n == ax::attr::parent || n == ax::attr::focused || n == ax::attr::elementBusy || n == ax::attr::flowsTo ||
        n == ax::attr::flowsFrom || n == ax::attr::pageInView) {
      return false;
    }
    if (n == ax::attr::showing) return hidden || (facts.statesRead && States{facts.statesKnown}.has(State::showing));
    if (n == ax::attr::children) return children.has_value() || hidden;
    // An element without Text has no text to answer with: nothing more to ask.
    const bool noText = !facts.has(kText);
    if (n == ax::attr::value || n == ax::attr::numberOfCharacters) return textRead || hidden || noText;
    if (n == ax::attr::selectedTextRange || n == ax::attr::selectedText)
      return (textRead && (!text || selection)) || hidden || noText;
    if (n == ax::attr::url) return !facts.has(kDocument) || document.has_value();
    return true;
  });
}

ax::Result<std::vector<ax::Value>> AtspiElement::fetchedAttributes(std::span<const ax::Attribute> names,
                                                                   const Fetched& ahead) const {
  if (ahead.failed) return *ahead.failed;
  Answers a;
  a.extents.reply = ahead.extents;
  a.name.reply = ahead.name;
  a.description.reply = ahead.description;
  if (ahead.document) a.document.reply = *ahead.document;
  if (ahead.selection) a.selection.reply = *ahead.selection;
  if (ahead.caret) a.caret.reply = *ahead.caret;
  a.kids = ahead.children;
  if (ahead.text && wantsAny(names, {ax::attr::value, ax::attr::numberOfCharacters, ax::attr::selectedTextRange,
                                     ax::attr::selectedText})) {
    a.content = *ahead.text;
    a.contentCount = ahead.textCount;
  }
  return assemble(names, ahead.facts, a);
}

ax::Result<std::vector<ax::Value>> AtspiElement::objectAttributes(std::span<const ax::Attribute> names) const {
  if (const auto ahead = fetched(); ahead && ahead->covers(names)) return fetchedAttributes(names, *ahead);
  if (asksPlaceOnly(names)) {
    if (const auto known = knownFacts()) return placeOf(names, *known);
  }
  const auto wants = [&](std::initializer_list<ax::Attribute> any) { return wantsAny(names, any); };
  const double t = timeout();
  // Everything that needs no other answer first goes out at once, then the facts.
  Answers a;
  Slot childList;
  Slot& extents = a.extents;
  Slot& name = a.name;
  Slot& description = a.description;
  Slot& parent = a.parent;
  const auto pre = takePrefetched();
  if (pre) {
    childList = std::move(pre->children);
    name = std::move(pre->name);
    description = std::move(pre->description);
  }
  if (wants({ax::attr::children}) && !childList.sent())
    childList.pending = bus_->send(call(kAccessible, "GetChildren"), t);
  if (wants({ax::attr::title}) && !name.sent()) name.pending = bus_->send(property(kAccessible, "Name"), t);
  if (wants({ax::attr::description}) && !description.sent()) {
    description.pending = bus_->send(property(kAccessible, "Description"), t);
  }
  if (wants({ax::attr::parent})) parent.pending = bus_->send(property(kAccessible, "Parent"), t);
  if (wants({ax::attr::flowsTo, ax::attr::flowsFrom})) a.relations.pending = bus_->send(call(kAccessible, "GetRelationSet"), t);
  auto f = facts(!pre, pre.get());
  if (!f) return f.error;
  if (wants({ax::attr::position, ax::attr::size}) && f.value.has(kComponent)) {
    extents.pending = bus_->send(call(kComponent, "GetExtents", {kScreenCoords}), t);
  }
  const bool password = f.value.role == static_cast<std::uint32_t>(Role::passwordText);
  const bool hasText = f.value.has(kText) && !password;

  // Text-dependent answers.
  Slot& selection = a.selection;
  Slot& caret = a.caret;
  Slot& document = a.document;
  Slot& value = a.value;
  if (hasText && wants({ax::attr::selectedTextRange, ax::attr::selectedText})) {
    selection.pending = bus_->send(call(kText, "GetSelection", {std::int32_t{0}}), t);
    caret.pending = bus_->send(property(kText, "CaretOffset"), t);
  }
  if (f.value.has(kDocument) && wants({ax::attr::url}))
    document.pending = bus_->send(call(kDocument, "GetAttributes"), t);
  if (f.value.has(kDocument) && wants({ax::attr::pageInView}))
    a.page.pending = bus_->send(property(kDocument, "CurrentPageNumber"), t);
  if (!hasText && !password && f.value.has(kValueInterface) && wants({ax::attr::value})) {
    value.pending = bus_->send(property(kValueInterface, "CurrentValue"), t);
  }
  if (const dbus::Reply* list = childList.get()) a.kids = children(f.value, *list);
  if (hasText &&
      wants({ax::attr::value, ax::attr::numberOfCharacters, ax::attr::selectedTextRange, ax::attr::selectedText})) {
    a.content = text();
    std::lock_guard lock(mutex_);
    a.contentCount = textCount_;
  }
  return assemble(names, f.value, a);
}

ax::Result<std::vector<ax::Value>> AtspiElement::assemble(std::span<const ax::Attribute> names, const Facts& facts,
                                                          Answers& a) const {
  MappedRole mapped = mapRole(facts.role, facts.attributes, States{facts.states});
  // Whatever a toolkit calls the objects right below an application, they are its windows.
  if (topLevel_ && mapped.role != orvak::Role::window) mapped = {orvak::Role::window, Subrole::standardWindow};
  const double t = timeout();
  std::vector<ax::Value> out;
  out.reserve(names.size());
  for (auto n : names) {
    auto v = attributeValue(n, mapped, facts, a, t);
    if (!v) return v.error;
    if (const auto* e = v.value.as<ax::Error>(); e && fatal(*e)) return *e;
    out.push_back(std::move(v.value));
  }
  return out;
}

ax::Result<ax::Value> AtspiElement::attributeValue(ax::Attribute n, const MappedRole& mapped, const Facts& facts,
                                                   Answers& a, double t) const {
  const std::optional<ax::Result<ax::ElementList>>& kids = a.kids;
  const std::optional<ax::Result<std::string>>& content = a.content;
  ax::Value v = ax::Error::noValue;
  if (n == ax::attr::role) {
    v = mapped.role;
  } else if (n == ax::attr::subrole) {
    if (mapped.subrole) v = *mapped.subrole;
  } else if (n == ax::attr::roleDescription) {
    v = std::string(orvak::name(mapped.role));
  } else if (n == ax::attr::children) {
    v = kids && kids->ok() ? ax::Value(kids->value) : ax::Value(kids ? kids->error : ax::Error::noValue);
  } else if (n == ax::attr::position || n == ax::attr::size) {
    v = extentsValue(a.extents, n == ax::attr::position);
  } else if (n == ax::attr::title) {
    // A text run's name repeats its text, which the walk reads as its value.
    if (facts.role != static_cast<std::uint32_t>(Role::staticText)) v = replyValue(a.name, nonEmptyText);
  } else if (n == ax::attr::description) {
    v = replyValue(a.description, nonEmptyText);
  } else if (n == ax::attr::parent) {
    v = replyValue(a.parent, [&](const dbus::Value& x) -> ax::Value {
      const auto* o = x.object();
      if (!o || isNull(*o) || o->bus == kRegistry) return ax::Error::noValue;
      return object(bus_, *o);
    });
  } else if (n == ax::attr::flowsTo || n == ax::attr::flowsFrom) {
    v = flowValue(a.relations, n == ax::attr::flowsTo ? ATSPI_RELATION_FLOWS_TO : ATSPI_RELATION_FLOWS_FROM);
  } else if (n == ax::attr::value) {
    v = valueOf(content, a.value);
  } else if (n == ax::attr::numberOfCharacters) {
    if (content) {
      // A text longer than a read asks for counts as long as the element says it is: the walk
      // tells from it that the page was cut.
      v = content->ok() ? ax::Value(static_cast<double>(std::max<std::int64_t>(
                              text::CodePointMap(content->value).utf16Length(), a.contentCount)))
                        : ax::Value(content->error);
    }
  } else if ((n == ax::attr::selectedTextRange || n == ax::attr::selectedText) && rules_.countsTextInCells &&
             content && content->ok()) {
    v = selectionInCells(n, content->value, a.selection, t);
  } else if (n == ax::attr::selectedTextRange || n == ax::attr::selectedText) {
    v = selectionValue(n, content, a.selection, a.caret);
  } else if (n == ax::attr::url) {
    v = urlValue(a.document);
  } else if (n == ax::attr::pageInView) {
    // A program that keeps no page count answers 0 or less.
    v = replyValue(a.page, [](const dbus::Value& x) -> ax::Value {
      const auto page = x.integer();
      if (!page || *page < 1) return ax::Error::noValue;
      return static_cast<double>(*page);
    });
  } else if (n == ax::attr::domClassList) {
    if (const auto it = facts.attributes.find("class"); it != facts.attributes.end()) {
      v = ax::TextList(splitWords(text::repairUtf8(it->second)));
    }
  } else if (n == ax::attr::domIdentifier) {
    if (const auto it = facts.attributes.find("id"); it != facts.attributes.end() && !it->second.empty()) {
      v = text::repairUtf8(it->second);
    }
  } else if (n == ax::attr::hidden) {
    if (facts.statesRead) v = hidden(States{facts.states}, facts.role);
  } else if (n == ax::attr::focused || n == ax::attr::elementBusy || n == ax::attr::showing) {
    return stateValue(n, facts, t);
  }
  return v;
}

ax::Value AtspiElement::flowValue(Slot& relations, std::int64_t type) const {
  // Relations come as (type, targets) pairs; the first target of the flow is the one.
  return replyValue(relations, [&](const dbus::Value& x) -> ax::Value {
    const auto* set = x.list();
    if (!set) return ax::Error::noValue;
    for (const auto& relation : *set) {
      const auto* pair = relation.list();
      if (!pair || pair->size() != 2 || (*pair)[0].integer() != type) continue;
      const auto* targets = (*pair)[1].list();
      const auto* o = targets && !targets->empty() ? targets->front().object() : nullptr;
      if (!o || isNull(*o)) continue;
      // The program's next (or previous) paragraph, read by the same rules as this one.
      auto next = std::make_shared<AtspiElement>(bus_, Kind::object, *o);
      next->inDocument_ = inDocument_;
      next->inTextDocument_ = inTextDocument_;
      next->rules_ = rules_;
      return ax::Element(std::move(next));
    }
    return ax::Error::noValue;
  });
}

ax::Result<ax::Value> AtspiElement::stateValue(ax::Attribute n, const Facts& facts, double t) const {
  const State wanted = n == ax::attr::focused   ? State::focused
                       : n == ax::attr::showing ? State::showing
                                                : State::busy;
  std::uint64_t bits = facts.states;
  if (!facts.statesRead || !States{facts.statesKnown}.has(wanted)) {
    const auto reply = bus_->call(call(kAccessible, "GetState"), t);
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    bits = stateBits(reply.first());
  }
  return ax::Value(States{bits}.has(wanted));
}

bool AtspiElement::givesRunsAsChildren() const {
  return bridgeRulesOf(bus_->toolkitOf(ref_.bus, timeout())).givesRunsAsChildren;
}

// Toolkits keep closed menus, popovers and tool bars in the tree, placed nowhere on screen and
// without SHOWING (GTK) or without either state (Chromium's own hidden views). A page scrolled
// out of view loses SHOWING too but keeps VISIBLE, and is still part of the page: inside a
// document only the missing VISIBLE hides. A window is read whatever its state says.
//
// WebKitGTK marks the containers that hold its page (its web view, the page's scroll pane) neither
// VISIBLE nor SHOWING, though the page inside shows: where the rules say so, such a container
// (and a frame's scroll pane inside a page) is entered whatever its states, and what it holds
// decides for itself. A
// hidden tool bar or menu is entered too, but its controls lack SHOWING and are left out. Its
// page's document loses SHOWING once the page is scrolled a screen down: it is judged as what it
// holds is, by VISIBLE alone.
bool AtspiElement::hidden(States states, std::optional<std::uint32_t> role) const {
  if (topLevel_ || (inDocument_ && rules_.pageStatesUntold)) return false;
  const bool asInDocument =
      inDocument_ || (rules_.holdersPlacedUnscrolled && role && opensDocument(static_cast<Role>(*role)));
  const bool shown =
      states.has(State::visible) && (asInDocument || !rules_.unshownIsHidden || states.has(State::showing));
  if (shown) return false;
  // Inside a page, only a frame's own scroll pane is such a holder (an iframe's, which holds an
  // e-book reader's chapter): a page's other containers are its author's, hidden when they say so.
  const bool holder = role && (inDocument_ ? *role == ATSPI_ROLE_SCROLL_PANE : isHolder(*role));
  return !(rules_.unmarkedHolders && holder);
}

// A word processor's menu bar keeps some 700 items of its closed menus, each of which would be
// asked its states only to be found not showing; a menu tells it is open by being selected (or
// expanded). Only outside a document: a page's menus are its author's, and their states come from
// its collection queries, which tell only what shows. Nothing below a menu is ever read.
bool AtspiElement::closedMenu(const Facts& facts) const {
  if (topLevel_ || inDocument_ || facts.role != static_cast<std::uint32_t>(Role::menu) || !facts.statesRead) {
    return false;
  }
  const States states{facts.states};
  return !states.has(State::selected) && !states.has(State::expanded);
}

bool AtspiElement::listsNothing(const dbus::Reply& children) {
  const auto* list = children.ok() ? children.first().list() : nullptr;
  return list && list->empty();
}

dbus::Reply AtspiElement::childrenByIndex(std::int64_t count) const {
  // A socket holds one plug; a container that lists nothing yet counts many is not asked them all.
  constexpr std::int64_t kMaxByIndex = 8;
  std::vector<dbus::PendingReply> asked;
  for (std::int32_t i = 0; i < std::min(count, kMaxByIndex); ++i) {
    asked.push_back(bus_->send(call(kAccessible, "GetChildAtIndex", {i}), timeout()));
  }
  dbus::List children;
  for (auto& pending : asked) {
    const auto reply = pending.wait();
    if (const auto* o = reply.ok() ? reply.first().object() : nullptr; o && !isNull(*o)) children.push_back({*o});
  }
  dbus::Reply out;
  out.values.push_back({std::move(children)});
  return out;
}

bool AtspiElement::isHolder(std::uint32_t role) {
  constexpr std::array kHolders = {ATSPI_ROLE_FILLER, ATSPI_ROLE_PANEL, ATSPI_ROLE_SCROLL_PANE, ATSPI_ROLE_VIEWPORT};
  return std::find(kHolders.begin(), kHolders.end(), static_cast<AtspiRole>(role)) != kHolders.end();
}

ax::Result<ax::Value> AtspiElement::runAttribute(ax::Attribute n, std::optional<dbus::Reply>& place) const {
  if (n == ax::attr::role) return ax::Value(orvak::Role::staticText);
  if (n == ax::attr::value) return ax::Value(runText_);
  if (n == ax::attr::numberOfCharacters)
    return ax::Value(static_cast<double>(text::CodePointMap(runText_).utf16Length()));
  if (n == ax::attr::children) return ax::Value(ax::ElementList{});
  if (n == ax::attr::parent) return ax::Value(object(bus_, ref_));
  if (n == ax::attr::selectedTextRange) {
    const text::CodePointMap map(runText_);
    // The part of the parent's selection that lies in the run, counted from where the run starts
    // there (a selection runs on across a paragraph's runs and links); else the parent's caret,
    // likewise. A caret elsewhere in the parent is none of the run's.
    const auto selection = bus_->call(call(kText, "GetSelection", {std::int32_t{0}}), timeout());
    if (const auto e = errorOf(selection); e != ax::Error::success) return e;
    if (selection.values.size() >= 2) {
      const auto from = std::max<std::int64_t>(selection.values[0].integer().value_or(0), runStart_);
      const auto to = std::min<std::int64_t>(selection.values[1].integer().value_or(0), runStart_ + map.codePoints());
      if (to > from) {
        const auto start = map.utf16Of(from - runStart_);
        return ax::Value(ax::Range{start, map.utf16Of(to - runStart_) - start});
      }
    }
    const auto reply = bus_->call(property(kText, "CaretOffset"), timeout());
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    const auto at = reply.first().integer();
    if (!at || *at < runStart_ || *at - runStart_ > map.codePoints()) return ax::Error::noValue;
    return ax::Value(ax::Range{map.utf16Of(*at - runStart_), 0});
  }
  if (n == ax::attr::position || n == ax::attr::size) {
    if (!place) {
      if (const auto ahead = fetched()) {
        place = ahead->extents;
      } else if (const auto asked = takeExtentsAhead(); asked && asked->get()) {
        place = *asked->get();
      } else {
        place = bus_->call(runExtentsCall(), timeout());
      }
    }
    const dbus::Reply& reply = *place;
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    const auto rect = runExtents(reply);
    if (!rect) return ax::Error::noValue;
    if (n == ax::attr::position) return ax::Value(ax::Point{rect->x, rect->y});
    return ax::Value(ax::Size{rect->width, rect->height});
  }
  return ax::Error::noValue;
}

// ---- Parameterised attributes ------------------------------------------------------------------

ax::Result<ax::Value> AtspiElement::parameterizedAttribute(ax::Query name, const ax::Value& parameter) const {
  return parameterizedAttributes(name, std::span(&parameter, 1)).front();
}

std::vector<ax::Result<ax::Value>> AtspiElement::parameterizedAttributes(ax::Query name,
                                                                         std::span<const ax::Value> parameters) const {
  using Answers = std::vector<ax::Result<ax::Value>>;
  const auto all = [&](ax::Error e) { return Answers(parameters.size(), e); };
  if (kind_ == Kind::missing) return all(ax::Error::invalidElement);
  if (kind_ != Kind::object && kind_ != Kind::textRun) return all(ax::Error::unsupported);
  if (kind_ == Kind::object) {
    auto f = facts(true);
    if (!f) return all(f.error);
    if (!f.value.has(kText)) return all(ax::Error::unsupported);
    // Not even the length of a password is read.
    if (f.value.role == static_cast<std::uint32_t>(Role::passwordText)) return all(ax::Error::noValue);
  }
  auto content = text();
  if (!content) return all(content.error);
  // A page's text that the viewer no longer holds (it lets go of pages far from the screen) is
  // not asked about.
  const bool asksText = name != ax::query::boundsForRange && name != ax::query::stringForRange &&
                        name != ax::query::attributedStringForRange && name != ax::query::rangeForPosition;
  if (asksText && kind_ == Kind::textRun && pageRun_ &&
      !placesFirstCharacter(bus_->call(firstCharacterCall(), timeout()))) {
    return all(ax::Error::noValue);
  }
  if (asksText && kind_ == Kind::object) {
    if (auto f = facts(true); f && !textReady(f.value)) return all(ax::Error::noValue);
  }
  // A run is text only: nothing is embedded in it.
  if (name == ax::query::elementForIndex && kind_ == Kind::textRun) return all(ax::Error::noValue);
  const text::CodePointMap map(content.value);
  // Offsets in the object's own text: a run starts where it sits in its parent's.
  const std::int64_t base = kind_ == Kind::textRun ? runStart_ : 0;
  const double t = timeout();
  const bool inCells = rules_.countsTextInCells && kind_ == Kind::object &&
                       (name == ax::query::boundsForRange || name == ax::query::rangeForPosition);
  // The places of ranges are asked all at once; every other query is answered one by one.
  if (name == ax::query::boundsForRange && !inCells) return boundsOfRanges(parameters, map, base, t);
  Answers out;
  out.reserve(parameters.size());
  for (const ax::Value& parameter : parameters) {
    if (name == ax::query::stringForRange || name == ax::query::attributedStringForRange) {
      out.push_back(stringInRange(name, parameter, content.value, map));
    } else if (inCells) {
      out.push_back(queryInCells(name, parameter, content.value, map, t));
    } else if (name == ax::query::rangeForPosition) {
      out.push_back(rangeAtPoint(parameter, content.value, map, base, t));
    } else if (name == ax::query::elementForIndex) {
      out.push_back(embeddedAt(parameter, map, t));
    } else {
      out.push_back(lineOfIndex(parameter, map, base, t));
    }
  }
  return out;
}

ax::Result<ax::Value> AtspiElement::embeddedAt(const ax::Value& parameter, const text::CodePointMap& map,
                                               double t) const {
  const auto* index = parameter.as<double>();
  if (!index || !std::isfinite(*index) || *index < 0 || *index >= static_cast<double>(map.utf16Length())) {
    return ax::Error::illegalArgument;
  }
  const auto f = facts(true);
  if (!f) return f.error;
  // Only a hypertext tells which child stands where.
  if (!f.value.has(kHypertext)) return ax::Error::unsupported;
  const auto at = map.codePointOf(static_cast<std::int64_t>(*index));
  const auto linkIndex = bus_->call(call(kHypertext, "GetLinkIndex", {static_cast<std::int32_t>(at)}), t);
  if (const auto e = errorOf(linkIndex); e != ax::Error::success) return e;
  const auto link = linkIndex.first().integer();
  if (!link || *link < 0) return ax::Error::noValue;
  const auto linked = bus_->call(call(kHypertext, "GetLink", {static_cast<std::int32_t>(*link)}), t);
  if (const auto e = errorOf(linked); e != ax::Error::success) return e;
  const auto* hyperlink = linked.first().object();
  if (!hyperlink || isNull(*hyperlink)) return ax::Error::noValue;
  const auto target = bus_->call({hyperlink->bus, hyperlink->path, kHyperlink, "GetObject", {std::int32_t{0}}, std::nullopt}, t);
  if (const auto e = errorOf(target); e != ax::Error::success) return e;
  const auto* o = target.first().object();
  if (!o || isNull(*o)) return ax::Error::noValue;
  // A child of this element, read by the same rules as the walk reads it.
  auto child = std::make_shared<AtspiElement>(bus_, Kind::object, *o);
  child->inDocument_ = inDocument_ || opensDocument(static_cast<Role>(f.value.role));
  child->inTextDocument_ = inTextDocument_;
  child->rules_ = rules_;
  return ax::Value(ax::Element(std::move(child)));
}

ax::Result<ax::Value> AtspiElement::stringInRange(ax::Query name, const ax::Value& parameter,
                                                  const std::string& content, const text::CodePointMap& map) {
  const auto* r = parameter.as<ax::Range>();
  if (!r || r->location < 0 || r->length < 0 || r->location + r->length > map.utf16Length()) {
    return ax::Error::illegalArgument;
  }
  const auto u16 = text::toUtf16(content);
  std::string s = withoutEmbeddedObjects(text::toUtf8(u16, static_cast<std::int32_t>(r->location),
                                                      static_cast<std::int32_t>(r->location + r->length)));
  if (name == ax::query::attributedStringForRange) return ax::Value(ax::AttributedText{std::move(s)});
  return ax::Value(std::move(s));
}

dbus::Call AtspiElement::extentsCall(std::int64_t from, std::int64_t to, std::optional<std::uint32_t> asked) const {
  const std::uint32_t coords = asked.value_or(rules_.placesInWindow ? kWindowCoords : kScreenCoords);
  return to > from ? call(kText, "GetRangeExtents",
                          {static_cast<std::int32_t>(from), static_cast<std::int32_t>(to), coords})
                   : call(kText, "GetCharacterExtents", {static_cast<std::int32_t>(from), coords});
}

ax::Result<ax::Rect> AtspiElement::extentsOf(const dbus::Reply& reply) {
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  const auto rect = rectOf(reply);
  if (!rect) return ax::Error::noValue;
  return *rect;
}

std::optional<ax::Point> AtspiElement::windowCorner(std::int64_t at, double t) const {
  if (rules_.placesInWindow || rules_.cautious ||
      !bridgeRulesOf(bus_->toolkitOf(ref_.bus, t)).placesRangesCheaperInWindow) {
    return std::nullopt;
  }
  auto onScreen = bus_->send(extentsCall(at, at, kScreenCoords), t);
  auto inWindow = bus_->send(extentsCall(at, at, kWindowCoords), t);
  const auto screen = extentsOf(onScreen.wait());
  const auto window = extentsOf(inWindow.wait());
  if (!screen || !window || screen.value.width != window.value.width || screen.value.height != window.value.height) {
    return std::nullopt;
  }
  return ax::Point{screen.value.x - window.value.x, screen.value.y - window.value.y};
}

ax::Result<ax::Rect> AtspiElement::codePointExtents(std::int64_t from, std::int64_t to, double t) const {
  return extentsOf(bus_->call(extentsCall(from, to), t));
}

ax::Result<AtspiElement::CellGrid> AtspiElement::cellGrid(double t) const {
  if (const auto e = implements(kComponent); e != ax::Error::success) return e;
  const auto view = bus_->call(call(kComponent, "GetExtents", {kScreenCoords}), t);
  if (const auto e = errorOf(view); e != ax::Error::success) return e;
  const auto place = rectOf(view.first());
  // The first cell is the view's corner and gives a cell's size; the last cell of the screen
  // (the count is the screen's cells) lies in its last column.
  const auto first = codePointExtents(0, 0, t);
  if (!first) return first.error;
  const auto count = bus_->call(property(kText, "CharacterCount"), t);
  if (const auto e = errorOf(count); e != ax::Error::success) return e;
  const auto cells = count.first().integer().value_or(0);
  if (!place || first.value.width <= 0 || first.value.height <= 0 || cells <= 0) return ax::Error::noValue;
  const auto last = codePointExtents(cells - 1, cells - 1, t);
  if (!last) return last.error;
  return CellGrid{place->x, place->y, first.value.width, first.value.height,
                  std::lround((last.value.x - first.value.x) / first.value.width) + 1};
}

ax::Value AtspiElement::selectionInCells(ax::Attribute n, const std::string& content, Slot& selection,
                                         double t) const {
  const auto* r = selection.get();
  if (!r || !r->ok() || r->values.size() < 2) return ax::Error::noValue;
  const auto from = r->values[0].integer();
  const auto to = r->values[1].integer();
  if (!from || !to || *to <= *from || *from < 0) return ax::Error::noValue;
  const auto grid = cellGrid(t);
  if (!grid) return grid.error;
  const text::CodePointMap map(content);
  const std::int64_t start = map.utf16Of(placeOfCell(content, *from, grid.value.columns));
  const std::int64_t end = map.utf16Of(placeOfCell(content, *to, grid.value.columns));
  if (end <= start) return ax::Error::noValue;
  if (n == ax::attr::selectedText) {
    return withoutEmbeddedObjects(
        text::toUtf8(text::toUtf16(content), static_cast<std::int32_t>(start), static_cast<std::int32_t>(end)));
  }
  return ax::Range{start, end - start};
}

ax::Result<ax::Value> AtspiElement::queryInCells(ax::Query name, const ax::Value& parameter, const std::string& content,
                                                 const text::CodePointMap& map, double t) const {
  const auto grid = cellGrid(t);
  if (!grid) return grid.error;
  const CellGrid& g = grid.value;
  if (name == ax::query::rangeForPosition) {
    const auto* p = parameter.as<ax::Point>();
    if (!p || !std::isfinite(p->x) || !std::isfinite(p->y)) return ax::Error::illegalArgument;
    const Cell cell{static_cast<std::int64_t>(std::floor((p->y - g.y) / g.height)),
                    static_cast<std::int64_t>(std::floor((p->x - g.x) / g.width))};
    const auto at = codePointInCell(content, cell, g.columns);
    if (!at) return ax::Error::noValue;
    const std::int64_t start = map.utf16Of(*at);
    return ax::Value(ax::Range{start, map.utf16Of(*at + 1) - start});
  }
  const auto* r = parameter.as<ax::Range>();
  if (!r || r->location < 0 || r->length < 0 || r->location > map.utf16Length()) return ax::Error::illegalArgument;
  const std::int64_t start = map.codePointOf(r->location);
  const std::int64_t end = std::max(start + 1, map.codePointEndingAt(r->location + r->length));
  const Cell a = cellOf(content, start, g.columns);
  const Cell b = cellOf(content, end - 1, g.columns);
  // A range over several rows is given as the rows' width, as a toolkit measures such a range.
  const bool oneRow = a.row == b.row;
  const double left = oneRow ? static_cast<double>(a.column) : 0.0;
  const double cells = oneRow ? static_cast<double>(b.column - a.column + 1) : static_cast<double>(g.columns);
  return ax::Value(ax::Rect{g.x + left * g.width, g.y + static_cast<double>(a.row) * g.height, cells * g.width,
                            static_cast<double>(b.row - a.row + 1) * g.height});
}

std::vector<ax::Result<ax::Value>> AtspiElement::boundsOfRanges(std::span<const ax::Value> parameters,
                                                                 const text::CodePointMap& map, std::int64_t base,
                                                                 double t) const {
  // Each range's questions: its code points, or, where it ends at the end of an object's text, its
  // head and its last character by itself (see below). All are sent before the first answer is
  // awaited: a page's lines cost one round trip, not one each.
  struct Asked {
    std::optional<ax::Error> refused;
    std::optional<dbus::PendingReply> whole, head, last;
  };
  std::vector<Asked> asked(parameters.size());
  std::vector<std::pair<std::int64_t, std::int64_t>> spans(parameters.size());  // code points, by range
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    const auto* r = parameters[k].as<ax::Range>();
    if (!r || r->location < 0 || r->length < 0 || r->location > map.utf16Length()) {
      asked[k].refused = ax::Error::illegalArgument;
      continue;
    }
    spans[k] = {map.codePointOf(r->location) + base, map.codePointEndingAt(r->location + r->length) + base};
  }
  // Several ranges of a program that measures each character against the screen are measured in
  // its window, and moved by the window's corner: the same places, without a question to the
  // window server for every character.
  std::optional<ax::Point> corner;
  if (parameters.size() > 1) {
    const auto first = std::find_if(asked.begin(), asked.end(), [](const Asked& a) { return !a.refused; });
    if (first != asked.end()) corner = windowCorner(spans[static_cast<std::size_t>(first - asked.begin())].first, t);
  }
  const auto coords = corner ? std::optional(kWindowCoords) : std::nullopt;
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    if (asked[k].refused) continue;
    const auto [start, end] = spans[k];
    // Qt's adaptor also measures the character at a range's end: at the end of the text that is
    // out of its range (and printed as a warning). A range ending there is asked for without its
    // last character, and that character by itself.
    if (kind_ != Kind::object || end != map.codePoints() || end <= start) {
      asked[k].whole = bus_->send(extentsCall(start, end, coords), t);
      continue;
    }
    asked[k].last = bus_->send(extentsCall(end - 1, end - 1, coords), t);
    if (end - 1 != start) asked[k].head = bus_->send(extentsCall(start, end - 1, coords), t);
  }
  const auto placed = [&](dbus::PendingReply& reply) {
    auto rect = extentsOf(reply.wait());
    if (rect && corner) {
      rect.value.x += corner->x;
      rect.value.y += corner->y;
    }
    return rect;
  };
  std::vector<ax::Result<ax::Value>> out;
  out.reserve(parameters.size());
  for (Asked& a : asked) {
    if (a.refused) {
      out.emplace_back(*a.refused);
    } else if (a.whole) {
      const auto rect = placed(*a.whole);
      out.push_back(rect ? ax::Result<ax::Value>(ax::Value(rect.value)) : ax::Result<ax::Value>(rect.error));
    } else {
      auto head = a.head ? std::optional(placed(*a.head)) : std::nullopt;
      out.push_back(joinedExtents(head, placed(*a.last)));
    }
  }
  return out;
}

ax::Result<ax::Value> AtspiElement::joinedExtents(const std::optional<ax::Result<ax::Rect>>& head,
                                                  const ax::Result<ax::Rect>& last) {
  if (!last && last.error != ax::Error::noValue) return last.error;
  if (!head) return last ? ax::Result<ax::Value>(ax::Value(last.value)) : ax::Result<ax::Value>(last.error);
  if (!*head && head->error != ax::Error::noValue) return head->error;
  // One of the two not placed: the other alone.
  if (!*head && !last) return ax::Error::noValue;
  if (!last) return ax::Value(head->value);
  if (!*head) return ax::Value(last.value);
  const ax::Rect& a = head->value;
  const ax::Rect& b = last.value;
  // A toolkit that could not place one of the two answers with an empty rectangle.
  if (b.width <= 0 && b.height <= 0) return ax::Value(a);
  if (a.width <= 0 && a.height <= 0) return ax::Value(b);
  const double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const double right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
  return ax::Value(ax::Rect{left, top, right - left, bottom - top});
}

ax::Result<ax::Value> AtspiElement::rangeAtPoint(const ax::Value& parameter, const std::string& content,
                                                 const text::CodePointMap& map, std::int64_t base, double t) const {
  if (rules_.placesInWindow) return ax::Error::unsupported;
  const auto* p = parameter.as<ax::Point>();
  if (!p || !std::isfinite(p->x) || !std::isfinite(p->y) || std::abs(p->x) > 1e9 || std::abs(p->y) > 1e9) {
    return ax::Error::illegalArgument;
  }
  const auto reply = bus_->call(call(kText, "GetOffsetAtPoint",
                                     {static_cast<std::int32_t>(std::lround(p->x)),
                                      static_cast<std::int32_t>(std::lround(p->y)), kScreenCoords}),
                                t);
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  std::optional<std::int64_t> at = reply.first().integer();
  if (at && (*at < base || *at - base >= map.codePoints())) at.reset();
  // Its answer is taken where the character it names lies under the point (its view not
  // scrolled); else the character is found from the places.
  if (rules_.pointsFromPlaces) {
    const auto named = at ? codePointExtents(*at, *at, t) : ax::Result<ax::Rect>(ax::Error::noValue);
    const bool right = named && named.value.x <= p->x && p->x < named.value.x + named.value.width &&
                       named.value.y <= p->y && p->y < named.value.y + named.value.height;
    if (!right) {
      const auto placed = codePointPlacedAt(*p, content, base, t);
      if (!placed) return placed.error;
      at = placed.value + base;
    }
  }
  if (!at) return ax::Error::noValue;
  const std::int64_t start = map.utf16Of(*at - base);
  return ax::Value(ax::Range{start, map.utf16Of(*at - base + 1) - start});
}

ax::Result<std::int64_t> AtspiElement::codePointPlacedAt(ax::Point at, const std::string& content, std::int64_t base,
                                                        double t) const {
  // Halving a page of a few thousand characters takes some dozens of questions; two columns whose
  // halves' bounds overlap take a few more each.
  constexpr int kMaxAsks = 400;
  const auto holds = [&](const ax::Rect& r) {
    return r.width > 0 && r.height > 0 && at.y >= r.y && at.y < r.y + r.height && at.x >= r.x && at.x < r.x + r.width;
  };
  std::int64_t count = 0;
  for (const char c : content) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  // Ranges whose bounds hold the point, the earliest first: each is halved until one character
  // is left, the character under the point.
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges{{0, count}};
  int asks = 0;
  while (!ranges.empty() && asks < kMaxAsks) {
    const auto [from, to] = ranges.back();
    ranges.pop_back();
    if (to <= from) continue;
    ++asks;
    const auto place = codePointExtents(from + base, (to - from == 1 ? from : to) + base, t);
    if (!place && place.error != ax::Error::noValue) return place.error;
    if (!place || !holds(place.value)) continue;
    if (to - from == 1) return from;
    const std::int64_t middle = from + (to - from) / 2;
    ranges.emplace_back(middle, to);
    ranges.emplace_back(from, middle);
  }
  return ax::Error::noValue;
}

// Lines are counted from the start of this element's text.
ax::Result<ax::Value> AtspiElement::lineOfIndex(const ax::Value& parameter, const text::CodePointMap& map,
                                                std::int64_t base, double t) const {
  const auto* index = parameter.as<double>();
  if (!index || !std::isfinite(*index) || *index < 0 || *index > static_cast<double>(map.utf16Length())) {
    return ax::Error::illegalArgument;
  }
  const std::int64_t target = map.codePointOf(static_cast<std::int64_t>(*index)) + base;
  // Older toolkits (Qt 6.4) know only the boundary-type form of the line query, and may call
  // the newer method an unknown object.
  bool byBoundary = false;
  const auto lineAt = [&](std::int64_t offset) -> ax::Result<std::pair<std::int64_t, std::int64_t>> {
    dbus::Reply reply;
    if (!byBoundary) {
      reply = bus_->call(call(kText, "GetStringAtOffset", {static_cast<std::int32_t>(offset), kLineGranularity}), t);
      const auto e = errorOf(reply);
      byBoundary = e == ax::Error::unsupported || e == ax::Error::invalidElement;
    }
    if (byBoundary) {
      reply = bus_->call(call(kText, "GetTextAtOffset", {static_cast<std::int32_t>(offset), kLineStartBoundary}), t);
    }
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    if (reply.values.size() < 3) return ax::Error::failure;
    return std::pair{reply.values[1].integer().value_or(offset), reply.values[2].integer().value_or(offset)};
  };
  const auto targetLine = lineAt(target);
  if (!targetLine) return targetLine.error;
  // Lines are counted by their starts: some toolkits end a line before its line break, so
  // the break's offset answers the same line again.
  std::int64_t offset = base;
  std::int64_t previousStart = -1;
  int line = -1;
  for (int step = 0; step < kMaxLines; ++step) {
    const auto here = lineAt(offset);
    if (!here) return here.error;
    const auto [start, end] = here.value;
    if (start != previousStart) {
      ++line;
      previousStart = start;
    }
    if (start >= targetLine.value.first) return ax::Value(std::max(line, 0));
    offset = std::max(end, offset + 1);
  }
  return ax::Error::failure;
}

// ---- Changes and actions -----------------------------------------------------------------------

ax::Error AtspiElement::setAttribute(ax::Attribute name, const ax::Value& value) const {
  if (kind_ == Kind::missing) return ax::Error::invalidElement;
  // Programs built on web engines show their tree once accessibility is on for the desktop.
  if (name == ax::attr::manualAccessibility || name == ax::attr::enhancedUserInterface) {
    const auto* on = value.as<bool>();
    if (!on) return ax::Error::illegalArgument;
    if (!*on) return ax::Error::success;
    return bus_->enableAccessibility() ? ax::Error::success : ax::Error::failure;
  }
  if (name == ax::attr::focused && kind_ == Kind::object) {
    const auto* on = value.as<bool>();
    if (!on || !*on) return ax::Error::illegalArgument;
    if (const auto e = implements(kComponent); e != ax::Error::success) return e;
    const auto reply = bus_->call(call(kComponent, "GrabFocus"), timeout());
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    return reply.first().boolean().value_or(false) ? ax::Error::success : ax::Error::cannotComplete;
  }
  // A caret put in a text (an empty range at its location), or a selection made there.
  if (name == ax::attr::selectedTextRange && kind_ == Kind::object) {
    const auto* range = value.as<ax::Range>();
    if (!range || range->length < 0 || range->location < 0) return ax::Error::illegalArgument;
    const auto content = text();
    if (!content.ok()) return content.error;
    const text::CodePointMap map(content.value);
    const auto at = static_cast<std::int32_t>(map.codePointOf(range->location));
    const auto end = static_cast<std::int32_t>(map.codePointOf(range->location + range->length));
    const auto reply = bus_->call(range->length == 0 ? call(kText, "SetCaretOffset", {at})
                                                     : call(kText, "AddSelection", {at, end}),
                                  timeout());
    if (const auto e = errorOf(reply); e != ax::Error::success) return e;
    return reply.first().boolean().value_or(false) ? ax::Error::success : ax::Error::cannotComplete;
  }
  return ax::Error::unsupported;
}

ax::Error AtspiElement::performAction(ax::Action action) const {
  if (kind_ == Kind::missing) return ax::Error::invalidElement;
  if (kind_ != Kind::object && kind_ != Kind::textRun) return ax::Error::unsupported;
  if (kind_ == Kind::object) {
    const char* needed = action == ax::action::press ? kAction : kComponent;
    if (const auto e = implements(needed); e != ax::Error::success) return e;
  }
  dbus::Call c;
  if (action == ax::action::scrollToVisible) {
    if (kind_ == Kind::textRun && rules_.placesInWindow) return ax::Error::unsupported;
    c = kind_ == Kind::textRun ? call(kText, "ScrollSubstringTo",
                                      {static_cast<std::int32_t>(runStart_), static_cast<std::int32_t>(runEnd_),
                                       kScrollAnywhere})
                               : call(kComponent, "ScrollTo", {kScrollAnywhere});
  } else if (action == ax::action::press && kind_ == Kind::object) {
    c = call(kAction, "DoAction", {std::int32_t{0}});
  } else {
    return ax::Error::unsupported;
  }
  const auto reply = bus_->call(c, timeout());
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  return reply.first().boolean().value_or(true) ? ax::Error::success : ax::Error::cannotComplete;
}

ax::Error AtspiElement::scrollTo(ax::Point point) const {
  if (kind_ == Kind::missing) return ax::Error::invalidElement;
  if (kind_ != Kind::object && kind_ != Kind::textRun) return ax::Error::unsupported;
  if (kind_ == Kind::object) {
    if (const auto e = implements(kComponent); e != ax::Error::success) return e;
  }
  if (kind_ == Kind::textRun && rules_.scrollsTextByItsElement) return scrollElementOfRunTo(point);
  const auto x = static_cast<std::int32_t>(std::lround(point.x));
  const auto y = static_cast<std::int32_t>(std::lround(point.y));
  const dbus::Call c = kind_ == Kind::textRun
                           ? call(kText, "ScrollSubstringToPoint",
                                  {static_cast<std::int32_t>(runStart_), static_cast<std::int32_t>(runEnd_),
                                   kScreenCoords, x, y})
                           : call(kComponent, "ScrollToPoint", {kScreenCoords, x, y});
  const auto reply = bus_->call(c, timeout());
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  return reply.first().boolean().value_or(true) ? ax::Error::success : ax::Error::cannotComplete;
}

ax::Error AtspiElement::scrollElementOfRunTo(ax::Point point) const {
  if (const auto e = implements(kComponent); e != ax::Error::success) return e;
  const double t = timeout();
  auto runPlace = bus_->send(runExtentsCall(), t);
  auto elementPlace = bus_->send(call(kComponent, "GetExtents", {kScreenCoords}), t);
  const auto run = runPlace.wait();
  const auto element = elementPlace.wait();
  if (const auto e = errorOf(run); e != ax::Error::success) return e;
  if (const auto e = errorOf(element); e != ax::Error::success) return e;
  const auto from = runExtents(run);
  const auto corner = rectOf(element.first());
  if (!from || !corner) return ax::Error::cannotComplete;
  const auto x = static_cast<std::int32_t>(std::lround(corner->x + point.x - from->x));
  const auto y = static_cast<std::int32_t>(std::lround(corner->y + point.y - from->y));
  const auto reply = bus_->call(call(kComponent, "ScrollToPoint", {kScreenCoords, x, y}), t);
  if (const auto e = errorOf(reply); e != ax::Error::success) return e;
  return reply.first().boolean().value_or(true) ? ax::Error::success : ax::Error::cannotComplete;
}

// ---- Hit testing -------------------------------------------------------------------------------

namespace {

// Whether a GetInterfaces reply lists `interface`.
bool lists(const dbus::Reply& reply, std::string_view interface) {
  if (!reply.ok()) return false;
  const auto* l = reply.first().list();
  if (!l) return false;
  return std::any_of(l->begin(), l->end(), [&](const dbus::Value& v) { return v.text() && *v.text() == interface; });
}

}  // namespace

bool AtspiElement::listsInterface(const dbus::ObjectRef& ref, std::string_view interface) const {
  return lists(bus_->call({ref.bus, ref.path, kAccessible, "GetInterfaces", {}, std::nullopt}, timeout()), interface);
}

ax::Result<ax::Element> AtspiElement::deepestAt(const dbus::ObjectRef& start, double x, double y) const {
  dbus::ObjectRef current = start;
  const auto px = static_cast<std::int32_t>(std::floor(x));
  const auto py = static_cast<std::int32_t>(std::floor(y));
  for (int depth = 0; depth < kMaxPointDepth; ++depth) {
    if (!listsInterface(current, kComponent)) break;
    const auto reply = bus_->call({current.bus, current.path, kComponent, "GetAccessibleAtPoint",
                                   {px, py, kScreenCoords}, std::nullopt},
                                  timeout());
    if (const auto e = errorOf(reply); e != ax::Error::success) {
      if (depth == 0 && fatal(e)) return e;
      break;
    }
    const auto* next = reply.first().object();
    if (next && !isNull(*next) && *next != current) {
      current = *next;
      continue;
    }
    // A container answers nothing (or itself) for a point inside a child that does not know its
    // own place (GTK 3 gives a notebook's page tab the extents -1,-1,-1,-1): the point is asked
    // of such a child, and the search goes on from what it answers; else from the showing child
    // whose place holds the point, where the container's answer fell short.
    const auto child = childAt(current, px, py);
    if (!child || *child == current) break;
    current = *child;
  }
  return object(bus_, current);
}

std::optional<dbus::ObjectRef> AtspiElement::childAt(const dbus::ObjectRef& parent, std::int32_t x,
                                                     std::int32_t y) const {
  const double t = timeout();
  const auto list = bus_->call({parent.bus, parent.path, kAccessible, "GetChildren", {}, std::nullopt}, t);
  const auto* l = list.ok() ? list.first().list() : nullptr;
  if (!l) return std::nullopt;
  // Only a child that has Component is asked where it is.
  std::vector<std::pair<dbus::ObjectRef, dbus::PendingReply>> listed;
  for (const auto& v : *l) {
    const auto* o = v.object();
    if (!o || isNull(*o) || listed.size() >= kMaxUnplacedChildren) continue;
    listed.emplace_back(*o, bus_->send({o->bus, o->path, kAccessible, "GetInterfaces", {}, std::nullopt}, t));
  }
  struct Asked {
    dbus::ObjectRef child;
    dbus::PendingReply extents;
    dbus::PendingReply state;
  };
  std::vector<Asked> asked;
  for (auto& [child, interfaces] : listed) {
    if (!lists(interfaces.wait(), kComponent)) continue;
    asked.push_back({child, bus_->send({child.bus, child.path, kComponent, "GetExtents", {kScreenCoords}, std::nullopt}, t),
                     bus_->send({child.bus, child.path, kAccessible, "GetState", {}, std::nullopt}, t)});
  }
  std::optional<dbus::ObjectRef> holding;
  for (auto& a : asked) {
    const auto rect = rectOf(a.extents.wait().first());
    const States states{stateBits(a.state.wait().first())};
    if (rect) {
      // Chromium's PDF viewer, once clicked, answers a point inside its pages with the viewer
      // itself: the point is in the child shown there (the last, drawn above the others).
      if (rect->contains({static_cast<double>(x), static_cast<double>(y)}) && states.has(State::showing)) {
        holding = a.child;
      }
      continue;
    }
    // A child that does not know its own place is asked for the point.
    const auto reply = bus_->call({a.child.bus, a.child.path, kComponent, "GetAccessibleAtPoint",
                                   {x, y, kScreenCoords}, std::nullopt},
                                  t);
    if (const auto* o = reply.ok() ? reply.first().object() : nullptr; o && !isNull(*o) && *o != a.child) return *o;
  }
  return holding;
}

ax::Result<ax::Element> AtspiElement::elementAtPosition(double x, double y) const {
  if (kind_ == Kind::missing) return ax::Error::invalidElement;
  if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9) {
    return ax::Error::illegalArgument;
  }
  if (kind_ == Kind::object || kind_ == Kind::textRun) return deepestAt(ref_, x, y);

  // Windows that may hold the point: every window of this application, or of every application.
  std::vector<dbus::ObjectRef> roots;
  if (kind_ == Kind::application) {
    roots.push_back(ref_);
  } else {
    roots = bus_->applications(timeout());
  }
  const double t = timeout();
  std::vector<dbus::PendingReply> childLists;
  for (const auto& r : roots) childLists.push_back(bus_->send({r.bus, r.path, kAccessible, "GetChildren", {}, {}}, t));
  std::vector<dbus::ObjectRef> windows;
  for (auto& p : childLists) {
    const auto reply = p.wait();
    if (const auto* l = reply.first().list()) {
      for (const auto& v : *l) {
        if (const auto* o = v.object(); o && !isNull(*o) && windows.size() < kMaxWindows) windows.push_back(*o);
      }
    }
  }
  std::vector<dbus::PendingReply> interfaces;
  for (const auto& w : windows) interfaces.push_back(bus_->send({w.bus, w.path, kAccessible, "GetInterfaces", {}, {}}, t));
  std::vector<dbus::ObjectRef> placed;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (lists(interfaces[i].wait(), kComponent)) placed.push_back(windows[i]);
  }
  windows = std::move(placed);
  std::vector<std::pair<dbus::PendingReply, dbus::PendingReply>> asked;
  for (const auto& w : windows) {
    asked.emplace_back(bus_->send({w.bus, w.path, kComponent, "GetExtents", {kScreenCoords}, {}}, t),
                       bus_->send({w.bus, w.path, kAccessible, "GetState", {}, {}}, t));
  }
  std::optional<dbus::ObjectRef> best;
  bool bestActive = false;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    const auto extents = asked[i].first.wait();
    const auto state = asked[i].second.wait();
    const auto rect = rectOf(extents.first());
    const States s{stateBits(state.first())};
    if (!rect || !rect->contains({x, y}) || !s.has(State::showing)) continue;
    // The active window lies on top of the others.
    if (!best || (s.has(State::active) && !bestActive)) {
      best = windows[i];
      bestActive = s.has(State::active);
    }
  }
  if (!best) return ax::Error::noValue;
  return deepestAt(*best, x, y);
}

}  // namespace orvak::atspi
