#include "app/capture/click_tracker.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/capture/paced_budget.h"
#include "core/base/log.h"
#include "core/base/timing.h"
#include "core/page/node_offset.h"
#include "core/page/reading_profile.h"
#include "core/text/text.h"

namespace orvak {

namespace {

// Asks `element` one question within what is left of `budget`, timed into it. The short time-out
// is for this one question: the element belongs to the page, and the next capture's walk and the
// highlighter must ask it with the process-wide time-out again.
ax::Result<ax::Value> askWithin(PacedBudget& budget, const ax::Element& element,
                                const std::function<ax::Result<ax::Value>()>& question) {
  const double limit = budget.question(ClickTracker::kParentTimeout, ClickTracker::kMaxQuestionSeconds);
  if (limit <= 0) return ax::Error::cannotComplete;
  element.setMessagingTimeout(limit);
  const std::uint64_t asked = Clock::now();
  auto answer = question();
  budget.heard(Clock::ms(asked) / 1000, answer.error != ax::Error::cannotComplete);
  element.setMessagingTimeout(0);
  return answer;
}

}  // namespace

std::shared_ptr<ClickTracker> ClickTracker::make(std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Events> events,
                                                 std::shared_ptr<platform::Workspace> workspace) {
  return std::make_shared<ClickTracker>(Token{}, std::move(ax), std::move(events), std::move(workspace));
}

ClickTracker::ClickTracker(Token, std::shared_ptr<ax::System> ax, std::shared_ptr<platform::Events> events,
                           std::shared_ptr<platform::Workspace> workspace)
    : ax_(std::move(ax)),
      events_(std::move(events)),
      workspace_(std::move(workspace)),
      queue_(dispatch::makeQueue("orvak.clicks")) {}

void ClickTracker::start() {
  std::weak_ptr<ClickTracker> weak = weak_from_this();
  monitor_ = events_->addLeftMouseDownMonitor([weak](const platform::Events::MouseDown& down) {
    if (auto self = weak.lock()) self->record(down);
  });
  if (!workspace_->seesEveryWindow()) {
    carets_ = ax_->watchCarets([weak](const ax::Element& text) {
      if (auto self = weak.lock()) self->caretMoved(text);
    });
  }
}

void ClickTracker::caretMoved(const ax::Element& text) {
  bool waiting = false;
  {
    std::lock_guard lock(caretLock_);
    waiting = pendingCaret_.has_value();
    pendingCaret_ = text;
  }
  if (waiting) return;
  std::weak_ptr<ClickTracker> weak = weak_from_this();
  queue_->async([weak] {
    if (auto self = weak.lock()) self->recordCaret();
  });
}

void ClickTracker::recordCaret() {
  std::optional<ax::Element> text;
  {
    std::lock_guard lock(caretLock_);
    text.swap(pendingCaret_);
  }
  if (!text || !*text) return;
  // Short questions: the program may be busy with the very click that moved its caret.
  text->setMessagingTimeout(kPositionTimeout);
  const auto pid = text->pid();
  std::optional<ax::Point> point;
  if (pid && pid.value != workspace_->ownPid()) {
    const auto caret = text->attribute(ax::attr::selectedTextRange);
    if (const auto* at = caret ? caret.value.as<ax::Range>() : nullptr; at && at->location >= 0) {
      const auto bounds = text->parameterizedAttribute(ax::query::boundsForRange, ax::Value(ax::Range{at->location, 1}));
      if (const auto* r = bounds ? bounds.value.as<ax::Rect>() : nullptr; r && r->width > 0 && r->height > 0) {
        point = ax::Point{r->x + r->width / 2, r->y + r->height / 2};
      }
    }
  }
  // The element belongs to the program's tree, which a read walks with the process-wide time-out.
  text->setMessagingTimeout(0);
  if (!pid || pid.value == workspace_->ownPid()) return;
  std::weak_ptr<ClickTracker> weak = weak_from_this();
  Click click{*text, pid.value, 0, point, true};
  dispatch::main().async([weak, click]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    click.at = Clock::now();
    self->last_ = std::move(click);
  });
}

