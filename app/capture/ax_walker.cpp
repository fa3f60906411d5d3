#include "app/capture/ax_walker.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>

#include "core/base/dispatch.h"
#include "core/page/page_title.h"
#include "core/text/text.h"
#include "platform/ax_deadline.h"

namespace orvak {

std::int64_t WalkResult::rawChars() const {
  std::int64_t sum = 0;
  for (const AXNode& n : nodes) {
    if (n.text) sum += text::graphemeCount(*n.text);
  }
  return sum;
}

namespace AXWalker {

namespace {

// Text from another process is repaired once, here, so nothing downstream meets broken UTF-8.
std::string fromOutside(const std::string& s) { return text::isValidUtf8(s) ? s : text::repairUtf8(s); }

std::optional<std::string> asText(const ax::Value& v) {
  if (const auto* s = v.as<std::string>()) return fromOutside(*s);
  return std::nullopt;
}

bool hasContent(std::string_view s) { return !text::trim(s).empty(); }

std::optional<std::string> nonBlankText(const ax::Value& v) {
  auto s = asText(v);
  if (s && hasContent(*s)) return s;
  return std::nullopt;
}

std::optional<Frame> frameOf(const ax::Value& position, const ax::Value& size) {
  const auto* p = position.as<ax::Point>();
  const auto* s = size.as<ax::Size>();
  if (!p || !s) return std::nullopt;
  return Frame{p->x, p->y, s->width, s->height};
}

bool meets(const Frame& a, const Frame& b) {
  if (a[2] <= 0 || a[3] <= 0 || b[2] <= 0 || b[3] <= 0) return false;
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

bool showsNot(const ax::Value& showing) {
  const bool* shows = showing.as<bool>();
  return shows && !*shows;
}

// Pages hide text from the eye while keeping it for screen readers: in a box of one pixel with its
// overflow clipped, or in a box of no height. Such text has no area, or is not showing although it
// lies inside the part of the page on screen (text scrolled out of view is not showing either, and
// stays: it lies outside that part). `view` is where the page is on screen.
bool hiddenInPage(const std::optional<Frame>& frame, const ax::Value& showing, bool hasChildren, const Frame& view) {
  if (!frame) return false;
  if (!hasChildren && ((*frame)[2] <= 1 || (*frame)[3] <= 1)) return true;
  return showsNot(showing) && meets(*frame, view);
}

std::optional<ax::Element> elementAttribute(const ax::Element& e, ax::Attribute name) {
  auto r = e.attribute(name);
  if (!r) return std::nullopt;
  if (const auto* el = r.value.as<ax::Element>(); el && *el) return *el;
  return std::nullopt;
}

double area(const std::optional<Frame>& f) { return f ? (*f)[2] * (*f)[3] : 0.0; }

double elapsedMs(std::uint64_t start) {
  const std::uint64_t now = dispatch::monotonicNanos();
  return now > start ? static_cast<double>(now - start) / 1e6 : 0.0;
}

// A value this long may have been cut by the desktop's service on its way here.
constexpr std::size_t longValueBytes = std::size_t{1} << 20;

constexpr std::array tableLikeRoles = {Role::table, Role::outline};
bool isTableLike(Role role) {
  return std::find(tableLikeRoles.begin(), tableLikeRoles.end(), role) != tableLikeRoles.end();
}

// What is left of the walk's time budget, and every request bounded by it: no request, however
// many round trips it takes, waits past the budget, so the walk ends within it whatever one slow
// or stuck element does. A program answering slowly is held to the point by which it must show
// some text (WalkOptions::textByNs) until it has.
class Budget {
 public:
  Budget(std::uint64_t start, const WalkOptions& options)
      : start_(start), ms_(options.timeBudgetMs), textByNs_(options.textByNs), slow_(options.slowSoFar) {}

  double elapsedMs() const { return orvak::AXWalker::elapsedMs(start_); }
  bool spent() const { return dispatch::monotonicNanos() >= endNs(); }
  // Requests that took `slowAnswerMs` or more, answered late or not at all.
  std::int64_t slowAnswers() const { return slowAnswers_; }
  double slowestMs() const { return slowestMs_; }
  // Some text was taken: the program has shown it in time, and has the whole budget from now on.
  void textTaken() { textTaken_ = true; }

  // The answer of `request` (a request to `element`), or none when the budget is spent.
  template <class F>
  auto within(const ax::Element& /*element*/, F&& request) -> std::optional<decltype(request())> {
    if (spent()) return std::nullopt;
    const double before = elapsedMs();
    std::optional<decltype(request())> answer;
    {
      const ax::RequestDeadline bound(endNs());
      answer = request();
    }
    const double took = elapsedMs() - before;
    if (took >= slowAnswerMs) {
      ++slowAnswers_;
      slow_ = true;
    }
    slowestMs_ = std::max(slowestMs_, took);
    return answer;
  }

 private:
  // Where the walk, as it stands, must end: its budget, or the point by which a slow program must
  // show text while it has shown none.
  std::uint64_t endNs() const {
    const std::uint64_t end = start_ + static_cast<std::uint64_t>(std::max(0.0, ms_) * 1e6);
    return textByNs_ != 0 && slow_ && !textTaken_ ? std::min(end, textByNs_) : end;
  }

  std::uint64_t start_;
  double ms_;
  std::uint64_t textByNs_;
  bool slow_;
  bool textTaken_ = false;
  std::int64_t slowAnswers_ = 0;
  double slowestMs_ = 0;
};

// Children waiting to be visited: one entry per visited parent instead of one per child, so a
// parent reporting a million children costs one list, not a million stack entries. The visiting
// order is the same as pushing each child: the first child next, then its subtree, then the
// second.
struct Pending {
  ax::ElementList elements;
  std::size_t next = 0;
  std::size_t end = 0;
  std::optional<std::int64_t> parent;
  std::int64_t depth = 0;
};

// Gecko calls a container not showing while children of it show (a page's main region whose
// article is on screen): a container is hidden by its own state only when none of its children
// says it shows. Text runs say nothing of themselves and count for none.
bool aChildShows(const ax::ElementList& children, Budget& budget) {
  constexpr std::size_t kAsked = 32;
  for (std::size_t i = 0; i < children.size() && i < kAsked; ++i) {
    const auto answer = budget.within(children[i], [&] { return children[i].attribute(ax::attr::showing); });
    if (!answer || !*answer) continue;
    if (const bool* shows = answer->value.template as<bool>(); shows && *shows) return true;
  }
  return false;
}

// Where the page a node is in shows on screen, for everything below it. A document shows within
// the document around it (a nested document reaching below the window shows only down to the
// window's edge); a browser that gives its top document no frame (Gecko) shows it within the
// nearest frame around it. A browser that gives its top document the whole page's size (WebKit)
// shows it within that frame too; where that frame is not where the page shows (`placed` says
// which elements' frames are), within the nearest one placed.
std::optional<Frame> documentView(const std::optional<Frame>& frame, const std::optional<Frame>& enclosing,
                                  const std::vector<AXNode>& nodes, std::optional<std::int64_t> parent,
                                  const std::function<bool(std::size_t)>& placed) {
  const auto sized = [](const std::optional<Frame>& f) { return f && (*f)[2] > 1 && (*f)[3] > 1; };
  std::optional<Frame> own = sized(frame) ? frame : std::nullopt;
  if (own && enclosing) return intersection(*own, *enclosing);
  if (enclosing) return enclosing;
  for (auto up = parent; up; up = nodes[static_cast<std::size_t>(*up)].parent) {
    const auto& f = nodes[static_cast<std::size_t>(*up)].frame;
    if (sized(f) && placed(static_cast<std::size_t>(*up))) return own ? intersection(*own, *f) : *f;
  }
  return own;
}

// Where what an element holds can show, where boxes clip what they hold: within its page's view and
// within the element's own box.
std::optional<Frame> shownWithin(const std::optional<Frame>& view, const std::optional<Frame>& box) {
  if (!view || !box || (*box)[2] <= 1 || (*box)[3] <= 1) return view;
  return intersection(*view, *box);
}

}  // namespace

bool isValueTextRole(Role role) {
  return std::find(valueTextRoles.begin(), valueTextRoles.end(), role) != valueTextRoles.end();
}

bool isSecure(Role role, std::optional<Subrole> subrole) {
  if (std::find(secureRoles.begin(), secureRoles.end(), role) != secureRoles.end()) return true;
  return subrole == Subrole::secureTextField;
}

namespace {
// Where an element is: one question for both.
constexpr std::array<ax::Attribute, 2> kPlace = {ax::attr::position, ax::attr::size};

std::optional<Frame> frameOf(const ax::Result<std::vector<ax::Value>>& place) {
  if (!place || place.value.size() != kPlace.size()) return std::nullopt;
  return frameOf(place.value[0], place.value[1]);
}
}  // namespace

std::optional<Frame> frame(const ax::Element& element) { return frameOf(element.attributes(kPlace)); }

std::vector<std::optional<Frame>> frames(std::span<const ax::Element> elements) {
  std::vector<std::optional<Frame>> out;
  out.reserve(elements.size());
  for (const auto& place : ax::attributesOfEach(elements, kPlace)) out.push_back(frameOf(place));
  return out;
}

std::optional<std::string> string(const ax::Element& element, ax::Attribute attribute) {
  auto r = element.attribute(attribute);
  if (!r) return std::nullopt;
  return asText(r.value);
}

std::optional<std::string> url(const ax::Element& element) {
  auto r = element.attribute(ax::attr::url);
  if (!r) return std::nullopt;
  if (const auto* u = r.value.as<ax::Url>()) return fromOutside(u->absolute);
  return asText(r.value);
}

std::optional<std::string> stringValue(const ax::Element& element) {
  auto r = element.attribute(ax::attr::value);
  if (!r) return std::nullopt;
  if (const auto* a = r.value.as<ax::AttributedText>()) return fromOutside(a->string);
  return asText(r.value);
}

namespace {

// How many UTF-16 units to ask the stringForRange query for, from the numberOfCharacters answer.
std::optional<std::int64_t> rangeLength(const ax::Result<ax::Value>& count) {
  if (!count) return std::nullopt;
  const auto* n = count.value.as<double>();
  if (!n || !std::isfinite(*n) || *n < 1) return std::nullopt;
  return std::min<std::int64_t>(static_cast<std::int64_t>(std::min(*n, 1e15)), maxRangeRead);
}

std::optional<std::string> rangeText(const ax::Result<ax::Value>& r) {
  if (!r) return std::nullopt;
  return nonBlankText(r.value);
}

ax::Result<ax::Value> askRange(const ax::Element& element, std::int64_t length) {
  return element.parameterizedAttribute(ax::query::stringForRange, ax::Range{0, length});
}

}  // namespace

std::optional<std::string> stringForRange(const ax::Element& element) {
  const auto length = rangeLength(element.attribute(ax::attr::numberOfCharacters));
  if (!length) return std::nullopt;
  return rangeText(askRange(element, *length));
}

std::optional<ax::Range> selectedRange(const ax::Element& element) {
  auto r = element.attribute(ax::attr::selectedTextRange);
  if (!r) return std::nullopt;
  const auto* range = r.value.as<ax::Range>();
  if (!range || range->location < 0 || range->length < 0) return std::nullopt;
  return *range;
}

std::optional<ax::Element> pickWindow(const ax::Element& application) {
  const auto focused = elementAttribute(application, ax::attr::focusedWindow);
  const auto main = elementAttribute(application, ax::attr::mainWindow);
  if (focused) {
    if (!main || *main == *focused) return focused;
    // A sheet, dialog or panel in front of the main window is not what the user reads.
    const auto subrole = focused->attribute(ax::attr::subrole);
    if (!subrole || subrole.value != ax::Value(Subrole::standardWindow)) return main;
    const auto mainFrame = frame(*main);
    if (!mainFrame) return focused;
    return area(frame(*focused)) >= 0.25 * area(mainFrame) ? focused : main;
  }
  if (main) return main;

  auto windows = application.attribute(ax::attr::windows);
  if (!windows) return std::nullopt;
  const auto* list = windows.value.as<ax::ElementList>();
  if (!list || list->empty()) return std::nullopt;
  std::size_t best = 0;
  double bestArea = area(frame((*list)[0]));
  for (std::size_t i = 1; i < list->size(); ++i) {
    const auto f = frame((*list)[i]);
    if (f && area(f) > bestArea) {
      best = i;
      bestArea = area(f);
    }
  }
  return (*list)[best];
}

namespace {

// The tree asked for at once, ahead of the walk, within the share of the budget it may spend.
ax::ReadAhead readAheadOf(const ax::Element& window, std::uint64_t start, const WalkOptions& options,
                          const TreeRules& tree) {
  std::uint64_t deadline = start + static_cast<std::uint64_t>(std::max(0.0, options.timeBudgetMs) * readAheadShare * 1e6);
  // A program already slow shows its text by the point it must, or the walk ends there anyway.
  if (options.slowSoFar && options.textByNs != 0) deadline = std::min(deadline, options.textByNs);
  return window.readAhead({.maxNodes = maxNodes,
                           .maxDepth = maxDepth,
                           .listCap = tree.wholeTables ? maxNodes : listCap,
                           .cappedRoles = tableLikeRoles,
                           .valueTextRoles = valueTextRoles,
                           .secureRoles = secureRoles,
                           .maxTextBytes = maxTextBytes,
                           .textsLeftToTheWalk = options.part.has_value(),
                           .deadlineNs = deadline});
}

void readWindowFacts(const ax::Element& window, Budget& budget, WalkResult& r) {
  // Bounded once, here, where it comes in: everything after keys, stores and logs it as it is.
  r.windowTitle = budget.within(window, [&] { return string(window, ax::attr::title); }).value_or(std::nullopt);
  if (r.windowTitle) r.windowTitle = PageTitle::bounded(*r.windowTitle);
  const auto position = budget.within(window, [&] { return window.attribute(ax::attr::position); });
  const auto size = budget.within(window, [&] { return window.attribute(ax::attr::size); });
  if (position && *position && size && *size) r.windowFrame = frameOf(position->value, size->value);
}

// One walk down from the window: the elements still to visit, and where the walk has got to.
class TreeWalk {
 public:
  TreeWalk(const TreeRules& tree, Budget& budget, WalkResult& r, const std::optional<TextPart>& part)
      : tree_(tree), budget_(budget), r_(r), part_(part) {}

