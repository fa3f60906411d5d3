/*
 * Simulated input events for a SimDesktop. Click and scroll monitors live under this object's own
 * mutex; each delivery copies the handlers out under the lock and posts them to the main queue
 * after releasing it. Key state (held modifiers, Caps Lock and the key monitors) lives in a
 * separately shared Keys block, which every scheduled key delivery captures along with the
 * desktop, so a delivery still pending keeps both alive. Modifier flags always combine the
 * desktop's own held keys with the keys pressed here.
 */
#include "platform/sim/sim_events.h"

#include <algorithm>
#include <vector>

#include "core/base/dispatch.h"
#include "core/base/timing.h"

namespace orvak::sim {

// The keyboard's state and the key monitors, shared with the deliveries still scheduled.
struct SimEvents::Keys {
  std::mutex mutex;
  std::set<std::uint16_t> held;  // modifier keys down now
  bool capsLock = false;
  std::map<std::uint64_t, KeyHandler> monitors;
  std::uint64_t nextToken = 1;

  // Adds each held key that maps to a modifier onto `base`, then the Caps Lock flag when the lock
  // is on; callers hold `mutex`.
  platform::Modifiers heldFlags(platform::Modifiers base) const {
    for (std::uint16_t code : held) {
      if (auto key = platform::modifierOfKey(code)) base = base.with(*key);
    }
    return capsLock ? base.with(platform::Modifiers::capsLock) : base;
  }
};

SimEvents::SimEvents(std::shared_ptr<SimDesktop> desktop)
    : desktop_(std::move(desktop)), keys_(std::make_shared<Keys>()) {}

// The desktop is asked before keys_->mutex is taken, so its lock and this one are never held
// together.
platform::Modifiers SimEvents::modifierFlags() {
  const auto base = platform::Modifiers::fromNames(desktop_->modifiers());
  std::lock_guard lock(keys_->mutex);
  return keys_->heldFlags(base);
}

void SimEvents::postKeyChord(pid_t pid, int keyCode, platform::Modifiers flags) {
  desktop_->postKeyChord(pid, keyCode, flags.names());
}

std::optional<std::uint64_t> SimEvents::addLeftMouseDownMonitor(ClickHandler handler) {
  std::lock_guard lock(mutex_);
  const std::uint64_t token = nextToken_++;
  monitors_.emplace(token, std::move(handler));
  return token;
}

// The time is taken once, so every monitor hears the same MouseDown.
void SimEvents::click(ax::Point at) {
  const MouseDown down{at, Clock::now()};
  std::vector<ClickHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, h] : monitors_) handlers.push_back(h);
  }
  for (auto& h : handlers) {
    dispatch::main().async([h = std::move(h), down] { h(down); });
  }
}

std::optional<std::uint64_t> SimEvents::addScrollMonitor(ScrollHandler handler) {
  std::lock_guard lock(mutex_);
  const std::uint64_t token = nextToken_++;
  scrollMonitors_.emplace(token, std::move(handler));
  return token;
}

void SimEvents::removeScrollMonitor(std::uint64_t token) {
  std::lock_guard lock(mutex_);
  scrollMonitors_.erase(token);
}

std::size_t SimEvents::scrollMonitorCount() const {
  std::lock_guard lock(mutex_);
  return scrollMonitors_.size();
}

std::optional<std::uint64_t> SimEvents::lastScroll() const {
  std::lock_guard lock(mutex_);
  return lastScroll_;
}

// The time is stamped before any handler is posted, so lastScroll already reports this scroll
// while its handlers wait on the main queue.
void SimEvents::scroll(const platform::ScrollEvent& event) {
  std::vector<ScrollHandler> handlers;
  {
    std::lock_guard lock(mutex_);
    lastScroll_ = Clock::now();
    for (const auto& [token, h] : scrollMonitors_) handlers.push_back(h);
  }
  for (auto& h : handlers) {
    dispatch::main().async([h = std::move(h), event] { h(event); });
  }
}

std::optional<std::uint64_t> SimEvents::addKeyMonitor(KeyHandler handler) {
  std::lock_guard lock(keys_->mutex);
  const std::uint64_t token = keys_->nextToken++;
  keys_->monitors.emplace(token, std::move(handler));
  return token;
}

void SimEvents::removeKeyMonitor(std::uint64_t token) {
  std::lock_guard lock(keys_->mutex);
  keys_->monitors.erase(token);
}

void SimEvents::press(std::uint16_t keyCode, double time) { schedule(keyCode, true, time); }
void SimEvents::release(std::uint16_t keyCode, double time) { schedule(keyCode, false, time); }

// The delay is `time` minus now, but the event carries `time` itself, so a late delivery still
// reports when the key went down.
void SimEvents::schedule(std::uint16_t keyCode, bool down, double time) {
  const double now = dispatch::monotonicSeconds();
  // The desktop's own modifiers are read when the event happens, so a scene's scripts can hold a key.
  dispatch::main().asyncAfter(time - now, [keys = keys_, desktop = desktop_, keyCode, down, time] {
    const auto base = platform::Modifiers::fromNames(desktop->modifiers());
    platform::KeyEvent event{platform::KeyEvent::Kind::flagsChanged, keyCode, {}, time};
    std::vector<std::uint64_t> tokens;
    {
      std::lock_guard lock(keys->mutex);
      // Caps Lock flips only on press: two presses turn it on, then off, and its releases make no
      // event.
      if (keyCode == platform::kCapsLock) {
        if (!down) return;
        keys->capsLock = !keys->capsLock;
      } else if (platform::modifierOfKey(keyCode)) {
        if (down) {
          keys->held.insert(keyCode);
        } else if (keys->held.erase(keyCode) == 0) {
          return;  // released without being pressed: the keyboard makes no event
        }
      } else {
        // Other keys make a key-down only on press, carrying the modifiers held then; with Shift
        // held, pressing a letter gives a key-down whose flags include shift.
        if (!down) return;
        event.kind = platform::KeyEvent::Kind::keyDown;
      }
      // Flags are read after the held set changed, so a modifier's press includes that modifier
      // and its release leaves it out.
      event.flags = keys->heldFlags(base);
      // Only the tokens present now are taken, so a monitor that a handler adds during this
      // delivery is not called for this event.
      for (const auto& [token, h] : keys->monitors) tokens.push_back(token);
    }
    // Each monitor is looked up again just before its call: one removed by an earlier handler
    // hears nothing more.
    for (std::uint64_t token : tokens) {
      KeyHandler handler;
      {
        std::lock_guard lock(keys->mutex);
        if (auto it = keys->monitors.find(token); it != keys->monitors.end()) handler = it->second;
      }
      if (handler) handler(event);
    }
  });
}

// The scroll is only recorded, and the call always reports success.
bool SimEvents::postScroll(ax::Point at, int lines) {
  std::lock_guard lock(mutex_);
  posted_.push_back({at, lines});
  return true;
}

std::vector<SimEvents::PostedScroll> SimEvents::postedScrolls() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

}  // namespace orvak::sim