void ClickTracker::record(const platform::Events::MouseDown& down) {
  std::weak_ptr<ClickTracker> weak = weak_from_this();
  queue_->async([weak, at = down.at, pressedAt = down.pressedAt] {
    const auto self = weak.lock();
    if (!self) return;
    // Set on the system-wide element, the short limit bounds every request of the process while it
    // holds: the limit the capture set for the program it reads comes back after this question, or a
    // click would cut the next walk's questions at a quarter of a second.
    const ax::Element system = self->ax_->systemWide();
    const double processLimit = system.messagingTimeout();
    system.setMessagingTimeout(kPositionTimeout);
    const auto hit = system.elementAtPosition(at.x, at.y);
    std::optional<Click> click;
    if (hit && hit.value) {
      if (const auto pid = hit.value.pid()) click = Click{hit.value, pid.value, 0, at};
    }
    system.setMessagingTimeout(processLimit);
    // A program that places things from its own window's corner (GTK 4) may find nothing at a
    // point of the screen: the window under the point tells whose click it was, and the read
    // finds the text under it by the places it captured.
    if (!click) {
      if (const auto pid = self->ownerAt(at)) click = Click{ax::Element(), *pid, 0, at};
    }
    if (!click || click->pid == self->workspace_->ownPid()) return;
    dispatch::main().async([weak, click = *click, pressedAt]() mutable {
      const auto self = weak.lock();
      if (!self) return;
      click.at = Clock::now();
      self->lastPress_[click.pid] = std::max(self->lastPress_[click.pid], pressedAt);
      self->last_ = std::move(click);
    });
  });
}

bool ClickTracker::pressedSince(pid_t pid, std::uint64_t since) const {
  const auto press = lastPress_.find(pid);
  return press != lastPress_.end() && press->second > since;
}

std::optional<pid_t> ClickTracker::ownerAt(ax::Point at) const {
  for (const auto& window : workspace_->onScreenWindows()) {
    if (window.bounds && window.bounds->contains(at)) return window.ownerPid;
  }
  return std::nullopt;
}

std::vector<ClickTracker::PlacedText> ClickTracker::placedTexts(const Capture& capture, PacedBudget& budget) {
  std::vector<PlacedText> out;
  std::vector<int> asked;
  for (const TextSpan& span : capture.clean.spans) {
    const auto node = static_cast<std::size_t>(span.node);
    if (span.node < 0 || node >= capture.elements.size() ||
        std::find(asked.begin(), asked.end(), span.node) != asked.end()) {
      continue;
    }
    asked.push_back(span.node);
    if (budget.left() <= 0) break;
    const ax::Element& element = capture.elements[node];
    const auto position = askWithin(budget, element, [&] { return element.attribute(ax::attr::position); });
    const auto size = askWithin(budget, element, [&] { return element.attribute(ax::attr::size); });
    const auto* p = position ? position.value.as<ax::Point>() : nullptr;
    const auto* z = size ? size.value.as<ax::Size>() : nullptr;
    out.push_back({&span, p && z ? std::optional(ax::Rect{p->x, p->y, z->width, z->height}) : std::nullopt});
  }
  return out;
}

std::optional<ax::Element> ClickTracker::textUnder(const Capture& capture, PacedBudget& budget) const {
  const auto origin = screenOrigin(*workspace_, capture);
  if (!origin || !last_->point) return std::nullopt;
  const ax::Point at{last_->point->x - origin->x, last_->point->y - origin->y};
  std::optional<ax::Element> best;
  double bestArea = 0;
  for (const auto& [span, place] : placedTexts(capture, budget)) {
    if (!place || !place->contains(at)) continue;
    // The innermost text holding the point.
    if (!best || place->width * place->height < bestArea) {
      best = capture.elements[static_cast<std::size_t>(span->node)];
      bestArea = place->width * place->height;
    }
  }
  return best;
}

namespace {

// Levels between an element and the runs of its text: a paragraph's own runs, a link's within it.
constexpr int kRunLevels = 3;

}  // namespace

