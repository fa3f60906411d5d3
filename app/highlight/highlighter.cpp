#include "app/highlight/highlighter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include "app/capture/ax_walker.h"
#include "app/capture/front_window.h"
#include "core/base/log.h"
#include "core/page/privacy.h"
#include "core/page/reading_profile.h"

namespace orvak {

namespace {

constexpr double kDistantPast = -std::numeric_limits<double>::infinity();

std::string rectText(const ax::Rect& r) {
  return "[" + Log::whole(r.x) + "," + Log::whole(r.y) + " " + Log::whole(r.width) +
         "\u00D7" + Log::whole(r.height) + "]";
}

ax::Rect grown(const ax::Rect& r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }

bool encloses(const ax::Rect& outer, const ax::Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

// The comfortable zone's distance from the window's top and bottom edges, and the band's from
// the pill.
constexpr double kZoneTop = 60;
constexpr double kZoneBottom = 40;
constexpr double kPillClearance = 12;

bool overlaps(const ax::Rect& a, const ax::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

namespace band {

std::vector<ax::Rect> keptOff(const std::vector<ax::Rect>& rects, const std::optional<ax::Rect>& area) {
  if (!area) return rects;
  std::vector<ax::Rect> kept;
  for (const ax::Rect& r : rects) {
    if (!overlaps(r, *area)) {
      kept.push_back(r);
      continue;
    }
    if (r.x < area->x) kept.push_back({r.x, r.y, area->x - r.x, r.height});
    const double right = area->x + area->width;
    if (r.x + r.width > right) kept.push_back({right, r.y, r.x + r.width - right, r.height});
  }
  return kept;
}

std::vector<ax::Rect> keptIn(const std::vector<ax::Rect>& rects, const std::optional<ax::Rect>& area) {
  if (!area) return rects;
  std::vector<ax::Rect> kept;
  for (const ax::Rect& r : rects) {
    const double x0 = std::max(r.x, area->x), y0 = std::max(r.y, area->y);
    const double x1 = std::min(r.x + r.width, area->x + area->width);
    const double y1 = std::min(r.y + r.height, area->y + area->height);
    if (x1 > x0 && y1 > y0) kept.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return kept;
}

std::optional<double> followShift(const std::vector<ax::Rect>& rects, const Frame& window,
                                  const std::optional<ax::Rect>& covered) {
  if (rects.empty()) return std::nullopt;
  const double top = window[1], height = window[3];
  const double zoneTop = top + kZoneTop;
  double zoneBottom = top + height - kZoneBottom;
  const auto pill = covered ? std::optional(grown(*covered, kPillClearance)) : std::nullopt;
  // A pill over the window's lower part ends the zone above it, whatever the band's width.
  if (pill && overlaps(*pill, {window[0], top, window[2], height}) && pill->y > zoneTop) {
    zoneBottom = std::min(zoneBottom, pill->y);
  }
  double bandTop = rects.front().y, bandBottom = rects.front().y + rects.front().height;
  for (const ax::Rect& r : rects) {
    bandTop = std::min(bandTop, r.y);
    bandBottom = std::max(bandBottom, r.y + r.height);
  }
  const bool underPill =
      pill && std::any_of(rects.begin(), rects.end(), [&](const ax::Rect& r) { return overlaps(r, *pill); });
  if (bandTop >= zoneTop && bandBottom <= zoneBottom && !underPill) return std::nullopt;
  double target = std::max(zoneTop, top + height / 4);
  if (target + (bandBottom - bandTop) > zoneBottom) target = zoneTop;
  return bandTop - target;
}

}  // namespace band

HighlightMeasurer Highlighter::measurerFor(const Capture& capture) {
  HighlightMeasurer m{capture.elements, capture.nodeTexts, capture.clean.spans, capture.profile->measuresByBlocks,
                      capture.profile->pdfText};
  m.setMeasuresByCharacterTops(capture.profile->measuresByCharacterTops);
  m.setMeasuresByCharacters(capture.profile->measuresByCharacters);
  return m;
}

std::shared_ptr<Highlighter> Highlighter::make(const Capture& capture, RangeSource rangeNow,
                                               std::shared_ptr<platform::Workspace> workspace,
                                               HighlightOverlayFactory makeOverlay) {
  return std::make_shared<Highlighter>(Token{}, capture, std::move(rangeNow), std::move(workspace),
                                       std::move(makeOverlay));
}

Highlighter::Highlighter(Token, const Capture& capture, RangeSource rangeNow,
                         std::shared_ptr<platform::Workspace> workspace, HighlightOverlayFactory makeOverlay)
    : elements_(capture.elements),
      spans_(capture.clean.spans),
      window_(capture.window),
      view_(capture.documentView && *capture.documentView >= 0 &&
                    static_cast<std::size_t>(*capture.documentView) < capture.elements.size()
                ? std::optional(capture.elements[static_cast<std::size_t>(*capture.documentView)])
                : std::nullopt),
      pid_(capture.pid),
      serverWindow_(capture.serverWindow),
      title_(capture.windowTitle),
      windowFrame_(capture.windowFrame),
      placesInWindow_(capture.profile->tree.placesInWindow),
      caretScrolls_(capture.profile->caretScrollsIntoView),
      rangeNow_(std::move(rangeNow)),
      workspace_(std::move(workspace)),
      makeOverlay_(std::move(makeOverlay)),
      q_(dispatch::makeQueue("orvak.highlight")),
      frontQ_(dispatch::makeQueue("orvak.highlight.front")),
      measurer_(std::make_shared<HighlightMeasurer>(measurerFor(capture))),
      originAskedAt_(kDistantPast),
      frontAskedAt_(kDistantPast),
      followPausedUntil_(kDistantPast),
      lastAutoScroll_(kDistantPast),
      lastMeasure_(kDistantPast) {}

double Highlighter::now() { return dispatch::monotonicSeconds(); }

void Highlighter::start() {
  if (spans_.empty() || elements_.empty() || overlay_) return;
  overlay_ = makeOverlay_(static_cast<bool>(wordNow));
  // The measurer is not touched on q_ before the first pass, so it can take the
  // text here.
  measurer_->setSpokenText(spokenText);
  std::weak_ptr<Highlighter> weak = weak_from_this();
  timer_ = dispatch::RepeatingTimer(dispatch::main(), wordNow ? kWordInterval : kSentenceInterval, [weak] {
    if (auto self = weak.lock()) self->tick(false);
  });
}

void Highlighter::replaceSaved(std::vector<text::GraphemeRange> ranges) {
  saved = std::move(ranges);
  savedRects_.clear();
  lastMeasure_ = kDistantPast;
}

void Highlighter::pauseFollowing(double seconds) { followPausedUntil_ = now() + seconds; }

void Highlighter::askFront() {
  if (!workspace_) {
    inFront_ = false;
    return;
  }
  if (frontAsked_ || now() - frontAskedAt_ < kFrontInterval) return;
  frontAsked_ = true;
  frontAskedAt_ = now();
  std::weak_ptr<Highlighter> weak = weak_from_this();
  // Which window is in front may take the accessibility service a while to tell on a Wayland
  // session: asked on a queue of its own, never on the main queue and never behind a measure.
  frontQ_->async([weak, workspace = workspace_, pid = pid_, serverWindow = serverWindow_] {
    const bool inFront = FrontWindow::stillInFront(*workspace, pid, serverWindow);
    dispatch::main().async([weak, inFront] {
      auto self = weak.lock();
      if (!self) return;
      self->frontAsked_ = false;
      const bool changed = self->inFront_ != inFront;
      self->inFront_ = inFront;
      if (changed) self->tick(false);
    });
  });
}

void Highlighter::tick(bool force) {
  if (!overlay_) return;
  askFront();
  const auto range = rangeNow_ ? rangeNow_() : std::nullopt;
  if (!inFront_ || !range) {
    overlay_->show({}, std::nullopt, std::nullopt, {});
    lastRange_.reset();
    lastWord_.reset();
    return;
  }
  if (busy_) return;

  auto word = wordNow ? wordNow() : std::nullopt;
  if (word && (word->start < range->start || word->end > range->end)) word.reset();

  const bool sentenceChanged = !lastRange_ || *lastRange_ != *range;
  const bool measure = sentenceChanged || force || now() - lastMeasure_ >= kRefresh;
  const bool wordChanged = word.has_value() != lastWord_.has_value() || (word && lastWord_ && *word != *lastWord_);
  if (!measure && !wordChanged) return;
  if (measure) {
    if (sentenceChanged) {
      ++why_.changed;
    } else if (force) {
      ++why_.force;
    } else {
      ++why_.stale;
    }
  }

  busy_ = true;
  lastRange_ = range;
  lastWord_ = word;
  // A sentence the view does not show is brought into view once, unless the user scrolled away.
  const bool bringIntoView =
      caretScrolls_ && follow && now() > followPausedUntil_ && measure && caretScrolledTo_ != *range;
  const bool reveal = !caretScrolls_ && follow && now() > followPausedUntil_ && measure && revealedTo_ != *range;
  run({measure, *range, word, wordChanged, sentenceChanged, force, saved, bringIntoView, reveal});
}

void Highlighter::run(Pass pass) {
  auto self = shared_from_this();
  auto overlay = overlay_;
  q_->async([self, overlay, pass = std::move(pass)]() mutable {
    const auto started = dispatch::monotonicNanos();
    Result result;
    HighlightMeasurer& m = *self->measurer_;
    result.origin = self->windowOrigin();
    // Rectangles counted from the window's own corner, which is put on screen where it is.
    const auto placed = [origin = result.origin](std::vector<ax::Rect> rects) {
      for (auto& r : rects) {
        r.x += origin->x;
        r.y += origin->y;
      }
      return rects;
    };
    if (result.origin && pass.measure) {
      result.rects = placed(m.measure(pass.range));
      result.shownArea = self->shownArea(*result.origin);
      std::vector<ax::Rect> savedRects;
      for (const auto& r : pass.saved) {
        const auto rects = placed(m.measure(r));
        savedRects.insert(savedRects.end(), rects.begin(), rects.end());
      }
      result.savedRects = std::move(savedRects);
    }
    if (!result.origin && pass.measure && self->follow) result.unplacedRects = m.measure(pass.range);
    // Gecko places a text off screen only once it has drawn that part of the page (a Wayland
    // Firefox may not for many seconds), while the element holding it is placed at once: the page
    // still follows the read by that element.
    if (pass.measure && self->follow && (result.origin ? result.rects.empty() : result.unplacedRects.empty())) {
      result.standIn = self->standInFor(pass.range);
      // Nothing of it placed at all (Gecko may leave what lies off screen unplaced until it draws
      // there): the element is asked to come into view itself, once a sentence, where it is
      // already in view nothing moves.
      if (!result.standIn && pass.reveal) {
        if (const auto source = m.sourceOf(pass.range.start);
            source && source->first >= 0 && static_cast<std::size_t>(source->first) < self->elements_.size()) {
          const ax::Element& element = self->elements_[static_cast<std::size_t>(source->first)];
          result.revealed = element.performAction(ax::action::scrollToVisible) == ax::Error::success;
        }
      }
    }
    // The sentence lies off screen in a view that scrolls only to its caret: the caret is put
    // at the sentence's start.
    if (result.origin && pass.bringIntoView && result.rects.empty()) {
      result.caretMoved = false;
      if (const auto source = m.sourceOf(pass.range.start)) {
        const ax::Element& element = self->elements_[static_cast<std::size_t>(source->first)];
        result.caretMoved = element.setAttribute(ax::attr::selectedTextRange,
                                                 ax::Value(ax::Range{source->second, 0})) == ax::Error::success;
      }
    }
    if (result.origin && pass.word) {
      const auto rects = placed(m.measure(*pass.word));
      if (!rects.empty()) result.wordRect = rects.front();
    }
    const auto ended = dispatch::monotonicNanos();
    result.elapsedMs = ended > started ? static_cast<double>(ended - started) / 1e6 : 0;
    dispatch::main().async([self, overlay, pass = std::move(pass), result = std::move(result)]() mutable {
      self->apply(pass, std::move(result), overlay);
    });
  });
}

std::optional<ax::Point> Highlighter::windowOrigin() {
  if (!workspace_) return ax::Point{};
  if (now() - originAskedAt_ >= kRefresh) {
    askedOrigin_ = screenOrigin(*workspace_, pid_, title_, windowFrame_, placesInWindow_);
    originAskedAt_ = now();
  }
  return askedOrigin_;
}

std::optional<Frame> Highlighter::placedFrame() const {
  if (!windowFrame_) return std::nullopt;
  Frame f = *windowFrame_;
  f[0] += origin_.x;
  f[1] += origin_.y;
  return f;
}

std::optional<ax::Rect> Highlighter::shownArea(ax::Point origin) const {
  std::vector<ax::Element> asked;
  if (window_) asked.push_back(*window_);
  if (view_) asked.push_back(*view_);
  std::optional<ax::Rect> area;
  // Both asked before either answer is awaited. A place without an area is no bound: a program
  // may tell a view's size as nothing while it lays it out.
  for (const auto& frame : AXWalker::frames(asked)) {
    if (!frame || !((*frame)[2] > 0) || !((*frame)[3] > 0)) continue;
    const ax::Rect r{(*frame)[0] + origin.x, (*frame)[1] + origin.y, (*frame)[2], (*frame)[3]};
    if (!area) {
      area = r;
      continue;
    }
    const auto both = band::keptIn({r}, area);
    area = both.empty() ? ax::Rect{r.x, r.y, 0, 0} : both.front();
  }
  return area;
}

void Highlighter::remeasureAfterScroll() {
  ++stats_.scrolls;
  std::weak_ptr<Highlighter> weak = weak_from_this();
  dispatch::main().asyncAfter(0.08, [weak] {
    if (auto again = weak.lock()) again->tick(true);
  });
}

void Highlighter::apply(const Pass& pass, Result result, const std::shared_ptr<HighlightOverlay>& overlay) {
  busy_ = false;
  if (result.origin) {
    origin_ = *result.origin;
    if (const auto frame = placedFrame(); frame && frame != toldPlace_) {
      toldPlace_ = frame;
      if (onPlaced) onPlaced(ax::Rect{(*frame)[0], (*frame)[1], (*frame)[2], (*frame)[3]});
    }
  } else if (!saidUnplaced_) {
    // A band drawn at the window's own coordinates would land elsewhere on screen: none is drawn.
    saidUnplaced_ = true;
    Log::write("highlight: the window's place on screen is unknown (a Wayland window): reading without a band");
    if (onUnplaced) onUnplaced();
  }
  if (result.savedRects) savedRects_ = std::move(*result.savedRects);
  if (result.revealed) {
    revealedTo_ = pass.range;
    if (*result.revealed) remeasureAfterScroll();
  }
  if (result.caretMoved) {
    // Tried once a sentence, whether or not the program took it.
    caretScrolledTo_ = pass.range;
    if (*result.caretMoved) remeasureAfterScroll();
  }
  if (pass.measure) {
    lastMeasure_ = now();
    ++stats_.updates;
    stats_.rects += static_cast<int>(result.rects.size());
    if (stats_.updates <= 2) {
      std::string line = "highlight: s" + std::to_string(pass.range.start) + " \u2192 ";
      for (std::size_t i = 0; i < result.rects.size() && i < 4; ++i) {
        if (i > 0) line += " ";
        line += rectText(result.rects[i]);
      }
      line += " window [";
      if (const auto frame = placedFrame()) {
        for (std::size_t i = 0; i < 4; ++i) line += (i ? "," : "") + Log::whole((*frame)[i]);
      }
      Log::write(line + "]");
    }
    lastRects_ = std::move(result.rects);
    shownArea_ = result.shownArea;
  }

  if (Privacy::keepTextInLogs() && pass.wordChanged && pass.word && spokenText && hlwordLogs_ < 80) {
    ++hlwordLogs_;
    const std::string chars(spokenText->slice(std::max(0, pass.word->start), pass.word->end));
    Log::write("hlword " + std::to_string(pass.word->start) + " \u201C" + chars +
               "\u201D rect=" + (result.wordRect ? "true" : "false"));
  }

  if (pass.wordChanged && pass.word) {
    if (!result.wordRect) {
      ++stats_.wordMisses;
    } else {
      ++stats_.words;
      const bool inside = std::any_of(lastRects_.begin(), lastRects_.end(),
                                      [&](const ax::Rect& band) { return encloses(grown(band, 3), *result.wordRect); });
      if (!inside) ++stats_.wordOutside;
      const int shown = Privacy::keepTextInLogs() ? 30 : 3;
      if (wordLogs_ < shown) {
        ++wordLogs_;
        Log::write("highlight: word " + std::to_string(stats_.words) + " \u2192 " + rectText(*result.wordRect));
      }
    }
  }
  stats_.worstMs = std::max(stats_.worstMs, result.elapsedMs);

  std::optional<ax::Rect> focusArea;
  if (const auto frame = placedFrame(); focus && frame) focusArea = ax::Rect{(*frame)[0], (*frame)[1], (*frame)[2], (*frame)[3]};
  // Our pill stays readable: nothing of the band is drawn over it.
  const auto covered = coveredArea ? coveredArea() : std::nullopt;
  std::optional<ax::Rect> word = result.wordRect;
  if (word && covered && overlaps(*word, *covered)) word.reset();
  // What of the page shows on screen bounds every mark: text the view scrolled away, or a line
  // running past the window's edge, still has a place, over the program's bars or beside it.
  if (word) {
    const auto shown = band::keptIn({*word}, shownArea_);
    word = shown.empty() ? std::nullopt : std::optional(shown.front());
  }
  // A pass that ends after the window left the front shows nothing.
  if (!inFront_) return;
  if (overlay) {
    overlay->show(band::keptIn(band::keptOff(lastRects_, covered), shownArea_), word, focusArea,
                  band::keptIn(band::keptOff(savedRects_, covered), shownArea_));
  }
  if (!(pass.sentenceChanged || pass.force)) return;
  if (result.origin) {
    std::vector<ax::Rect> rects = lastRects_;
    if (rects.empty() && result.standIn) {
      rects.push_back({result.standIn->x + result.origin->x, result.standIn->y + result.origin->y,
                       result.standIn->width, result.standIn->height});
    }
    followIfNeeded(pass.range, rects, placedFrame(), covered);
  } else {
    // The sentence and the window in the window's own coordinates, where our pill's place on
    // screen means nothing.
    std::vector<ax::Rect> rects = std::move(result.unplacedRects);
    if (rects.empty() && result.standIn) rects.push_back(*result.standIn);
    followIfNeeded(pass.range, rects, windowFrame_, std::nullopt);
  }
}

std::optional<ax::Rect> Highlighter::standInFor(text::GraphemeRange range) {
  const auto source = measurer_->sourceOf(range.start);
  if (!source || source->first < 0 || static_cast<std::size_t>(source->first) >= elements_.size() || !windowFrame_) {
    return std::nullopt;
  }
  const ax::Element& element = elements_[static_cast<std::size_t>(source->first)];
  const auto position = element.attribute(ax::attr::position);
  const auto size = element.attribute(ax::attr::size);
  const auto* p = position ? position.value.as<ax::Point>() : nullptr;
  const auto* z = size ? size.value.as<ax::Size>() : nullptr;
  if (!p || !z || !(z->width > 0) || !(z->height > 0) || !(z->height < (*windowFrame_)[3] / 2)) return std::nullopt;
  return ax::Rect{p->x, p->y, z->width, z->height};
}

void Highlighter::followIfNeeded(text::GraphemeRange range, const std::vector<ax::Rect>& rects,
                                 const std::optional<Frame>& frame, const std::optional<ax::Rect>& covered) {
  if (!follow || rects.empty() || !frame) return;
  const double t = now();
  if (!(t > followPausedUntil_)) return;
  if (!(t - lastAutoScroll_ > 0.4)) return;
  const auto shift = band::followShift(rects, *frame, covered);
  if (!shift) return;
  const auto span = std::find_if(spans_.rbegin(), spans_.rend(),
                                 [&](const TextSpan& s) { return s.start < range.end && s.end > range.start; });
  if (span == spans_.rend() || span->node < 0 || static_cast<std::size_t>(span->node) >= elements_.size()) return;

  lastAutoScroll_ = t;
  auto self = shared_from_this();
  const ax::Element element = elements_[static_cast<std::size_t>(span->node)];
  q_->async([self, element, shift = *shift] {
    // The band and the element move together: the element goes where the band's move takes it.
    bool scrolled = false;
    if (const auto at = element.attribute(ax::attr::position); at.ok()) {
      if (const auto* p = at.value.as<ax::Point>()) {
        scrolled = element.scrollTo({p->x, p->y - shift}) == ax::Error::success;
      }
    }
    // Programs that cannot scroll to a point still bring the element into view.
    if (!scrolled) scrolled = element.performAction(ax::action::scrollToVisible) == ax::Error::success;
    dispatch::main().async([self, scrolled] {
      if (scrolled) ++self->stats_.scrolls;
      std::weak_ptr<Highlighter> weak = self;
      dispatch::main().asyncAfter(0.08, [weak] {
        if (auto again = weak.lock()) again->tick(true);
      });
    });
  });
}

std::string Highlighter::summary() const {
  if (stats_.updates < 1) return {};
  std::string line = "highlight: " + std::to_string(stats_.updates) + " updates, " + std::to_string(stats_.rects) +
                     " rects, " + std::to_string(stats_.scrolls) + " auto-scrolls, worst " +
                     Log::whole(stats_.worstMs) + " ms (new sentence " + std::to_string(why_.changed) +
                     ", forced " + std::to_string(why_.force) + ", refresh " + std::to_string(why_.stale) + ")";
  if (!saved.empty()) {
    line += " \u00B7 earlier highlights " + std::to_string(saved.size()) + " (" + std::to_string(savedRects_.size()) +
            " line rects)";
  }
  if (wordNow) {
    line += " \u00B7 words " + std::to_string(stats_.words) + " shown, " + std::to_string(stats_.wordMisses) +
            " unmeasured, " + std::to_string(stats_.wordOutside) + " outside their sentence";
  }
  return line;
}

void Highlighter::stop() {
  timer_.cancel();
  if (!overlay_) return;
  overlay_->close();
  overlay_.reset();
  if (const auto line = summary(); !line.empty()) Log::write(line);
}

}  // namespace orvak
