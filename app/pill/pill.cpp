/*
 * Drives the floating reading pill. `showState` turns status text into `PillState` values;
 * `display` hands them to `PillModel` with an animation curve and brings the panel forward; `fit`
 * sizes and places the panel whenever the model reports a new size. The player's state is the base
 * layer, while flashes and notices are transient and `restore` returns to the player's state or
 * hides the pill. Three optional work items (hide, transient, shrink) go through `after`, which
 * holds the pill weakly, and each is cancelled before it is replaced.
 */
#include "app/pill/pill.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/text/text.h"

namespace orvak {
namespace {

using Kind = PillState::Kind;

// The ellipsis character, trimmed from both ends of a starting read's text.
constexpr std::string_view kEllipsis = "…";

std::string trimEllipsis(std::string_view s) {
  // Strips any number of leading and trailing ellipses: "……Reading…" gives "Reading".
  while (s.starts_with(kEllipsis)) {
    s.remove_prefix(kEllipsis.size());
  }
  while (s.ends_with(kEllipsis)) {
    s.remove_suffix(kEllipsis.size());
  }
  return std::string(s);
}

PillState plain(Kind kind, std::string state, std::string sub = {}) {
  PillState s;
  s.kind = kind;
  s.state = std::move(state);
  s.sub = std::move(sub);
  return s;
}

// The panel stands this far below the bottom of the available area: its transparent margin
// minus the capsule's distance above that bottom (28).
constexpr double kPanelBelowBottom = kPillPanelMargin - 28;

}  // namespace

// Returns the available area of the screen sharing the largest area with the window; ties keep the
// earlier screen, and no overlap gives none. Example: a window with 60 px of its width on screen A
// and 40 px on B gets A's area.
std::optional<ax::Rect> screenHolding(const std::vector<ScreenAreas>& screens, const ax::Rect& window) {
  std::optional<ax::Rect> best;
  double most = 0;
  for (const auto& s : screens) {
    const double w = std::min(s.whole.x + s.whole.width, window.x + window.width) - std::max(s.whole.x, window.x);
    const double h = std::min(s.whole.y + s.whole.height, window.y + window.height) - std::max(s.whole.y, window.y);
    if (w > 0 && h > 0 && w * h > most) {
      most = w * h;
      best = s.available;
    }
  }
  return best;
}

PillState showState(const std::string& text, Pill::Tone tone) {
  switch (tone) {
    case Pill::Tone::working: {
      constexpr std::string_view prefix = "Reading ";
      // A "Reading X" text longer than 9 graphemes is split after the first 8 ("Reading ").
      // Example: "Reading an article…" gives state "Reading" and sub "an article".
      if (text.starts_with(prefix) && text::graphemeCount(text) > 9) {
        const auto rest = text::graphemeSubstring(text, 8, text::graphemeCount(text) - 8);
        return plain(Kind::working, "Reading", trimEllipsis(rest));
      }
      return plain(Kind::working, trimEllipsis(text));
    }
    case Pill::Tone::info:
      return plain(Kind::info, text);
    case Pill::Tone::warn:
      return plain(Kind::warn, text);
    case Pill::Tone::listening:
      // The listening state ignores the given text.
      return plain(Kind::listening, "Listening…");
  }
  // Reached only for a tone outside the four named ones.
  return plain(Kind::info, text);
}

std::shared_ptr<Pill> Pill::make(std::shared_ptr<PillPanel> panel, std::shared_ptr<Screens> screens) {
  std::shared_ptr<Pill> pill(new Pill(std::move(panel), std::move(screens)));
  std::weak_ptr<Pill> weak = pill;
  // The size callback holds the pill weakly, so the model does not keep its owner alive.
  pill->model_.onSize = [weak](double w, double h) {
    if (auto p = weak.lock()) {
      p->fit(w, h);
    }
  };
  return pill;
}

Pill::Pill(std::shared_ptr<PillPanel> panel, std::shared_ptr<Screens> screens)
    : panel_(std::move(panel)), screens_(std::move(screens)) {
  // The panel lets clicks through until a state with controls is displayed.
  panel_->setIgnoresMouse(true);
}

dispatch::WorkItem Pill::after(double seconds, std::function<void(Pill&)> task) {
  std::weak_ptr<Pill> weak = weak_from_this();
  // The task is dropped silently if the pill has been destroyed by the time it fires.
  return dispatch::main().asyncAfter(seconds, [weak, task = std::move(task)] {
    if (auto p = weak.lock()) {
      task(*p);
    }
  });
}

void Pill::cancel(std::optional<dispatch::WorkItem>& slot) {
  if (slot) {
    slot->cancel();
    slot.reset();
  }
}

bool Pill::hidePending() const { return hideWork_ && !hideWork_->isDone(); }
bool Pill::transientPending() const { return transientWork_ && !transientWork_->isDone(); }
bool Pill::shrinkPending() const { return shrinkWork_ && !shrinkWork_->isDone(); }

void Pill::display(const PillState& state, bool controls) {
  // A new state cancels any pending hide, so a state shown just before the pill was due to hide
  // keeps it up.
  cancel(hideWork_);
  PillState next = state;
  const auto& current = model_.state();
  const bool same = next.kind == current.kind && next.state == current.state && next.sub == current.sub;
  // The serial rises only when kind, state or sub differ: showing the same text again at serial 4
  // stays 4, while new text makes it 5.
  next.serial = same ? current.serial : current.serial + 1;
  panel_->setIgnoresMouse(!controls);
  // Already on screen: the new state animates in place.
  if (model_.shown() && panel_->isVisible()) {
    model_.change(Curve::ease, [&](PillModel::Values& v) {
      v.state = next;
      v.controls = controls;
    });
    return;
  }
  // Coming on screen: the screen is chosen and the values are set without animation, hover
  // cleared, before the entry animation.
  screenFrame_ = chosenScreen();
  model_.change(std::nullopt, [&](PillModel::Values& v) {
    v.state = next;
    v.controls = controls;
    v.hover = false;
  });
  panel_->setAlpha(1);
  panel_->orderFront();
  model_.change(Curve::enter, [](PillModel::Values& v) { v.shown = true; });
}

std::optional<ax::Rect> Pill::coveredArea() const {
  if (!panel_->isVisible()) return std::nullopt;
  const ax::Rect f = panel_->frame();
  // The visible capsule is the panel frame minus the transparent margin on each side; a frame too
  // small for that covers nothing.
  const double w = f.width - 2 * kPillPanelMargin, h = f.height - 2 * kPillPanelMargin;
  if (!(w > 0 && h > 0)) return std::nullopt;
  return ax::Rect{f.x + kPillPanelMargin, f.y + kPillPanelMargin, w, h};
}

std::optional<ax::Rect> Pill::chosenScreen() const {
  // The pointer need not be where the reading is: with two screens, the user may have left it on
  // the other one, and under XWayland it is known only while it is over an X window.
  if (window_) {
    if (auto area = screens_->holding(*window_)) return area;
  }
  return screens_->underPointer();
}

void Pill::standBeside(std::optional<ax::Rect> window) {
  window_ = window;
  // The window is always recorded, but the pill moves only when shown, measured and the chosen
  // screen has changed.
  if (!model_.shown() || !panel_->isVisible() || !measured_) return;
  const auto area = chosenScreen();
  if (!area || area == screenFrame_) return;
  screenFrame_ = area;
  // Over at once as it is now; a narrowing under way follows there after its wait.
  const ax::Size target = *measured_;
  // Fitting first at the current width places the panel on the new screen at once, since a width
  // that does not shrink is set immediately; the second fit may then defer a narrowing.
  fit(panel_->frame().width, panel_->frame().height);
  fit(target.width, target.height);
}

void Pill::fit(double width, double height) {
  // The size is kept even without a screen, so `standBeside` can place the pill later.
  measured_ = ax::Size{width, height};
  const auto frame = screenFrame_ ? screenFrame_ : screens_->primary();
  if (!frame) {
    return;
  }
  cancel(shrinkWork_);
  const double w = std::ceil(width);
  const double h = std::ceil(height);
  // Example: on a 1920-wide frame at x 0 with w 301, 960 − 150.5 = 809.5 rounds to 810.
  double x = std::round(frame->x + frame->width / 2 - w / 2);  // halves away from zero
  // Under the pointer the pill grows to the right only: what the pointer is on its way to (the
  // offer, the text) stays where it was. It is centred again once the pointer has left.
  if (model_.hover() && panel_->isVisible() && w > panel_->frame().width) {
    // Keeps the current left edge, clamped so the wider pill stays inside the frame.
    x = std::max(frame->x, std::min(panel_->frame().x, frame->x + frame->width - w));
  }
  const double y = frame->y + frame->height + kPanelBelowBottom - h;
  const ax::Rect target{x, y, w, h};
  // A pill that grows, or one that is hidden, takes its frame at once.
  if (panel_->frame().width <= w || !panel_->isVisible()) {
    panel_->setFrame(target);
    return;
  }
  // A visible pill that narrows waits until its contents have animated smaller.
  shrinkWork_ = after(0.34, [target](Pill& p) { p.panel_->setFrame(target); });
}

void Pill::show(const std::string& text, Tone tone, std::optional<double> hideAfter) {
  // A plain status replaces both the player's state and any transient; a working tone starts a new
  // read, so the save count resets.
  player_.reset();
  transient_.reset();
  cancel(transientWork_);
  if (tone == Tone::working) {
    savedThisRead_ = 0;
  }
  display(showState(text, tone), false);
  if (hideAfter) {
    scheduleHide(*hideAfter);
  }
}

void Pill::finish() {
  // Example: two saves give "2 saved to your notes"; none gives no sub line. The count itself is
  // reset only by the next working show.
  const int n = savedThisRead_;
  player_.reset();
  transient_.reset();
  cancel(transientWork_);
  display(plain(Kind::finished, "Finished", n >= 1 ? std::to_string(n) + " saved to your notes" : ""), false);
  scheduleHide(2.4);
}

void Pill::hide() {
  cancel(hideWork_);
  cancel(transientWork_);
  player_.reset();
  transient_.reset();
  // A card that was up when the pill went away must not come back with the next state.
  model_.change(std::nullopt, [](PillModel::Values& v) { v.notice.reset(); });
  if (!model_.shown()) {
    return;
  }
  panel_->setIgnoresMouse(true);
  model_.change(Curve::leave, [](PillModel::Values& v) {
    v.shown = false;
    v.hover = false;
  });
  // The panel leaves the screen after the 0.3 s animation only if nothing showed the pill again
  // meanwhile.
  hideWork_ = after(0.3, [](Pill& p) {
    if (!p.model_.shown()) {
      p.panel_->orderOut();
    }
  });
}

void Pill::scheduleHide(double seconds) {
  cancel(hideWork_);
  hideWork_ = after(seconds, [](Pill& p) { p.hide(); });
}

void Pill::restore() {
  transient_.reset();
  // With a player's state the controls come back; without one the pill hides.
  if (player_) {
    display(*player_, true);
  } else {
    hide();
  }
}

void Pill::flash(const std::string& text, const std::optional<std::string>& note) {
  cancel(transientWork_);
  if (text.empty()) {
    restore();
    return;
  }
  // Saves that count add to the read's total shown by `finish`; a look with no duration stays
  // until something replaces it.
  const FlashLook look = flashLook(text, note);
  if (look.counts) {
    ++savedThisRead_;
  }
  const PillState s = plain(look.kind, look.state, look.sub);
  transient_ = s;
  display(s, false);
  if (look.seconds) {
    transientWork_ = after(*look.seconds, [](Pill& p) { p.restore(); });
  }
}

void Pill::notice(const std::string& title, const std::string& sub, bool warn, const std::string& actionTitle,
                  const std::string& icon, std::function<void()> action) {
  cancel(transientWork_);
  // The card makes the panel take the mouse, and it ends on its own after 8 s.
  const PillState s = plain(warn ? Kind::warn : Kind::info, title, sub);
  transient_ = s;
  std::weak_ptr<Pill> weak = weak_from_this();
  PillNotice card{actionTitle, icon, [weak, action = std::move(action)] {
                    // Pressing the card's button runs the action, then removes the card and
                    // returns to the underlying state.
                    if (action) {
                      action();
                    }
                    if (auto p = weak.lock()) {
                      // The card is gone, and its timed end with it.
                      cancel(p->transientWork_);
                      p->model_.change(std::nullopt, [](PillModel::Values& v) { v.notice.reset(); });
                      p->restore();
                    }
                  }};
  model_.change(Curve::ease, [&](PillModel::Values& v) { v.notice = std::move(card); });
  display(s, true);
  scheduleNoticeEnd(8);
}

void Pill::scheduleNoticeEnd(double seconds) {
  cancel(transientWork_);
  transientWork_ = after(seconds, [](Pill& p) {
    p.model_.change(Curve::ease, [](PillModel::Values& v) { v.notice.reset(); });
    p.restore();
  });
}

void Pill::hovered(bool inside) {
  if (inside == model_.hover()) {
    return;
  }
  model_.change(Curve::ease, [inside](PillModel::Values& v) { v.hover = inside; });
  if (!model_.notice()) {
    return;
  }
  // Hovering pauses a card's timed end; leaving gives it 3 more seconds.
  if (inside) {
    cancel(transientWork_);
  } else {
    scheduleNoticeEnd(3);
  }
}

void Pill::setOffer(std::optional<std::string> offer) {
  // An unchanged offer starts no animation.
  if (offer == offer_) {
    return;
  }
  offer_ = std::move(offer);
  model_.change(Curve::ease, [this](PillModel::Values& v) { v.offer = offer_; });
}

void Pill::setActions(std::optional<Actions> actions) {
  actions_ = actions;
  model_.actions = std::move(actions);
}

void Pill::playerChanged(const PillState& state) {
  // The player's state is always stored, but it shows only when no flash or notice is up;
  // `restore` shows it once they end.
  player_ = state;
  if (!transient_) {
    display(state, true);
  }
}

}  // namespace orvak