// The character of the span's text under the point, asked of the span's element: none when it
// lies elsewhere or the element cannot tell.
std::optional<int> ClickTracker::characterAt(const Resolving& r, const TextSpan& span, PacedBudget& budget) {
  const auto node = static_cast<std::size_t>(span.node);
  if (!r.point || !r.nodeTexts || node >= r.elements.size() || node >= r.nodeTexts->size() ||
      !(*r.nodeTexts)[node]) {
    return std::nullopt;
  }
  // Read by the program's rules: a run of a text the walk split has none of its own.
  const ax::Element element = r.elements[node].readBy(r.rules);
  const auto range = askWithin(budget, element, [&] {
    return element.parameterizedAttribute(ax::query::rangeForPosition, ax::Value(*r.point));
  });
  const auto* at = range ? range.value.as<ax::Range>() : nullptr;
  if (!at) return std::nullopt;
  const std::string& raw = *(*r.nodeTexts)[node];
  const text::GraphemeMap map(raw);
  const auto unit = static_cast<std::int32_t>(std::clamp<std::int64_t>(at->location, 0, map.utf16Length()));
  // One text may make several paragraphs of the page (a plain-text mail's body, parted by blank
  // lines), or a PDF's text repaired and reordered: the character is looked for where it went.
  if (const auto cleaned = cleanOffsetOfNode(r.clean, span.node, raw, unit, r.pdfText)) return *cleaned;
  // The node's own text and the page's text differ only in white space squeezed: near enough for
  // the sentence the character is in.
  return std::min(span.start + map.graphemeAtUtf16(unit), span.end - 1);
}

// Gecko answers a point with the paragraph under it, whose text the walk took as runs of its own:
// the run under the point, else the first of them. The runs follow the paragraph in the walk's
// order, and a run belongs to it when the paragraph is among its nearest ancestors.
std::vector<const TextSpan*> ClickTracker::runsOf(const Resolving& r, int node, const ax::Element& clicked,
                                                 PacedBudget& budget) {
  std::vector<const TextSpan*> after;
  for (const TextSpan& s : r.clean.spans) {
    if (s.node > node && static_cast<std::size_t>(s.node) < r.elements.size()) after.push_back(&s);
  }
  std::sort(after.begin(), after.end(), [](const TextSpan* a, const TextSpan* b) { return a->node < b->node; });
  const auto inside = [&](const TextSpan& s) {
    ax::Element current = r.elements[static_cast<std::size_t>(s.node)];
    for (int level = 0; level < kRunLevels; ++level) {
      const auto up = parentWithin(current, budget);
      if (!up) return false;
      if (*up == clicked) return true;
      current = *up;
    }
    return false;
  };
  std::vector<const TextSpan*> runs;
  for (const TextSpan* s : after) {
    if (!inside(*s)) break;
    runs.push_back(s);
  }
  return runs;
}

std::optional<int> ClickTracker::runInside(const Resolving& r, int node, const ax::Element& clicked,
                                           PacedBudget& budget) {
  const auto runs = runsOf(r, node, clicked, budget);
  for (const TextSpan* s : runs) {
    if (const auto at = characterAt(r, *s, budget)) return at;
  }
  if (runs.empty()) return std::nullopt;
  return runs.front()->start;
}

std::optional<ax::Element> ClickTracker::parentWithin(const ax::Element& element, PacedBudget& budget) {
  // Each parent query may take its own time-out; together they must not freeze the main thread.
  const auto parent = askWithin(budget, element, [&] { return element.attribute(ax::attr::parent); });
  if (!parent) return std::nullopt;
  const ax::Element* up = parent.value.as<ax::Element>();
  if (!up || !*up) return std::nullopt;
  return *up;
}

namespace {

// Says where a budget cut one part of a click's search, and what the part had to go on.
void logCut(const PacedBudget& budget, std::string_view part) {
  if (!budget.cut()) return;
  Log::write("click: " + std::string(part) + " was cut at its budget of " + Log::whole(budget.seconds() * 1000) +
             " ms, after " + std::to_string(budget.asked()) + " questions");
}

}  // namespace