  // Visits the window and everything below it, depth first, until the tree or a limit ends.
  void from(const ax::Element& window) {
    stack_.push_back({{window}, 0, 1, std::nullopt, 0});
    while (!stack_.empty()) {
      Pending& top = stack_.back();
      if (top.next == top.end) {
        stack_.pop_back();
        continue;
      }
      const ax::Element element = std::move(top.elements[top.next++]);
      const std::optional<std::int64_t> parent = top.parent;
      const std::int64_t depth = top.depth;
      if (!visit(element, parent, depth)) break;
    }
  }

 private:
  // Cuts that leave the rest of the tree to walk; a cut that ends the walk names the walk's reason
  // in their place.
  void cutHere(const char* reason) {
    r_.truncated = true;
    if (!r_.truncatedReason) r_.truncatedReason = reason;
  }
  void stop(const char* reason) {
    r_.truncated = true;
    r_.truncatedReason = reason;
  }

  // Whether `element` is the node `node` or one above it.
  bool isAncestor(const ax::Element& element, std::optional<std::int64_t> node) const {
    for (; node; node = r_.nodes[static_cast<std::size_t>(*node)].parent) {
      if (r_.elements[static_cast<std::size_t>(*node)] == element) return true;
    }
    return false;
  }

  // Takes one element and queues its children; false when the walk ends with it.
  bool visit(const ax::Element& element, std::optional<std::int64_t> parent, std::int64_t depth) {
    if (r_.nodes.size() >= maxNodes) {
      stop("maxNodes");
      return false;
    }
    if (budget_.spent()) {
      stop("timeBudget");
      return false;
    }
    if (!visited_.insert(element).second) {
      if (isAncestor(element, parent)) cutHere("cycle");
      return true;
    }

    ++r_.attrCalls;
    auto batch = budget_.within(element, [&] { return element.attributes(batchedAttributes); });
    if (!batch || !*batch || batch->value.size() != batchedAttributes.size()) {
      const bool timedOut = !batch || batch->error == ax::Error::cannotComplete;
      if (!parent && timedOut) r_.unanswered = true;
      // What is below an element that did not answer in time is left out: the page is cut, and
      // says so, whichever limit (the request's time-out or the walk's budget) came first.
      if (parent && timedOut) cutHere("timeBudget");
      return true;
    }
    const auto& v = batch->value;
    const std::optional<Frame> frame = frameOf(v[3], v[4]);
    const std::optional<Frame> view = parent ? views_[static_cast<std::size_t>(*parent)] : std::nullopt;
    if (leftOut(v, frame, view, parent)) return true;

    ax::ElementList children;
    AXNode node = nodeFrom(v, frame, parent, depth, children);
    const bool secure = isSecure(node.role, node.subrole);
    if (part_ && partEnded(element, frame, parent)) {
      stop("part");
      return false;
    }
    if (part_ && !part_->after && !pageInView_ && node.role == Role::webArea && !children.empty()) {
      findPageInView(element, children);
    }
    if (secure) {
      node.secureSkipped = true;
    } else if (!part_ || inPart(element, frame, parent)) {
      if (node.role == Role::webArea && !r_.url) {
        r_.url = budget_.within(element, [&] { return url(element); }).value_or(std::nullopt);
      }
      readText(element, node, children.empty());
    }
    if (node.text) budget_.textTaken();
    const bool textFull = cutAtTextLimit(node);

    // The value of a text role already holds what its children would say.
    const bool valueCoversChildren = node.textSource == "value" && isValueTextRole(node.role);
    const bool enterChildren = !secure && !valueCoversChildren && !children.empty();
    const bool tooDeep = depth + 1 > maxDepth;
    const std::int64_t id = node.id;
    const bool tableLike = isTableLike(node.role);
    std::optional<Frame> nodeView = view;
    if (node.role == Role::webArea) {
      // Holders placed as though the page had not scrolled are the ones that say they do not show.
      const auto placed = [&](std::size_t k) { return !tree_.holdersPlacedUnscrolled || !unshown_[k]; };
      nodeView = documentView(node.frame, view, r_.nodes, parent, placed);
    } else if (tree_.boxesClip) {
      nodeView = shownWithin(view, node.frame);
    }
    views_.push_back(nodeView);
    unshown_.push_back(showsNot(v[10]));
    r_.nodes.push_back(std::move(node));
    r_.elements.push_back(element);
    if (textFull) {
      stop("maxText");
      return false;
    }
    if (enterChildren && tooDeep) cutHere("maxDepth");
    if (enterChildren && !tooDeep) queueChildren(std::move(children), tableLike, id, depth + 1);
    return true;
  }

