// Input events on an X11 desktop. The keyboard and mouse are watched through XInput2's raw
// events on the root window, which every client may select and which reach us whichever window
// has the focus, without taking them from it; chords and scroll steps are posted with XTest.
//
// One thread reads the events on a connection of its own and hands them to the main queue; the
// questions (modifier state, the front window) go over a second connection behind a lock.
//
// On a Wayland session X hears no key while a Wayland window has the focus: there the keys that
// toolkits forward to the accessibility service are heard as well, each key counted once
// (platform/key_stream.h).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <future>
#include <thread>

#include "platform/events.h"
#include "platform/key_stream.h"
#include "platform/linux/atspi_key_listener.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_keys.h"

namespace orvak::x11 {

class X11Events final : public platform::Events {
 public:
  // None when no X display can be opened or the server lacks XInput 2. With `accessibilityKeys`,
  // key monitors also hear the keys the accessibility service is told of.
  static std::shared_ptr<X11Events> open(bool accessibilityKeys = false);
  ~X11Events() override;

  platform::Modifiers modifierFlags() override;
  // Only when `pid` owns the front window: a chord meant for one program never lands in another.
  void postKeyChord(pid_t pid, int keyCode, platform::Modifiers flags) override;
  std::optional<std::uint64_t> addLeftMouseDownMonitor(ClickHandler handler) override;
  std::optional<std::uint64_t> addKeyMonitor(KeyHandler handler) override;
  void removeKeyMonitor(std::uint64_t token) override;
  std::optional<std::uint64_t> addScrollMonitor(ScrollHandler handler) override;
  void removeScrollMonitor(std::uint64_t token) override;
  bool keepScrollTime() override { return startReader(); }
  std::optional<std::uint64_t> lastScroll() const override;
  bool postScroll(ax::Point at, int lines) override;

  // The handlers, shared with the deliveries still queued on the main queue.
  struct Monitors;

 private:
  X11Events(std::unique_ptr<Connection> queries, bool canPost, bool accessibilityKeys);
  bool startReader();
  void startAccessibilityKeys();
  // The reader thread; `listening` is set once X sends it the keyboard's events (or it gave up).
  void read(std::promise<void>& listening);
  // The modifier keys down now, where X holds the keyboard.
  std::optional<std::set<std::uint16_t>> modifiersDown();

  std::mutex queryLock_;  // guards queries_
  std::unique_ptr<Connection> queries_;
  const bool canPost_;
  const bool wayland_;  // X is XWayland: it hears the keyboard only while one of its windows has the focus
  bool accessibilityKeys_;  // under startLock_

  std::shared_ptr<Monitors> monitors_;
  std::shared_ptr<platform::KeyStream> keys_ = std::make_shared<platform::KeyStream>();
  // X's clock as the reader learns it, read by the accessibility listener too: a toolkit passes on
  // X's stamp of a key, which tells when it happened however late the service delivers it.
  struct SharedClock {
    std::mutex lock;
    ServerClock clock;
  };
  std::shared_ptr<SharedClock> clock_ = std::make_shared<SharedClock>();
  std::unique_ptr<atspi::AtspiKeyListener> listener_;  // under startLock_
  std::mutex startLock_;
  std::thread reader_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> lastScroll_{0};  // written by the reader; 0 before the first step
};

}  // namespace orvak::x11