std::optional<int> ClickTracker::offset(const Capture& capture) {
  if (!last_) return std::nullopt;
  // The monotonic clock: a wall clock set back or forward must not revive or expire a click.
  if (Clock::ms(last_->at) >= kMaxAgeSeconds * 1000 || last_->pid != capture.pid) return std::nullopt;
  // Each part of the search has a budget of its own, stretched by how fast the program answered
  // the capture and every part asked before it; together they stay within the ceiling.
  AnswerPace pace = capture.answerPace;
  const std::uint64_t began = Clock::now();
  const auto within = [&](std::string_view part, const auto& search) {
    const double rest = std::max(0.0, kMaxResolveSeconds - Clock::ms(began) / 1000);
    PacedBudget budget(pace, std::min(kResolveBudget, rest), rest);
    auto found = search(budget);
    pace = budget.pace();
    logCut(budget, part);
    return found;
  };
  const auto clicked = within("the search for the clicked character",
                              [&](PacedBudget& budget) { return clickedCharacter(capture, budget); });
  if (clicked) return sentenceStart(capture.clean.text, *clicked);
  const auto placed = within("the search of the texts' places for the click",
                             [&](PacedBudget& budget) { return placedCharacter(capture, budget); });
  if (placed) return sentenceStart(capture.clean.text, *placed);
  const Resolving r{capture.elements, capture.clean, &capture.nodeTexts, last_->point, capture.profile->pdfText,
                    capture.profile->tree};
  return within("the search for the clicked text", [&](PacedBudget& budget) { return offsetWithin(r, last_->element, budget); });
}

std::optional<int> ClickTracker::offsetOf(const ax::Element& clicked, const std::vector<ax::Element>& elements,
                                          const CleanResult& clean,
                                          const std::vector<std::optional<std::string>>* nodeTexts,
                                          std::optional<ax::Point> point, bool pdfText, const TreeRules& rules) {
  PacedBudget budget({}, kResolveBudget, kMaxResolveSeconds);
  const auto found = offsetWithin({elements, clean, nodeTexts, point, pdfText, rules}, clicked, budget);
  logCut(budget, "the search for the clicked text");
  return found;
}

std::optional<int> ClickTracker::offsetWithin(const Resolving& r, const ax::Element& clicked, PacedBudget& budget) {
  if (r.elements.empty()) return std::nullopt;
  ax::Element current = clicked;
  for (int level = 0; level < kMaxLevels; ++level) {
    const auto found = std::find(r.elements.begin(), r.elements.end(), current);
    if (found != r.elements.end()) {
      const int node = static_cast<int>(found - r.elements.begin());
      const auto& spans = r.clean.spans;
      const auto span = std::find_if(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.node == node; });
      if (span != spans.end()) {
        const auto at = level == 0 || r.pdfText ? characterAt(r, *span, budget) : std::nullopt;
        return sentenceStart(r.clean.text, at.value_or(span->start));
      }
      if (const auto run = level == 0 ? runInside(r, node, current, budget) : std::nullopt) {
        return sentenceStart(r.clean.text, *run);
      }
    }
    auto up = parentWithin(current, budget);
    if (!up) return std::nullopt;
    current = std::move(*up);
  }
  return std::nullopt;
}

std::optional<int> ClickTracker::placedCharacter(const Capture& capture, PacedBudget& budget) const {
  if (!capture.profile->tree.pointsFromPlaces || !last_->point) return std::nullopt;
  const Resolving r{capture.elements, capture.clean, &capture.nodeTexts, last_->point, capture.profile->pdfText,
                    capture.profile->tree};
  // The texts whose place holds the point first: Evince places a page a little off where it draws
  // it, so the others are asked after.
  auto texts = placedTexts(capture, budget);
  std::stable_partition(texts.begin(), texts.end(),
                        [&](const PlacedText& t) { return t.place && t.place->contains(*last_->point); });
  for (const auto& [span, place] : texts) {
    if (const auto at = characterAt(r, *span, budget)) return at;
  }
  return std::nullopt;
}

bool ClickTracker::decidesStart(const ax::Element& clicked, const std::vector<ax::Element>& elements,
                                const CleanResult& clean) {
  return offsetOf(clicked, elements, clean).has_value();
}