  // An element hidden by its toolkit, hidden from the eye in its page, or (where the program's
  // rules say so) placed with no size is left out with everything below it.
  bool leftOut(const std::vector<ax::Value>& v, const std::optional<Frame>& frame, const std::optional<Frame>& view,
               std::optional<std::int64_t> parent) {
    if (const auto* hidden = v[9].as<bool>(); hidden && *hidden) return true;
    const auto* childList = std::get_if<ax::ElementList>(&v[2].variant());
    const bool hasChildren = childList && !childList->empty();
    if (view && hiddenInPage(frame, v[10], hasChildren, *view) && !(hasChildren && aChildShows(*childList, budget_))) {
      return true;
    }
    return tree_.emptyIsHidden && parent && frame && ((*frame)[2] <= 0 || (*frame)[3] <= 0);
  }

  // The node the batched answers `v` describe, without its text; its children go to `children`.
  AXNode nodeFrom(const std::vector<ax::Value>& v, const std::optional<Frame>& frame,
                  std::optional<std::int64_t> parent, std::int64_t depth, ax::ElementList& children) const {
    AXNode node;
    node.id = static_cast<std::int64_t>(r_.nodes.size());
    node.parent = parent;
    node.depth = depth;
    if (const auto* role = v[0].as<Role>()) node.role = *role;
    if (const auto* subrole = v[1].as<Subrole>()) node.subrole = *subrole;
    if (auto* list = std::get_if<ax::ElementList>(&v[2].variant())) children = std::move(*list);
    node.frame = frame;
    node.title = nonBlankText(v[5]);
    node.desc = nonBlankText(v[6]);
    if (const auto* classes = v[7].as<ax::TextList>()) {
      node.domClasses.emplace();
      node.domClasses->reserve(classes->size());
      for (const auto& c : *classes) node.domClasses->push_back(fromOutside(c));
    }
    node.domId = nonBlankText(v[8]);
    node.childCount = static_cast<std::int64_t>(children.size());
    return node;
  }

