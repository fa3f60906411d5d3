#include "app/capture/click_tracker.h"

#include <algorithm>
#include <utility>

#include "core/page/node_offset.h"
#include "core/text/text.h"
#include "core/base/timing.h"
#include "core/page/reading_profile.h"

namespace orvak {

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
    // Set on the system-wide element, this bounds every request of the process from now on.
    const ax::Element system = self->ax_->systemWide();
    system.setMessagingTimeout(kPositionTimeout);
    const auto hit = system.elementAtPosition(at.x, at.y);
    std::optional<Click> click;
    if (hit && hit.value) {
      if (const auto pid = hit.value.pid()) click = Click{hit.value, pid.value, 0, at};
    }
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

std::vector<ClickTracker::PlacedText> ClickTracker::placedTexts(const Capture& capture, std::uint64_t began) {
  std::vector<PlacedText> out;
  std::vector<int> asked;
  for (const TextSpan& span : capture.clean.spans) {
    const auto node = static_cast<std::size_t>(span.node);
    if (span.node < 0 || node >= capture.elements.size() ||
        std::find(asked.begin(), asked.end(), span.node) != asked.end()) {
      continue;
    }
    asked.push_back(span.node);
    const double left = kResolveBudget - Clock::ms(began) / 1000;
    if (left <= 0) break;
    const ax::Element& element = capture.elements[node];
    element.setMessagingTimeout(std::min(kParentTimeout, left));
    const auto position = element.attribute(ax::attr::position);
    const auto size = element.attribute(ax::attr::size);
    element.setMessagingTimeout(0);
    const auto* p = position ? position.value.as<ax::Point>() : nullptr;
    const auto* z = size ? size.value.as<ax::Size>() : nullptr;
    out.push_back({&span, p && z ? std::optional(ax::Rect{p->x, p->y, z->width, z->height}) : std::nullopt});
  }
  return out;
}

std::optional<ax::Element> ClickTracker::textUnder(const Capture& capture, std::uint64_t began) const {
  const auto origin = screenOrigin(*workspace_, capture);
  if (!origin || !last_->point) return std::nullopt;
  const ax::Point at{last_->point->x - origin->x, last_->point->y - origin->y};
  std::optional<ax::Element> best;
  double bestArea = 0;
  for (const auto& [span, place] : placedTexts(capture, began)) {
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
std::optional<int> ClickTracker::characterAt(const Resolving& r, const TextSpan& span, std::uint64_t began) {
  const auto node = static_cast<std::size_t>(span.node);
  if (!r.point || !r.nodeTexts || node >= r.elements.size() || node >= r.nodeTexts->size() ||
      !(*r.nodeTexts)[node]) {
    return std::nullopt;
  }
  const double left = kResolveBudget - Clock::ms(began) / 1000;
  if (left <= 0) return std::nullopt;
  // Read by the program's rules: a run of a text the walk split has none of its own.
  const ax::Element element = r.elements[node].readBy(r.rules);
  element.setMessagingTimeout(std::min(kParentTimeout, left));
  const auto range = element.parameterizedAttribute(ax::query::rangeForPosition, ax::Value(*r.point));
  element.setMessagingTimeout(0);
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
                                                 std::uint64_t began) {
  std::vector<const TextSpan*> after;
  for (const TextSpan& s : r.clean.spans) {
    if (s.node > node && static_cast<std::size_t>(s.node) < r.elements.size()) after.push_back(&s);
  }
  std::sort(after.begin(), after.end(), [](const TextSpan* a, const TextSpan* b) { return a->node < b->node; });
  const auto inside = [&](const TextSpan& s) {
    ax::Element current = r.elements[static_cast<std::size_t>(s.node)];
    for (int level = 0; level < kRunLevels; ++level) {
      const auto up = parentWithin(current, began);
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
                                           std::uint64_t began) {
  const auto runs = runsOf(r, node, clicked, began);
  for (const TextSpan* s : runs) {
    if (const auto at = characterAt(r, *s, began)) return at;
  }
  if (runs.empty()) return std::nullopt;
  return runs.front()->start;
}

std::optional<ax::Element> ClickTracker::parentWithin(const ax::Element& element, std::uint64_t began) {
  // Each parent query may take its own time-out; together they must not freeze the main thread.
  const double left = kResolveBudget - Clock::ms(began) / 1000;
  if (left <= 0) return std::nullopt;
  element.setMessagingTimeout(std::min(kParentTimeout, left));
  const auto parent = element.attribute(ax::attr::parent);
  // The bound is for this one question: the element belongs to the page, and the next
  // capture's walk and the highlighter must ask it with the process-wide time-out again.
  element.setMessagingTimeout(0);
  if (!parent) return std::nullopt;
  const ax::Element* up = parent.value.as<ax::Element>();
  if (!up || !*up) return std::nullopt;
  return *up;
}

std::optional<int> ClickTracker::offset(const Capture& capture) {
  if (!last_) return std::nullopt;
  // The monotonic clock: a wall clock set back or forward must not revive or expire a click.
  if (Clock::ms(last_->at) >= kMaxAgeSeconds * 1000 || last_->pid != capture.pid) return std::nullopt;
  if (const auto character = clickedCharacter(capture)) return sentenceStart(capture.clean.text, *character);
  if (const auto character = placedCharacter(capture)) return sentenceStart(capture.clean.text, *character);
  return offsetOf(last_->element, capture.elements, capture.clean, &capture.nodeTexts, last_->point,
                  capture.profile->pdfText, capture.profile->tree);
}

std::optional<int> ClickTracker::offsetOf(const ax::Element& clicked, const std::vector<ax::Element>& elements,
                                          const CleanResult& clean,
                                          const std::vector<std::optional<std::string>>* nodeTexts,
                                          std::optional<ax::Point> point, bool pdfText, const TreeRules& rules) {
  if (elements.empty()) return std::nullopt;
  const Resolving r{elements, clean, nodeTexts, point, pdfText, rules};
  const std::uint64_t began = Clock::now();
  ax::Element current = clicked;
  for (int level = 0; level < kMaxLevels; ++level) {
    const auto found = std::find(elements.begin(), elements.end(), current);
    if (found != elements.end()) {
      const int node = static_cast<int>(found - elements.begin());
      const auto& spans = clean.spans;
      const auto span = std::find_if(spans.begin(), spans.end(), [&](const TextSpan& s) { return s.node == node; });
      if (span != spans.end()) {
        const auto at = level == 0 || pdfText ? characterAt(r, *span, began) : std::nullopt;
        return sentenceStart(clean.text, at.value_or(span->start));
      }
      if (const auto run = level == 0 ? runInside(r, node, current, began) : std::nullopt) {
        return sentenceStart(clean.text, *run);
      }
    }
    auto up = parentWithin(current, began);
    if (!up) return std::nullopt;
    current = std::move(*up);
  }
  return std::nullopt;
}

std::optional<int> ClickTracker::placedCharacter(const Capture& capture) const {
  if (!capture.profile->tree.pointsFromPlaces || !last_->point) return std::nullopt;
  const std::uint64_t began = Clock::now();
  const Resolving r{capture.elements, capture.clean, &capture.nodeTexts, last_->point, capture.profile->pdfText,
                    capture.profile->tree};
  // The texts whose place holds the point first: Evince places a page a little off where it draws
  // it, so the others are asked after.
  auto texts = placedTexts(capture, began);
  std::stable_partition(texts.begin(), texts.end(),
                        [&](const PlacedText& t) { return t.place && t.place->contains(*last_->point); });
  for (const auto& [span, place] : texts) {
    if (const auto at = characterAt(r, *span, began)) return at;
  }
  return std::nullopt;
}

bool ClickTracker::decidesStart(const ax::Element& clicked, const std::vector<ax::Element>& elements,
                                const CleanResult& clean) {
  return offsetOf(clicked, elements, clean).has_value();
}

std::optional<int> ClickTracker::clickedCharacter(const Capture& capture) const {
  const bool findsCharacter = capture.profile->clickFindsCharacter;
  if (!findsCharacter && !last_->byCaret) return std::nullopt;
  const std::uint64_t began = Clock::now();
  ax::Element current = last_->element;
  // What such a program answers for a point of the screen belongs to another place of its window;
  // a caret's move names its text itself.
  if (capture.profile->tree.placesInWindow && !last_->byCaret) {
    auto under = textUnder(capture, began);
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
        if (last_->byCaret && level == 0) return caretInRuns(capture, node, current, began);
        return std::nullopt;
      }
      if (index >= capture.nodeTexts.size() || !capture.nodeTexts[index]) return std::nullopt;
      const double left = kResolveBudget - Clock::ms(began) / 1000;
      if (left <= 0) return std::nullopt;
      current.setMessagingTimeout(std::min(kParentTimeout, left));
      // The caret, where the click put it (in any program, when the caret's own move told of the
      // click: a Wayland browser places no character on screen); else the character under the
      // pointer, which only a program whose clicks find their character tells.
      const bool caret = (findsCharacter && capture.profile->clickMovesCaret) || (last_->byCaret && level == 0);
      if (!caret && (!findsCharacter || !last_->point)) return std::nullopt;
      // Asked of the walk's own element, which reads the text by the program's tree rules (a
      // terminal that counts in cells turns the point into a cell itself).
      const ax::Element& walked = capture.elements[index];
      walked.setMessagingTimeout(std::min(kParentTimeout, left));
      const auto answer = caret ? walked.attribute(ax::attr::selectedTextRange)
                                : walked.parameterizedAttribute(ax::query::rangeForPosition, *last_->point);
      walked.setMessagingTimeout(0);
      current.setMessagingTimeout(0);
      const auto* range = answer ? answer.value.as<ax::Range>() : nullptr;
      if (!range || range->location < 0) return std::nullopt;
      return cleanOffsetOfNode(capture.clean, node, *capture.nodeTexts[index], static_cast<int>(range->location),
                               capture.profile->pdfText);
    }
    auto up = parentWithin(current, began);
    if (!up) return std::nullopt;
    current = std::move(*up);
  }
  return std::nullopt;
}

std::optional<int> ClickTracker::caretInRuns(const Capture& capture, int node, const ax::Element& paragraph,
                                             std::uint64_t began) const {
  const Resolving r{capture.elements, capture.clean, &capture.nodeTexts, std::nullopt};
  for (const TextSpan* run : runsOf(r, node, paragraph, began)) {
    const auto index = static_cast<std::size_t>(run->node);
    const double left = kResolveBudget - Clock::ms(began) / 1000;
    if (left <= 0) return std::nullopt;
    if (index >= capture.nodeTexts.size() || !capture.nodeTexts[index]) continue;
    const ax::Element& element = capture.elements[index];
    element.setMessagingTimeout(std::min(kParentTimeout, left));
    const auto answer = element.attribute(ax::attr::selectedTextRange);
    element.setMessagingTimeout(0);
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