std::optional<int> ClickTracker::clickedCharacter(const Capture& capture, PacedBudget& budget) const {
  const bool findsCharacter = capture.profile->clickFindsCharacter;
  if (!findsCharacter && !last_->byCaret) return std::nullopt;
  ax::Element current = last_->element;
  // What such a program answers for a point of the screen belongs to another place of its window;
  // a caret's move names its text itself.
  if (capture.profile->tree.placesInWindow && !last_->byCaret) {
    auto under = textUnder(capture, budget);
    if (!under) return std::nullopt;
    current = std::move(*under);
  }
  for (int level = 0; level < kMaxLevels; ++level) {
    const auto found = std::find(capture.elements.begin(), capture.elements.end(), current);
    if (found != capture.elements.end()) {
      const auto index = static_cast<std::size_t>(found - capture.elements.begin());
      const int node = static_cast<int>(index);
      const auto& spans = capture.clean.spans;
      if (std::none_of(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.node == node; })) {
        // Gecko's paragraph, whose text the walk took as runs of its own: the caret it reports
        // lies in one of them.
        if (last_->byCaret && level == 0) return caretInRuns(capture, node, current, budget);
        return std::nullopt;
      }
      if (index >= capture.nodeTexts.size() || !capture.nodeTexts[index]) return std::nullopt;
      // The caret, where the click put it (in any program, when the caret's own move told of the
      // click: a Wayland browser places no character on screen); else the character under the
      // pointer, which only a program whose clicks find their character tells.
      const bool caret = (findsCharacter && capture.profile->clickMovesCaret) || (last_->byCaret && level == 0);
      if (!caret && (!findsCharacter || !last_->point)) return std::nullopt;
      // Asked of the walk's own element, which reads the text by the program's tree rules (a
      // terminal that counts in cells turns the point into a cell itself).
      const ax::Element& walked = capture.elements[index];
      const auto answer = askWithin(budget, walked, [&] {
        return caret ? walked.attribute(ax::attr::selectedTextRange)
                     : walked.parameterizedAttribute(ax::query::rangeForPosition, *last_->point);
      });
      const auto* range = answer ? answer.value.as<ax::Range>() : nullptr;
      if (!range || range->location < 0) return std::nullopt;
      return cleanOffsetOfNode(capture.clean, node, *capture.nodeTexts[index], static_cast<int>(range->location),
                               capture.profile->pdfText);
    }
    auto up = parentWithin(current, budget);
    if (!up) return std::nullopt;
    current = std::move(*up);
  }
  return std::nullopt;
}

std::optional<int> ClickTracker::caretInRuns(const Capture& capture, int node, const ax::Element& paragraph,
                                             PacedBudget& budget) const {
  const Resolving r{capture.elements, capture.clean, &capture.nodeTexts, std::nullopt};
  for (const TextSpan* run : runsOf(r, node, paragraph, budget)) {
    const auto index = static_cast<std::size_t>(run->node);
    if (budget.left() <= 0) return std::nullopt;
    if (index >= capture.nodeTexts.size() || !capture.nodeTexts[index]) continue;
    const ax::Element& element = capture.elements[index];
    const auto answer = askWithin(budget, element, [&] { return element.attribute(ax::attr::selectedTextRange); });
    const auto* range = answer ? answer.value.as<ax::Range>() : nullptr;
    if (!range || range->location < 0) continue;
    return cleanOffsetOfNode(capture.clean, run->node, *capture.nodeTexts[index], static_cast<int>(range->location),
                             capture.profile->pdfText);
  }
  return std::nullopt;
}

int ClickTracker::sentenceStart(std::string_view text, int offset) {
  const auto chars = text::graphemes(text);
  int i = std::clamp(offset, 0, static_cast<int>(chars.size()));
  const auto at = [&](int k) { return chars[static_cast<std::size_t>(k)]; };
  while (i > 0) {
    if (at(i - 1) == "\n") return i;
    if (i == 1) return 0;
    if (at(i - 1) == " " && (at(i - 2) == "." || at(i - 2) == "!" || at(i - 2) == "?")) return i;
    --i;
  }
  return 0;
}

}  // namespace orvak