  // The node's readable text: its value, else its whole text by range, else (a leaf) its title or
  // description; and, for a text that has them, its caret and the walk's selection.
  void readText(const ax::Element& element, AXNode& node, bool leaf) {
    if (isValueTextRole(node.role) || leaf) {
      ++r_.attrCalls;
      auto value = budget_.within(element, [&] { return stringValue(element); }).value_or(std::nullopt);
      if (value && hasContent(*value)) {
        node.text = std::move(value);
        node.textSource = "value";
        if (node.text->size() >= longValueBytes && valueIsCut(element, *node.text)) cutHere("maxText");
      } else if (const auto count =
                     budget_.within(element, [&] { return element.attribute(ax::attr::numberOfCharacters); })) {
        if (const auto length = rangeLength(*count)) {
          const auto range = budget_.within(element, [&] { return askRange(element, *length); });
          if (auto ranged = range ? rangeText(*range) : std::nullopt) {
            node.text = std::move(ranged);
            node.textSource = "stringForRange";
            r_.attrCalls += 2;
            // Only the beginning of a text longer than a read takes was asked for: the page is cut.
            if (const auto* all = count->value.as<double>(); all && *all > static_cast<double>(*length)) {
              cutHere("maxText");
            }
          }
        }
      }
    }
    if (!node.text && leaf) {
      if (node.title) {
        node.text = node.title;
        node.textSource = "title";
      } else if (node.desc && node.role != Role::image) {
        node.text = node.desc;
        node.textSource = "description";
      }
    }
    // The caret and the selection are asked of no program that ended while it was walked: the
    // text alone is known to be safe to ask.
    if (node.text && (node.role == Role::textArea || tree_.caretInAnyText) && !tree_.cautious) {
      ++r_.attrCalls;
      const auto range = budget_.within(element, [&] { return selectedRange(element); }).value_or(std::nullopt);
      if (range) node.caret = range->location;
      if (range && range->length > 0 && !r_.selection) r_.selection = std::pair{node.id, *range};
    }
  }

