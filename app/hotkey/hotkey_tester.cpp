/*
 * Runs the hotkey test on a clash detector. `arm` forgets the first press and waits, `firstPress`
 * notes when the first tap came, and `fired` moves to checking and asks the detector whether
 * anything else reacted since then. The verdict sets ok or clash, and every change of state passes
 * through `set`.
 */
#include "app/hotkey/hotkey_tester.h"

namespace orvak {

std::shared_ptr<HotkeyTester> HotkeyTester::make(std::shared_ptr<platform::Workspace> workspace) {
  return std::make_shared<HotkeyTester>(Token{}, std::move(workspace));
}

HotkeyTester::HotkeyTester(Token, std::shared_ptr<platform::Workspace> workspace)
    : detector_(ClashDetector::make(std::move(workspace))) {}

void HotkeyTester::arm() {
  detector_->arm();
  firstPressAt_.reset();
  set({State::Kind::waiting, {}});
}

void HotkeyTester::disarm() {
  detector_->disarm();
  // Only waiting or checking goes back to idle, so an ok or clash verdict stays.
  if (armed()) set({State::Kind::idle, {}});
}

void HotkeyTester::firstPress(double eventTime) {
  // A press outside waiting is ignored, and `arm` clears it, so a press from an earlier test is
  // never used.
  if (state_.kind == State::Kind::waiting) firstPressAt_ = eventTime;
}

void HotkeyTester::fired() {
  if (state_.kind != State::Kind::waiting) return;
  set({State::Kind::checking, {}});
  const double pressAt =
      firstPressAt_ ? *firstPressAt_ : dispatch::monotonicSeconds() - kAssumedPressBefore;
  // The detector drops the verdict of a test armed again since, so it never lands on a later test.
  detector_->check(pressAt, [weak = weak_from_this()](ClashDetector::Names names) {
    auto self = weak.lock();
    // The callback holds the tester weakly, so a tester gone before the verdict drops it.
    if (!self) return;
    self->detector_->disarm();
    if (names.empty()) {
      self->set({State::Kind::ok, {}});
    } else {
      self->set({State::Kind::clash, std::move(names)});
    }
  });
}

void HotkeyTester::set(State state) {
  state_ = std::move(state);
  if (onChange) onChange();
  notifyObservers();
}

void HotkeyTester::setChordNote(std::string note) {
  chordNote_ = std::move(note);
  // A new chord note reaches the observers but does not call `onChange`.
  notifyObservers();
}

}  // namespace orvak
