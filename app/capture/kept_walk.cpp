#include "app/capture/kept_walk.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/capture/web_areas.h"
#include "core/base/log.h"
#include "core/page/document_editor.h"
#include "core/page/role.h"

namespace orvak {

namespace {

// A node of a walk as the log names it: its role and place, never its text.
std::string nodeNamed(const WalkResult& walk, std::size_t node) {
  const AXNode& n = walk.nodes[node];
  return std::string(name(n.role)) + " at depth " + std::to_string(n.depth) + " (node " + std::to_string(node) +
         " of " + std::to_string(walk.nodes.size()) + ")";
}

// Whether the walk's node `node` lies inside one of its web areas (a page or a viewer's document).
bool inWebArea(const WalkResult& walk, std::size_t node) {
  for (std::optional<std::int64_t> p = walk.nodes[node].parent; p && *p >= 0 && static_cast<std::size_t>(*p) < node;
       p = walk.nodes[static_cast<std::size_t>(*p)].parent) {
    if (walk.nodes[static_cast<std::size_t>(*p)].role == Role::webArea) return true;
  }
  return false;
}

// One past the last node below `node`: the walk is in pre-order, so they follow it, deeper than it.
std::size_t endBelow(const WalkResult& walk, std::size_t node) {
  std::size_t end = node + 1;
  while (end < walk.nodes.size() && walk.nodes[end].depth > walk.nodes[node].depth) ++end;
  return end;
}

// Whether the nodes below `c` (up to `end`) are its own and none of them is shaped elsewhere: a
// note a shaping moved after its call, in or out, would be lost or stranded when `c` is listed again.
bool standsAlone(const WalkResult& walk, std::size_t c, std::size_t end) {
  const auto inside = [&](std::optional<std::int64_t> p) {
    return p && *p > static_cast<std::int64_t>(c) && *p < static_cast<std::int64_t>(end);
  };
  for (std::size_t k = c + 1; k < end; ++k) {
    if (walk.nodes[k].parent != static_cast<std::int64_t>(c) && !inside(walk.nodes[k].parent)) return false;
  }
  for (std::size_t k = end; k < walk.nodes.size(); ++k) {
    if (inside(walk.nodes[k].parent)) return false;
  }
  return true;
}

// Lists the container `c` of `walk` again, as a walk now would meet it: its children kept with what
// the walk holds below them (placed anew, all asked together), those no longer listed dropped, the
// new ones walked by `tree`. Why it cannot be (`walk` is then half made); none when it is.
std::optional<std::string> relist(WalkResult& walk, KeptWalk::Texts& texts, std::size_t c,
                                  const std::unordered_set<ax::Element>& ended, const TreeRules& tree, int& walks) {
  const auto batch = walk.elements[c].attributes(AXWalker::batchedAttributes);
  if (!batch || batch.value.size() != AXWalker::batchedAttributes.size()) return "it tells nothing now";
  const auto& v = batch.value;
  const Role* role = v[0].as<Role>();
  if (role == nullptr || *role != walk.nodes[c].role) return "its role is another now";
  if (const auto* hidden = v[9].as<bool>(); hidden && *hidden) return "it is hidden now";
  const auto* list = std::get_if<ax::ElementList>(&v[2].variant());
  const ax::ElementList children = list ? *list : ax::ElementList{};
  const std::size_t end = endBelow(walk, c);
  if (!standsAlone(walk, c, end)) return "what it holds was shaped across it";
  std::unordered_map<ax::Element, std::size_t> old;
  for (std::size_t k = c + 1; k < end; ++k) {
    if (walk.nodes[k].parent == static_cast<std::int64_t>(c)) old.emplace(walk.elements[k], k);
  }
  const std::int64_t depth = walk.nodes[c].depth + 1;
  WalkResult mended;
  // Each node kept from below `c`, and where it stands now; `c` itself stays.
  std::unordered_map<std::int64_t, std::int64_t> keptAt{{static_cast<std::int64_t>(c), static_cast<std::int64_t>(c)}};
  std::vector<std::size_t> placed;
  std::optional<std::pair<std::int64_t, ax::Range>> selected;
  const auto next = [&] { return static_cast<std::int64_t>(c + 1 + mended.nodes.size()); };
  for (const ax::Element& child : children) {
    if (ended.contains(child)) return "it lists a child that ended";
    if (const auto kept = old.find(child); kept != old.end()) {
      for (std::size_t k = kept->second; k < endBelow(walk, kept->second); ++k) {
        AXNode n = walk.nodes[k];
        keptAt.emplace(static_cast<std::int64_t>(k), next());
        n.parent = keptAt.at(*n.parent);
        if (n.frame) placed.push_back(c + 1 + mended.nodes.size());
        mended.nodes.push_back(std::move(n));
        mended.elements.push_back(walk.elements[k]);
      }
      old.erase(kept);
      continue;
    }
    if (std::find(walk.elements.begin(), walk.elements.end(), child) != walk.elements.end()) {
      return "it lists a child the walk holds elsewhere";
    }
    if (++walks > KeptWalk::kMaxMendWalks) return "more new children than are walked";
    WalkResult fresh = AXWalker::walk(child, {}, tree);
    if (fresh.truncated || fresh.unanswered) return "a new child's walk was cut";
    for (auto& [element, walked] : KeptWalk::textsOf(fresh)) texts.insert_or_assign(element, walked);
    const std::int64_t at = next();
    if (fresh.selection && !selected) selected = std::pair{fresh.selection->first + at, fresh.selection->second};
    for (std::size_t k = 0; k < fresh.nodes.size(); ++k) {
      AXNode n = std::move(fresh.nodes[k]);
      n.depth += depth;
      n.parent = n.parent ? *n.parent + at : static_cast<std::int64_t>(c);
      mended.nodes.push_back(std::move(n));
      mended.elements.push_back(std::move(fresh.elements[k]));
    }
  }
  for (std::size_t k = c + 1; k < end; ++k) {
    if (!keptAt.contains(static_cast<std::int64_t>(k))) texts.erase(walk.elements[k]);
  }
  // What follows moves by as many nodes as the container gained or lost.
  const auto delta = static_cast<std::int64_t>(mended.nodes.size()) - static_cast<std::int64_t>(end - c - 1);
  const auto now = [&](std::int64_t i) -> std::optional<std::int64_t> {
    if (i <= static_cast<std::int64_t>(c)) return i;
    if (i >= static_cast<std::int64_t>(end)) return i + delta;
    const auto kept = keptAt.find(i);
    return kept == keptAt.end() ? std::nullopt : std::optional(kept->second);
  };
  for (std::size_t k = end; k < walk.nodes.size(); ++k) {
    AXNode& n = walk.nodes[k];
    if (n.parent) n.parent = now(*n.parent);
    mended.nodes.push_back(std::move(n));
    mended.elements.push_back(std::move(walk.elements[k]));
  }
  walk.nodes.resize(c + 1);
  walk.elements.resize(c + 1);
  walk.nodes.insert(walk.nodes.end(), std::make_move_iterator(mended.nodes.begin()),
                    std::make_move_iterator(mended.nodes.end()));
  walk.elements.insert(walk.elements.end(), std::make_move_iterator(mended.elements.begin()),
                       std::make_move_iterator(mended.elements.end()));
  for (std::size_t k = 0; k < walk.nodes.size(); ++k) walk.nodes[k].id = static_cast<std::int64_t>(k);
  const auto selection = walk.selection ? now(walk.selection->first) : std::nullopt;
  if (selection) {
    walk.selection->first = *selection;
  } else {
    walk.selection = selected;
  }
  // A view scrolled as its program made it anew: what it kept moved, all asked at once.
  if (placed.size() > KeptWalk::kMaxPlaceChecks) return "more of it kept than are placed anew";
  std::vector<ax::Element> asked;
  asked.reserve(placed.size());
  for (const std::size_t k : placed) asked.push_back(walk.elements[k]);
  const auto frames = AXWalker::frames(asked);
  for (std::size_t k = 0; k < placed.size(); ++k) walk.nodes[placed[k]].frame = frames[k];
  return std::nullopt;
}

}  // namespace

bool KeptWalk::Heard::hear(const ax::Change& change) {
  switch (change.kind) {
    case ax::Change::Kind::activated:
      return false;
    case ax::Change::Kind::caret: {
      std::lock_guard lock(mutex);
      ++caretMoves;
      const auto known = std::find_if(carets.begin(), carets.end(), [&](const auto& c) { return c.first == change.source; });
      if (known != carets.end()) {
        known->second = caretMoves;
      } else if (carets.size() < kMaxCarets) {
        carets.emplace_back(change.source, caretMoves);
      } else {
        // Too many texts to ask again: the walk is as good as changed.
        changes.fetch_add(1);
      }
      return true;
    }
    case ax::Change::Kind::gone: {
      std::lock_guard lock(mutex);
      if (gone.size() < kMaxGone) {
        gone.emplace_back(change.source, ++ended);
      } else {
        changes.fetch_add(1);
      }
      return true;
    }
    case ax::Change::Kind::text:
    case ax::Change::Kind::showing:
    case ax::Change::Kind::content: {
      if (!change.source) break;
      std::lock_guard lock(mutex);
      ++touches;
      const auto known =
          std::find_if(touched.begin(), touched.end(), [&](const Touch& t) { return t.element == change.source; });
      if (known != touched.end()) {
        known->last = touches;
        // Told of two kinds of change, it may have changed in any way.
        if (known->kind != change.kind) known->kind = ax::Change::Kind::content;
      } else if (touched.size() < kMaxTouched) {
        touched.push_back({change.source, touches, change.kind});
      } else {
        changes.fetch_add(1);
      }
      return true;
    }
    case ax::Change::Kind::switched:
      switches.fetch_add(1);
      return true;
  }
  changes.fetch_add(1);
  return true;
}

KeptWalk::Stamp KeptWalk::Heard::stamp() const {
  std::lock_guard lock(mutex);
  return {changes.load(), caretMoves, ended, watch, touches, switches.load()};
}

std::pair<std::vector<KeptWalk::Heard::Touch>, std::uint64_t> KeptWalk::Heard::touchedSince(const Stamp& since) const {
  std::lock_guard lock(mutex);
  std::vector<Touch> out;
  for (const Touch& t : touched) {
    if (t.last > since.touched) out.push_back(t);
  }
  return {std::move(out), touches};
}

bool KeptWalk::Heard::endedSince(const Stamp& since, const std::vector<ax::Element>& elements) const {
  const auto after = endedAfter(since).first;
  if (after.empty()) return false;
  return std::any_of(elements.begin(), elements.end(), [&](const ax::Element& e) { return after.contains(e); });
}

std::pair<std::unordered_set<ax::Element>, std::uint64_t> KeptWalk::Heard::endedAfter(const Stamp& since) const {
  std::lock_guard lock(mutex);
  std::unordered_set<ax::Element> after;
  for (const auto& [element, count] : gone) {
    if (count > since.gone) after.insert(element);
  }
  return {std::move(after), ended};
}

void KeptWalk::Heard::forgetGone(const Stamp& stamp) {
  std::lock_guard lock(mutex);
  std::erase_if(gone, [&](const auto& g) { return g.second <= stamp.gone; });
}

std::vector<ax::Element> KeptWalk::Heard::caretsSince(const Stamp& since) const {
  std::lock_guard lock(mutex);
  std::vector<ax::Element> out;
  for (const auto& [element, lastMove] : carets) {
    if (lastMove > since.carets) out.push_back(element);
  }
  return out;
}

std::optional<KeptWalk::Stamp> KeptWalk::follow(pid_t pid, std::uint64_t launchedAt, std::function<void()> changed) {
  if (const auto s = stamp(pid, launchedAt)) return s;
  drop();
  // A record of its own: a change of the program followed before must not count here.
  auto heard = std::make_shared<Heard>();
  heard->watch = ++watches_;
  // A window brought back to the front counts as no change, yet is told: what the program said
  // while it was behind is judged then.
  watch_ = ax_->watchChanges(pid, [heard, changed = std::move(changed)](const ax::Change& change) {
    heard->hear(change);
    if (changed) changed();
  });
  if (!watch_) return std::nullopt;
  pid_ = pid;
  launchedAt_ = launchedAt;
  heard_ = std::move(heard);
  return heard_->stamp();
}

std::optional<KeptWalk::Stamp> KeptWalk::stamp(pid_t pid, std::uint64_t launchedAt) const {
  if (!watch_ || pid_ != pid || launchedAt_ != launchedAt) return std::nullopt;
  return heard_->stamp();
}

std::optional<KeptWalk::Stamp> KeptWalk::resume(std::function<void()> changed) {
  if (pid_ == 0) return std::nullopt;
  return follow(pid_, launchedAt_, std::move(changed));
}

bool KeptWalk::letGo() {
  if (!watch_ || current()) return false;
  entry_.reset();
  watch_.reset();
  return true;
}

void KeptWalk::keep(Entry entry) {
  if (!watch_ || entry.pid != pid_ || entry.launchedAt != launchedAt_) return;
  if (!heardWhole(entry.walk)) {
    // A page process that came after the watch began (a web engine's, for a page opened since)
    // tells of its changes to nobody: the program is heard anew, its processes listed again,
    // before the walk that is kept.
    Log::write("kept walk: not kept: part of the window comes from a process the watch does not hear; heard anew");
    entry_.reset();
    watch_.reset();
    return;
  }
  if (entry.atWalk.watch != heard_->watch || heard_->changes.load() != entry.atWalk.changes ||
      heard_->endedSince(entry.atWalk, entry.walk.elements) || heard_->switches.load() != entry.atWalk.switches ||
      !worthKeeping(entry.walk) || whyChanged(entry)) {
    entry_.reset();
    return;
  }
  // What ended before this walk began is not in it.
  heard_->forgetGone(entry.atWalk);
  entry_ = std::move(entry);
  staleTold_ = false;
}

bool KeptWalk::heardWhole(const WalkResult& walk) const {
  return std::all_of(walk.elements.begin(), walk.elements.end(),
                     [&](const ax::Element& e) { return watch_->hears(e); });
}

bool KeptWalk::current() { return entry_ && holds(*entry_); }

bool KeptWalk::holds(Entry& e) {
  const auto why = whyStale(e);
  // Once for each walk kept: what made it stale is what to look at when reads walk more than they
  // should.
  if (why && !staleTold_) Log::write("kept walk: stale: " + *why);
  staleTold_ = staleTold_ || why;
  return !why;
}

std::optional<std::string> KeptWalk::whyStale(Entry& e) const {
  if (heard_->changes.load() != e.atWalk.changes) {
    return "a change told of no element in particular, or more than are remembered";
  }
  if (auto why = whyNotMended(e)) return "it could not be mended: " + *why;
  if (heard_->endedSince(e.atWalk, e.walk.elements)) return "an element it holds ended";
  if (auto why = whyChanged(e)) return why;
  const std::uint64_t switches = heard_->switches.load();
  if (switches == e.atWalk.switches) return std::nullopt;
  if (auto why = whyTreeDiffers(e)) return "the screen reader switched, and " + *why;
  e.atWalk.switches = switches;
  return std::nullopt;
}

std::optional<std::string> KeptWalk::whyNotMended(Entry& e) const {
  if (!e.reshape) return std::nullopt;
  const auto [touched, touchedUpTo] = heard_->touchedSince(e.atWalk);
  // Not a structured binding: the lambdas below use it, which older compilers refuse for bindings.
  const auto endedAndCount = heard_->endedAfter(e.atWalk);
  const auto& ended = endedAndCount.first;
  const auto endedUpTo = endedAndCount.second;
  if (ended.empty() && touched.empty()) return std::nullopt;
  std::unordered_map<ax::Element, std::size_t> held;
  for (std::size_t i = 0; i < e.walk.elements.size(); ++i) held.emplace(e.walk.elements[i], i);
  // What is listed again: a container told of a change of what it holds, and the nearest container
  // still there above each element that ended (a word processor tells of the paragraphs it ends as
  // its view scrolls, and nothing of those it makes). A text's children are its text, judged as
  // such, and a page rebuilds itself without telling of every part: neither is listed again.
  std::vector<std::size_t> containers;
  const auto listAgain = [&](std::size_t c) {
    if (e.walk.nodes[c].text || e.walk.nodes[c].role == Role::webArea || inWebArea(e.walk, c)) return false;
    if (std::find(containers.begin(), containers.end(), c) == containers.end()) containers.push_back(c);
    return true;
  };
  for (const Heard::Touch& t : touched) {
    const auto at = held.find(t.element);
    const auto listed = e.relisted.find(t.element);
    if (t.kind != ax::Change::Kind::content || at == held.end()) continue;
    if (listed != e.relisted.end() && t.last <= listed->second) continue;
    if (!listAgain(at->second)) return std::nullopt;
  }
  for (const ax::Element& gone : ended) {
    const auto at = held.find(gone);
    if (at == held.end()) continue;
    std::optional<std::int64_t> up = e.walk.nodes[at->second].parent;
    while (up && ended.contains(e.walk.elements[static_cast<std::size_t>(*up)])) {
      up = e.walk.nodes[static_cast<std::size_t>(*up)].parent;
    }
    if (!up || !listAgain(static_cast<std::size_t>(*up))) return std::nullopt;
  }
  if (containers.empty()) return std::nullopt;
  // From the last: listing one again moves only what follows it, and a container inside another is
  // listed again before the one holding it keeps it.
  std::sort(containers.begin(), containers.end(), std::greater<>());
  WalkResult walk = e.walk;
  Texts texts = e.texts;
  int walks = 0;
  for (const std::size_t c : containers) {
    if (auto why = relist(walk, texts, c, ended, e.tree, walks)) return "the " + nodeNamed(e.walk, c) + ": " + *why;
  }
  if (std::any_of(walk.elements.begin(), walk.elements.end(), [&](const ax::Element& x) { return ended.contains(x); })) {
    return "an element it holds ended outside what was listed again";
  }
  // A browser opening a page anew puts a new page in its window, empty at first, in place of the
  // old one: the window is walked again, and the new page waited for.
  for (std::size_t i = 0; i < e.walk.nodes.size() && i < e.walk.elements.size(); ++i) {
    if (e.walk.nodes[i].role == Role::webArea &&
        std::find(walk.elements.begin(), walk.elements.end(), e.walk.elements[i]) == walk.elements.end()) {
      return "the page it held left the window";
    }
  }
  e.reshape(walk);
  Log::write("kept walk: mended: " + std::to_string(containers.size()) + " container(s) listed again, " +
             std::to_string(walks) + " new child(ren) walked, " + std::to_string(e.walk.nodes.size()) + " nodes to " +
             std::to_string(walk.nodes.size()));
  for (const std::size_t c : containers) e.relisted.insert_or_assign(e.walk.elements[c], touchedUpTo);
  e.walk = std::move(walk);
  e.texts = std::move(texts);
  e.clean.reset();
  ++e.mends;
  e.atWalk.gone = endedUpTo;
  heard_->forgetGone(e.atWalk);
  return std::nullopt;
}

std::optional<std::string> KeptWalk::whyChanged(Entry& e) const {
  const auto [touched, upTo] = heard_->touchedSince(e.atWalk);
  if (touched.empty()) return std::nullopt;
  Held held;
  held.reserve(e.walk.elements.size());
  for (std::size_t i = 0; i < e.walk.elements.size(); ++i) held.emplace(e.walk.elements[i], i);
  // An element the walk holds told changed in more than its text or whether it shows, or a text it
  // holds but did not read, cannot be judged by asking: nothing is asked then (while a page
  // scrolls, this is looked at again after every burst of changes).
  // A container listed again since is as it was listed, up to the changes told before.
  const auto relisted = [&](const Heard::Touch& t) {
    const auto at = e.relisted.find(t.element);
    return t.kind == ax::Change::Kind::content && at != e.relisted.end() && t.last <= at->second;
  };
  const auto unjudgeable = [&](const Heard::Touch& t) {
    if (!held.contains(t.element) || relisted(t)) return false;
    return t.kind == ax::Change::Kind::content || (t.kind == ax::Change::Kind::text && !e.texts.contains(t.element));
  };
  if (const auto t = std::find_if(touched.begin(), touched.end(), unjudgeable); t != touched.end()) {
    const std::string at = nodeNamed(e.walk, held.at(t->element));
    if (t->kind == ax::Change::Kind::content) return "a change beyond its text told of the " + at;
    return "a change of the text told of the " + at + ", whose text it did not read";
  }
  int asked = 0;
  for (const Heard::Touch& t : touched) {
    if (relisted(t)) continue;
    const auto found = held.find(t.element);
    const std::optional<std::size_t> node = found == held.end() ? std::nullopt : std::optional(found->second);
    const auto at = [&] {
      return node ? "the " + nodeNamed(e.walk, *node) : std::string("an element it does not hold");
    };
    if (t.kind == ax::Change::Kind::showing) {
      if (!shownAsWalked(t.element, node, e.walk, held, asked)) return "a change of whether it shows told of " + at();
    } else if (!node) {
      if (inWindow(t.element, held, asked)) return "a change told of an element it does not hold, in its window";
    } else if (++asked > kMaxJudgeQuestions) {
      return "more changes told than are asked again";
    } else if (!readsAsWalked(t.element, e.texts.at(t.element))) {
      return "the text of " + at() + " reads otherwise";
    }
  }
  e.atWalk.touched = upTo;
  e.relisted.clear();
  return std::nullopt;
}

bool KeptWalk::shownAsWalked(const ax::Element& element, std::optional<std::size_t> node, const WalkResult& walk,
                             const Held& held, int& asked) {
  if (++asked > kMaxJudgeQuestions) return false;
  const auto answer = element.attribute(ax::attr::showing);
  const bool* showing = answer ? answer.value.as<bool>() : nullptr;
  // Ended, one the walk did not hold changes only what holds it, which tells of that itself.
  if (!answer && answer.error == ax::Error::invalidElement) return !node;
  if (showing == nullptr) return false;
  // Out of view, an element the walk did not hold still shows nothing to walk; come into view, it
  // may, where it lies in the window read.
  if (!node) return !*showing || !inWindow(element, held, asked);
  if (*showing) return true;
  // A page's text out of view is walked all the same: only text on screen that does not show is
  // hidden from the eye. Elsewhere a toolkit hides what does not show.
  if (!inWebArea(walk, *node) || ++asked > kMaxJudgeQuestions) return false;
  const auto now = AXWalker::frame(element);
  const Frame seen = now && walk.windowFrame ? intersection(*now, *walk.windowFrame) : Frame{};
  return now && (seen[2] <= 0 || seen[3] <= 0);
}

bool KeptWalk::readsAsWalked(const ax::Element& element, const Walked& walked) {
  const auto now = walked.byValue ? AXWalker::stringValue(element) : AXWalker::stringForRange(element);
  return now && std::hash<std::string>{}(*now) == walked.print;
}

KeptWalk::Texts KeptWalk::textsOf(const WalkResult& walk) {
  Texts out;
  for (std::size_t i = 0; i < walk.nodes.size() && i < walk.elements.size(); ++i) {
    const AXNode& n = walk.nodes[i];
    if (!n.text || (n.textSource != "value" && n.textSource != "stringForRange")) continue;
    out.emplace(walk.elements[i], Walked{std::hash<std::string>{}(*n.text), n.textSource == "value"});
  }
  return out;
}

std::optional<std::string> KeptWalk::whyTreeDiffers(const Entry& e) {
  // A probe whose text is its name was seen in its place already, which an element of a tree made
  // anew does not answer.
  for (const std::size_t node : probes(e.walk)) {
    const auto walked = e.texts.find(e.walk.elements[node]);
    if (walked != e.texts.end() && !readsAsWalked(walked->first, walked->second)) {
      return "the probe " + nodeNamed(e.walk, node) + " reads otherwise";
    }
  }
  // The window and each page in it hold the same children: what the walk visited of them, among
  // as many as then.
  for (std::size_t i = 0; i < e.walk.nodes.size(); ++i) {
    if (i != 0 && e.walk.nodes[i].role != Role::webArea) continue;
    const auto children = e.walk.elements[i].attribute(ax::attr::children);
    const auto* now = children ? children.value.as<ax::ElementList>() : nullptr;
    if (now == nullptr) return "the " + nodeNamed(e.walk, i) + " tells no children";
    if (static_cast<std::int64_t>(now->size()) != e.walk.nodes[i].childCount) {
      return "the " + nodeNamed(e.walk, i) + " holds " + std::to_string(now->size()) + " children, not " +
             std::to_string(e.walk.nodes[i].childCount);
    }
    for (std::size_t c = i + 1; c < e.walk.nodes.size(); ++c) {
      if (e.walk.nodes[c].parent != static_cast<std::int64_t>(i)) continue;
      if (std::find(now->begin(), now->end(), e.walk.elements[c]) == now->end()) {
        return "the " + nodeNamed(e.walk, i) + " no longer holds its child " + nodeNamed(e.walk, c);
      }
    }
  }
  return std::nullopt;
}

bool KeptWalk::inWindow(const ax::Element& element, const Held& held, int& asked) {
  ax::Element at = element;
  for (std::int64_t up = 0; up <= AXWalker::maxDepth; ++up) {
    if (++asked > kMaxJudgeQuestions) return true;
    const auto parent = at.attribute(ax::attr::parent);
    // Ended, it changes only what holds it, which tells of that itself.
    if (parent.error == ax::Error::invalidElement) return false;
    // The top of the program's tree, past its windows: not in the window read.
    if (!parent) return parent.error != ax::Error::noValue && parent.error != ax::Error::unsupported;
    const auto* next = parent.value.as<ax::Element>();
    if (next == nullptr || !*next) return false;
    if (held.contains(*next)) return true;
    at = *next;
  }
  return true;
}

std::optional<KeptWalk::Entry> KeptWalk::reuse(const platform::RunningApplication& front,
                                               const std::optional<platform::WindowInfo>& serverActive,
                                               double catchUpSeconds) {
  if (!entry_ || !watch_) return std::nullopt;
  const Entry& e = *entry_;
  if (e.pid != front.pid || e.launchedAt != front.launchedAt) return std::nullopt;
  // The window in front is the one walked: the server names the same window as then.
  if (!e.found.window || !e.found.serverNumber || !serverActive || serverActive->number != *e.found.serverNumber) {
    return std::nullopt;
  }
  // Moving the window or scrolling the page tells the service nothing: every place in the walk
  // would be wrong, and with them the start and the band.
  if (AXWalker::frame(*e.found.window) != e.walk.windowFrame) return std::nullopt;
  std::vector<std::size_t> probed;
  std::optional<Shift> moved;
  // The program answered the places after any change it made before them, and told of the change
  // first: once the watch has caught up, the count tells. A walk mended meanwhile is looked at again.
  for (int looks = 1;; ++looks) {
    probed = probes(e.walk);
    moved = scrolledBy(e.walk, probed, placesOf(e.walk, probed));
    const std::uint64_t mends = e.mends;
    if (!watch_->catchUp(catchUpSeconds) || !holds(*entry_)) return std::nullopt;
    if (e.mends == mends) break;
    if (looks == kMaxLooks) return std::nullopt;
  }
  if (!moved) return std::nullopt;
  Entry out = e;
  if (*moved != Shift{}) {
    if (!replaced(out.walk, probed, *moved)) return std::nullopt;
    out.clean.reset();
  }
  // Where reading starts may follow a caret: the carets that moved are asked again.
  const bool caretMoved = caretsAskedAgain(out.walk, heard_->caretsSince(e.atWalk));
  if (caretMoved) out.clean.reset();
  // Kept as placed and asked now, the page cleaned from it is kept too (keepClean).
  if (*moved != Shift{} || caretMoved) entry_ = out;
  return out;
}

void KeptWalk::keepClean(CleanResult clean) {
  if (entry_ && !entry_->clean) entry_->clean = std::move(clean);
}

std::optional<KeptWalk::Shift> KeptWalk::scrolledBy(const WalkResult& walk, const std::vector<std::size_t>& probed,
                                                    const std::vector<std::optional<Frame>>& now) {
  std::optional<Shift> shift;
  for (std::size_t i = 0; i < probed.size(); ++i) {
    const auto& was = walk.nodes[probed[i]].frame;
    if (!now[i] || !was) return std::nullopt;
    // Scrolled, a text keeps its size; laid out anew, it may not.
    if ((*now[i])[2] != (*was)[2] || (*now[i])[3] != (*was)[3]) return std::nullopt;
    const Shift by{(*now[i])[0] - (*was)[0], (*now[i])[1] - (*was)[1]};
    // A fixed header stays where it was while the rest moves: only moved probes must agree.
    if (by == Shift{}) continue;
    if (shift && *shift != by) return std::nullopt;
    shift = by;
  }
  return shift.value_or(Shift{});
}

bool KeptWalk::replaced(WalkResult& walk, const std::vector<std::size_t>& probed, const Shift& by) {
  // What scrolls is what lies inside the view that holds the probes: below the nearest node that
  // holds them all (a page's document, a text view), not the window's bars around it.
  const auto ancestors = [&](std::size_t node) {
    std::vector<std::size_t> up;
    for (std::optional<std::int64_t> p = walk.nodes[node].parent; p && *p >= 0 && up.size() <= walk.nodes.size();
         p = walk.nodes[static_cast<std::size_t>(*p)].parent) {
      up.push_back(static_cast<std::size_t>(*p));
    }
    return up;
  };
  std::vector<std::size_t> common = ancestors(probed.front());
  for (const std::size_t node : probed) {
    const auto up = ancestors(node);
    std::erase_if(common, [&](std::size_t a) { return std::find(up.begin(), up.end(), a) == up.end(); });
  }
  if (common.empty()) return false;
  const std::size_t view = common.front();
  const std::int64_t depth = walk.nodes[view].depth;
  std::size_t end = view + 1;
  while (end < walk.nodes.size() && walk.nodes[end].depth > depth) ++end;
  const Frame window = walk.windowFrame.value_or(Frame{});
  const auto shows = [&](const Frame& f) {
    const Frame seen = intersection(f, window);
    return seen[2] > 0 && seen[3] > 0;
  };
  std::vector<std::size_t> asked;
  for (std::size_t i = view + 1; i < end; ++i) {
    auto& frame = walk.nodes[i].frame;
    if (!frame) continue;
    const bool showed = shows(*frame);
    (*frame)[0] += by.dx;
    (*frame)[1] += by.dy;
    // What now shows is asked where it is: a fixed element did not move with the rest. So is what
    // showed before: a fixed bar moved out of the window by the guess would stay there, and the
    // next look at the probes would take it for a scroll back.
    if (!walk.nodes[i].text || (!showed && !shows(*frame))) continue;
    asked.push_back(i);
  }
  if (asked.size() > kMaxPlaceChecks) return false;
  // All at once: a program that moved its view answers a hundred places in one round trip.
  const auto now = placesOf(walk, asked);
  for (std::size_t k = 0; k < asked.size(); ++k) walk.nodes[asked[k]].frame = now[k];
  return true;
}

std::vector<std::optional<Frame>> KeptWalk::placesOf(const WalkResult& walk, const std::vector<std::size_t>& nodes) {
  std::vector<ax::Element> elements;
  elements.reserve(nodes.size());
  for (const std::size_t node : nodes) elements.push_back(walk.elements[node]);
  return AXWalker::frames(elements);
}

bool KeptWalk::caretsAskedAgain(WalkResult& walk, const std::vector<ax::Element>& moved) {
  bool changed = false;
  for (const ax::Element& element : moved) {
    const auto found = std::find(walk.elements.begin(), walk.elements.end(), element);
    const auto i = static_cast<std::size_t>(found - walk.elements.begin());
    if (found == walk.elements.end() || i >= walk.nodes.size()) continue;
    AXNode& node = walk.nodes[i];
    // Only a text whose caret the walk took has one to follow.
    if (!node.text || (!node.caret && node.role != Role::textArea)) continue;
    const auto range = AXWalker::selectedRange(element);
    const std::optional<std::int64_t> caret = range ? std::optional(range->location) : std::nullopt;
    const bool selectedHere = walk.selection && walk.selection->first == static_cast<std::int64_t>(i);
    const bool selects = range && range->length > 0;
    if (caret == node.caret && selects == selectedHere && (!selects || walk.selection->second == *range)) continue;
    changed = true;
    node.caret = caret;
    if (selects && (!walk.selection || selectedHere)) walk.selection = std::pair{static_cast<std::int64_t>(i), *range};
    if (!selects && selectedHere) walk.selection.reset();
  }
  return changed;
}

std::optional<std::vector<std::optional<Frame>>> KeptWalk::places() const {
  if (!entry_) return std::nullopt;
  return placesOf(entry_->walk, probes(entry_->walk));
}

void KeptWalk::drop() {
  entry_.reset();
  watch_.reset();
  pid_ = 0;
  launchedAt_ = 0;
}

bool KeptWalk::worthKeeping(const WalkResult& walk) {
  if (walk.truncated || (walk.url && documentEditor::isDocumentAddress(*walk.url))) return false;
  return !probes(walk).empty();
}

std::vector<std::size_t> KeptWalk::probes(const WalkResult& walk) {
  std::vector<std::size_t> placed;
  const auto take = [&](std::size_t i, const AXNode& n) {
    if (i < walk.elements.size() && n.text && n.frame) placed.push_back(i);
  };
  forEachInWebAreas(walk.nodes, take);
  // No page in the window: its own texts are what scrolls (the browser's bars never are read).
  const bool page = std::any_of(walk.nodes.begin(), walk.nodes.end(), [](const AXNode& n) { return n.role == Role::webArea; });
  if (!page) {
    for (std::size_t i = 0; i < walk.nodes.size(); ++i) take(i, walk.nodes[i]);
  }
  if (placed.size() <= 3) return placed;
  return {placed.front(), placed[placed.size() / 2], placed.back()};
}

}  // namespace orvak