  // Whether a long value is only the beginning of the element's text: the desktop's service gives
  // a text of many megabytes cut at a bound of its own, and says nothing of it. Asked of long
  // values only, so an ordinary page costs no request more.
  bool valueIsCut(const ax::Element& element, const std::string& value) {
    const auto count = budget_.within(element, [&] { return element.attribute(ax::attr::numberOfCharacters); });
    const double* all = count && *count ? count->value.template as<double>() : nullptr;
    return all && *all > static_cast<double>(text::toUtf16(value).length());
  }

  // Whether the walk of a part has taken all the text the part takes, and meets more.
  bool partEnded(const ax::Element& element, const std::optional<Frame>& frame, std::optional<std::int64_t> parent) {
    return textBytes_ >= part_->bytes && inPart(element, frame, parent);
  }
  // Whether an element's text is the part's: after the element the part follows, or, for the first
  // part, in a document that names its page in view, that page and what follows it in the
  // document; elsewhere, placed (or reaching) below the window's top. Poppler viewers place every
  // page as though the view had not scrolled, and counted its offset twice over: deep in a long
  // document the page placed at the window's top is one about half as deep as the page shown.
  bool inPart(const ax::Element& element, const std::optional<Frame>& frame, std::optional<std::int64_t> parent) {
    if (part_->after) {
      if (partBegun_) return true;
      partBegun_ = element == *part_->after;
      return false;
    }
    if (pageInView_ && isAncestor(pageInView_->document, parent)) {
      partBegun_ = partBegun_ || element == pageInView_->page;
      return partBegun_;
    }
    return !frame || !r_.windowFrame || (*frame)[1] + (*frame)[3] > (*r_.windowFrame)[1];
  }
  // The page a document's program calls the one in view, among its pages (the document's
  // children), for the first part; none where it names none of them.
  void findPageInView(const ax::Element& document, const ax::ElementList& pages) {
    ++r_.attrCalls;
    const auto answer = budget_.within(document, [&] { return document.attribute(ax::attr::pageInView); });
    const double* page = answer && *answer ? answer->value.template as<double>() : nullptr;
    if (!page || *page < 1 || *page > static_cast<double>(pages.size())) return;
    pageInView_ = PageInView{document, pages[static_cast<std::size_t>(*page) - 1]};
  }

