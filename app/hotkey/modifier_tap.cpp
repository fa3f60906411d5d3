/*
 * Turns the chosen modifier key's raw key events into gestures: handle filters each event and
 * passes a clean change of the key's own flag to press or release. Those two share isDown_,
 * downAt_ and firstTapUpAt_, which hold a tap's progress between events. A main-queue timer
 * (holdWork_) turns a long press into a hold. Every interruption goes through cancel or endHold so
 * a pending tap or hold never outlives the sequence that began it. The object must be made by
 * make, because the monitor and the timer reach it only through weak_from_this.
 */
#include "app/hotkey/modifier_tap.h"

#include <algorithm>
#include <cmath>

namespace orvak {

namespace {

using platform::Modifiers;

// The modifiers that mean "another modifier is involved": the locks and Fn never do.
constexpr Modifiers::Key kInterfering[] = {Modifiers::shift, Modifiers::control, Modifiers::alt, Modifiers::super};


// Whether `seconds` is at most `limit`, judged in whole microseconds: times are seconds since boot
// in doubles, whose differences carry rounding noise that must not turn an exact 350 ms into 351.
bool atMost(double seconds, double limit) { return std::llround(seconds * 1e6) <= std::llround(limit * 1e6); }

}  // namespace

// Built once on first use; its order is the order the key chooser lists the keys in.
const std::vector<ModifierTap::Choice>& ModifierTap::Choice::all() {
  static const std::vector<Choice> choices{
      {platform::kRightShift, "Right Shift", std::nullopt},
      // Short: the key chooser's cards give each one line under the key's name.
      {platform::kRightAlt, "Right Alt", "AltGr on many layouts"},
      {platform::kRightSuper, "Right Super", "Can open the overview"},
      {platform::kRightControl, "Right Control", "Not on every laptop"},
      {platform::kLeftControl, "Left Control", "Can locate the pointer"},
      {platform::kLeftAlt, "Left Alt", "Can open app menus"},
  };
  return choices;
}

// Any code not in the list falls back to the first choice, Right Shift, so a stored code that no
// longer matches still yields a usable key.
ModifierTap::Choice ModifierTap::Choice::with(std::uint16_t keyCode) {
  for (const Choice& c : all()) {
    if (c.keyCode == keyCode) return c;
  }
  return all().front();
}

std::string ModifierTap::glyph(std::uint16_t keyCode) {
  // Control and any code that maps to no modifier (Fn, from flag) share the default "Ctrl".
  switch (flag(keyCode)) {
    case Modifiers::shift:
      return "\u21E7";
    case Modifiers::alt:
      return "Alt";
    case Modifiers::super:
      return "\u2756";
    default:
      return "Ctrl";
  }
}

platform::Modifiers::Key ModifierTap::flag(std::uint16_t keyCode) {
  // A code that sets no modifier gives Fn, which is not in kInterfering, so it never cancels a
  // gesture on its own.
  const auto key = platform::modifierOfKey(keyCode);
  return key ? *key : Modifiers::function;
}

std::shared_ptr<ModifierTap> ModifierTap::make(std::shared_ptr<platform::Events> events, Choice choice) {
  return std::make_shared<ModifierTap>(Token{}, std::move(events), std::move(choice));
}

ModifierTap::ModifierTap(Token, std::shared_ptr<platform::Events> events, Choice choice)
    : choice_(std::move(choice)), events_(std::move(events)) {}

// Removes the monitor and any pending hold timer directly, without calling onHoldEnd as stop
// would.
ModifierTap::~ModifierTap() {
  if (monitor_) events_->removeKeyMonitor(*monitor_);
  dropHoldWork();
}

void ModifierTap::start() {
  // Calling stop first means a second start never leaves two monitors installed and always begins
  // from a reset press state.
  stop();
  // The monitor holds only a weak reference, so it does not keep the tap alive; once the object is
  // gone, events are dropped.
  monitor_ = events_->addKeyMonitor([weak = weak_from_this()](const platform::KeyEvent& event) {
    if (auto self = weak.lock()) self->handle(event);
  });
}

void ModifierTap::stop() {
  if (monitor_) events_->removeKeyMonitor(*monitor_);
  monitor_.reset();
  endHold(true);
  isDown_ = false;
  firstTapUpAt_.reset();
}

void ModifierTap::setChoice(Choice choice) {
  choice_ = std::move(choice);
  endHold(true);
  isDown_ = false;
  firstTapUpAt_.reset();
}

void ModifierTap::handle(const platform::KeyEvent& event) {
  // Any keyDown event, meaning an ordinary key was typed, ends whatever was under way, whichever
  // key it was.
  if (event.kind == platform::KeyEvent::Kind::keyDown) {
    cancel();
    return;
  }
  const Modifiers::Key own = flag(choice_.keyCode);
  if (event.keyCode != choice_.keyCode) {
    cancel();
    return;
  }
  // Only Shift, Control, Alt and Super cancel; a lock or Fn flag set alongside the chosen key is
  // ignored.
  const Modifiers others = event.flags.without(own);
  for (Modifiers::Key k : kInterfering) {
    if (others.has(k)) {
      cancel();
      return;
    }
  }
  // Whether this is a press or a release is read from the key's own flag in the event, not from
  // the event kind.
  if (event.flags.has(own)) {
    press(event.time);
  } else {
    release(event.time);
  }
}

void ModifierTap::press(double time) {
  // A second press without a release in between is a key repeat and must not restart the timing.
  if (isDown_) return;  // a repeat
  isDown_ = true;
  // onFirstPress fires only when no first tap is pending, so the second press of a double tap is
  // not reported as a new first press.
  if (!firstTapUpAt_ && onFirstPress) onFirstPress(time);
  if (onHoldStart) {
    // The hold timer is armed before the double-tap check below; when that check succeeds,
    // dropHoldWork cancels it again.
    holdWork_ = dispatch::main().asyncAfter(kHoldSeconds, [weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self || !self->isDown_) return;
      self->holdWork_.reset();
      self->holdActive_ = true;
      self->firstTapUpAt_.reset();
      if (self->onHoldStart) self->onHoldStart();
    });
  }
  // Example: first tap released at 5.000 and pressed again at 5.400 gives a gap of exactly 0.400,
  // which atMost accepts, so this is a double tap.
  if (firstTapUpAt_ && atMost(time - *firstTapUpAt_, kMaxGapSeconds)) {
    firstTapUpAt_.reset();
    // downAt_ = 0 marks that no tap is being timed, so the release of this second press cannot
    // become a new first tap.
    downAt_ = 0;
    dropHoldWork();
    const bool retold = lastDoubleTapAt_ && std::abs(time - *lastDoubleTapAt_) < kRetoldSeconds;
    lastDoubleTapAt_ = time;
    // Lag is the time now minus the event's time, in ms and never negative. A press within
    // kRetoldSeconds of the last double tap's press only updates lastDoubleTapAt_.
    if (!retold && onDoubleTap) onDoubleTap(std::max(0.0, dispatch::monotonicSeconds() - time) * 1000);
    return;
  }
  downAt_ = time;
  firstTapUpAt_.reset();
}

void ModifierTap::release(double time) {
  if (!isDown_) return;
  isDown_ = false;
  if (!holdActive_) {
    dropHoldWork();
    // Example: pressed at 2.000 and released at 2.350 counts as a tap (350 ms). Released at 2.351
    // it does not, and the pending first tap is dropped.
    if (downAt_ > 0 && atMost(time - downAt_, kMaxTapSeconds)) {
      firstTapUpAt_ = time;
      if (onFirstTap) onFirstTap(time);
    } else {
      firstTapUpAt_.reset();
    }
  } else {
    // A release that ends a hold reports it as not cancelled and never starts a double tap.
    endHold(false);
    firstTapUpAt_.reset();
  }
}

void ModifierTap::endHold(bool cancelled) {
  dropHoldWork();
  if (!holdActive_) return;
  holdActive_ = false;
  if (onHoldEnd) onHoldEnd(cancelled);
}

void ModifierTap::cancel() {
  endHold(true);
  isDown_ = false;
  firstTapUpAt_.reset();
}

void ModifierTap::dropHoldWork() {
  if (holdWork_) holdWork_->cancel();
  holdWork_.reset();
}

}  // namespace orvak