  // Past what a read can use the walk takes no more: this text is cut, and the walk ends here.
  // True when the node's text was cut.
  bool cutAtTextLimit(AXNode& node) {
    bool textFull = false;
    if (node.text && textBytes_ + node.text->size() > maxTextBytes) {
      node.text->resize(text::cutPoint(*node.text, maxTextBytes - textBytes_));
      if (node.text->empty()) node.text.reset();
      textFull = true;
    }
    if (node.text) textBytes_ += node.text->size();
    return textFull;
  }

  void queueChildren(ax::ElementList children, bool tableLike, std::int64_t parent, std::int64_t depth) {
    std::size_t end = children.size();
    if (tableLike && !tree_.wholeTables && end > listCap) {
      end = listCap;
      ++r_.cappedLists;
    }
    stack_.push_back({std::move(children), 0, end, parent, depth});
  }

  const TreeRules& tree_;
  Budget& budget_;
  WalkResult& r_;
  // Each element is walked once, where it is met first. Met again below itself, the tree leads
  // back into itself and would have no end: the page is cut there. Met again elsewhere (a child a
  // program lists twice), nothing was left out: it was read where it came first.
  std::unordered_set<ax::Element> visited_;
  std::vector<Pending> stack_;
  std::vector<std::optional<Frame>> views_;  // by node: where the page it is in shows on screen
  std::vector<bool> unshown_;                // by node: the element says it does not show
  std::size_t textBytes_ = 0;
  const std::optional<TextPart>& part_;
  bool partBegun_ = false;
  struct PageInView {
    ax::Element document;
    ax::Element page;
  };
  std::optional<PageInView> pageInView_;
};

}  // namespace

void reorder(WalkResult& walk, const std::vector<std::size_t>& order) {
  if (order.size() > walk.nodes.size() || walk.elements.size() != walk.nodes.size()) return;
  std::vector<std::int64_t> newId(walk.nodes.size(), -1);
  for (std::size_t i = 0; i < order.size(); ++i) newId[order[i]] = static_cast<std::int64_t>(i);
  std::vector<AXNode> nodes;
  std::vector<ax::Element> elements;
  nodes.reserve(order.size());
  elements.reserve(order.size());
  for (const std::size_t from : order) {
    AXNode n = std::move(walk.nodes[from]);
    n.id = static_cast<std::int64_t>(nodes.size());
    if (n.parent) n.parent = newId[static_cast<std::size_t>(*n.parent)];
    if (n.parent && *n.parent < 0) n.parent.reset();
    nodes.push_back(std::move(n));
    elements.push_back(std::move(walk.elements[from]));
  }
  walk.nodes = std::move(nodes);
  walk.elements = std::move(elements);
  if (walk.selection) {
    const auto id = newId[static_cast<std::size_t>(walk.selection->first)];
    if (id < 0) {
      walk.selection.reset();
    } else {
      walk.selection->first = id;
    }
  }
}

WalkResult walk(const ax::Element& unruled, WalkOptions options, const TreeRules& tree) {
  const ax::Element window = unruled.readBy(tree);
  WalkResult r;
  const std::uint64_t start = dispatch::monotonicNanos();
  Budget budget(start, options);
  // Held for the whole walk: the elements answer from it.
  // A program that ended while it was walked is asked one thing at a time.
  const ax::ReadAhead ahead =
      options.readAhead && !tree.cautious ? readAheadOf(window, start, options, tree) : nullptr;
  readWindowFacts(window, budget, r);
  TreeWalk(tree, budget, r, options.part).from(window);
  r.slowAnswers = budget.slowAnswers();
  r.slowestAnswerMs = budget.slowestMs();
  r.ms = elapsedMs(start);
  return r;
}

}  // namespace AXWalker

}  // namespace orvak
