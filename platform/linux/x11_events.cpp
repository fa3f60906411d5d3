#include "platform/linux/x11_events.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <vector>

#include "core/base/dispatch.h"
#include "core/base/log.h"
#include "platform/linux/atspi_key_listener.h"
#include "platform/linux/x11_keys.h"

namespace orvak::x11 {

using platform::KeyEvent;
using platform::Modifiers;

namespace {

// How long adding the first monitor waits for the reader to be listening.
constexpr std::chrono::seconds kListenWait{5};

// The physical keys pressed for a posted chord's modifiers: the left ones.
constexpr std::pair<Modifiers::Key, unsigned> kChordModifiers[] = {{Modifiers::control, platform::kLeftControl},
                                                                    {Modifiers::alt, platform::kLeftAlt},
                                                                    {Modifiers::shift, platform::kLeftShift},
                                                                    {Modifiers::super, platform::kLeftSuper}};
// Steps past this many in one post are cut: a caller's count never floods the server.
constexpr int kMaxScrollSteps = 100;

// X key codes run from 8 to 255; the bound only keeps a peer's odd number from wrapping onto a key.
std::uint16_t keyOf(unsigned xKeyCode) { return static_cast<std::uint16_t>(std::min(xKeyCode, 0xffffu)); }

bool keyDown(const char keys[32], unsigned code) { return code < 256 && (keys[code / 8] & (1 << (code % 8))) != 0; }

// The modifiers of the keys down in an XQueryKeymap answer and of the locks in a pointer mask.
Modifiers modifiersOf(const char keys[32], unsigned lockMask) {
  Modifiers m;
  for (unsigned code = 0; code < 256; ++code) {
    if (!keyDown(keys, code)) continue;
    if (auto key = platform::modifierOfKey(keyOf(code))) m = m.with(*key);
  }
  if (lockMask & LockMask) m = m.with(Modifiers::capsLock);
  if (lockMask & Mod2Mask) m = m.with(Modifiers::numLock);
  return m;
}

unsigned lockMaskOf(Connection& c) {
  Window rootReturn = None;
  Window child = None;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(c.display(), c.root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
  return mask;
}

}  // namespace

struct X11Events::Monitors {
  std::mutex lock;
  std::map<std::uint64_t, KeyHandler> keys;
  std::map<std::uint64_t, ClickHandler> clicks;
  std::map<std::uint64_t, ScrollHandler> scrolls;
  std::uint64_t nextToken = 1;
};

namespace {

// Hands `value` to every handler of one kind on the main queue. Each handler is looked up again
// there: one removed meanwhile hears nothing.
template <class Member, class Value>
void deliver(const std::shared_ptr<X11Events::Monitors>& monitors, Member member, const Value& value) {
  std::vector<std::uint64_t> tokens;
  {
    std::lock_guard lock(monitors->lock);
    for (const auto& [token, h] : (*monitors).*member) tokens.push_back(token);
  }
  for (std::uint64_t token : tokens) {
    dispatch::main().async([monitors, member, token, value] {
      typename std::remove_reference_t<decltype((*monitors).*member)>::mapped_type handler;
      {
        std::lock_guard lock(monitors->lock);
        const auto& map = (*monitors).*member;
        if (auto it = map.find(token); it != map.end()) handler = it->second;
      }
      if (handler) handler(value);
    });
  }
}

}  // namespace

std::shared_ptr<X11Events> X11Events::open(bool accessibilityKeys) {
  auto c = Connection::open();
  if (!c) return nullptr;
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(c->display(), "XInputExtension", &opcode, &event, &error)) return nullptr;
  int major = 2, minor = 0;
  if (XIQueryVersion(c->display(), &major, &minor) != Success) return nullptr;
  int tEvent = 0, tError = 0, tMajor = 0, tMinor = 0;
  const bool canPost = XTestQueryExtension(c->display(), &tEvent, &tError, &tMajor, &tMinor);
  if (!canPost) Log::write("Events: the X server has no XTest: key chords and scroll steps are not posted");
  return std::shared_ptr<X11Events>(new X11Events(std::move(c), canPost, accessibilityKeys));
}

X11Events::X11Events(std::unique_ptr<Connection> queries, bool canPost, bool accessibilityKeys)
    : queries_(std::move(queries)),
      canPost_(canPost),
      wayland_(accessibilityKeys),
      accessibilityKeys_(accessibilityKeys),
      monitors_(std::make_shared<Monitors>()) {}

X11Events::~X11Events() {
  keys_->setKeyboard({});
  listener_.reset();
  if (!reader_.joinable()) return;
  stopping_ = true;
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);
  reader_.join();
  close(wake_[0]);
  close(wake_[1]);
}

Modifiers X11Events::modifierFlags() {
  std::lock_guard lock(queryLock_);
  char keys[32] = {};
  XQueryKeymap(queries_->display(), keys);
  return modifiersOf(keys, lockMaskOf(*queries_));
}

std::optional<std::set<std::uint16_t>> X11Events::modifiersDown() {
  std::lock_guard lock(queryLock_);
  if (wayland_) {
    // XWayland holds the keyboard only while one of its clients' windows has the focus; else it
    // shows every key up.
    const auto active = queries_->activeWindow();
    if (!active || !queries_->pidOf(*active)) return std::nullopt;
  }
  char keys[32] = {};
  XQueryKeymap(queries_->display(), keys);
  std::set<std::uint16_t> held;
  for (unsigned code = 0; code < 256; ++code) {
    if (keyDown(keys, code) && platform::modifierOfKey(keyOf(code))) held.insert(keyOf(code));
  }
  return held;
}

void X11Events::postKeyChord(pid_t pid, int keyCode, Modifiers flags) {
  if (!canPost_) return;
  const auto sym = keySymOfChordKey(keyCode);
  if (!sym) {
    Log::write("Events: no key for chord key code " + std::to_string(keyCode));
    return;
  }
  std::lock_guard lock(queryLock_);
  Display* d = queries_->display();
  const auto front = queries_->activeWindow();
  if (!front || queries_->pidOf(*front) != pid) {
    Log::write("Events: chord not posted: process " + std::to_string(pid) + " is not in front");
    return;
  }
  const KeyCode key = XKeysymToKeycode(d, *sym);
  if (key == 0) return;
  std::vector<unsigned> held;
  for (const auto& [mod, code] : kChordModifiers) {
    if (flags.has(mod)) held.push_back(code);
  }
  for (unsigned code : held) XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, key, True, CurrentTime);
  XTestFakeKeyEvent(d, key, False, CurrentTime);
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d, *it, False, CurrentTime);
  XFlush(d);
}

bool X11Events::postScroll(ax::Point at, int lines) {
  if (!canPost_ || !std::isfinite(at.x) || !std::isfinite(at.y)) return false;
  std::lock_guard lock(queryLock_);
  Display* d = queries_->display();
  XTestFakeMotionEvent(d, -1, static_cast<int>(std::lround(std::clamp(at.x, -1e6, 1e6))),
                       static_cast<int>(std::lround(std::clamp(at.y, -1e6, 1e6))), CurrentTime);
  const unsigned button = lines > 0 ? 5 : 4;
  const int steps = std::min(std::abs(lines), kMaxScrollSteps);
  for (int i = 0; i < steps; ++i) {
    XTestFakeButtonEvent(d, button, True, CurrentTime);
    XTestFakeButtonEvent(d, button, False, CurrentTime);
  }
  XFlush(d);
  return true;
}

bool X11Events::startReader() {
  std::lock_guard lock(startLock_);
  if (reader_.joinable()) return true;
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  // A monitor added is a monitor that hears: whoever says Orvak is ready after adding one (a tap
  // made right then) must not lose the keys pressed before the reader had selected them.
  std::promise<void> listening;
  auto selected = listening.get_future();
  reader_ = std::thread([this, listening = std::move(listening)]() mutable { read(listening); });
  if (selected.wait_for(kListenWait) != std::future_status::ready) {
    Log::write("Events: the X display took over " + std::to_string(kListenWait.count()) + " s to send key events");
  }
  return true;
}

std::optional<std::uint64_t> X11Events::addLeftMouseDownMonitor(ClickHandler handler) {
  if (!startReader()) return std::nullopt;
  std::lock_guard lock(monitors_->lock);
  const std::uint64_t token = monitors_->nextToken++;
  monitors_->clicks.emplace(token, std::move(handler));
  return token;
}

std::optional<std::uint64_t> X11Events::addKeyMonitor(KeyHandler handler) {
  if (!startReader()) return std::nullopt;
  startAccessibilityKeys();
  std::lock_guard lock(monitors_->lock);
  const std::uint64_t token = monitors_->nextToken++;
  monitors_->keys.emplace(token, std::move(handler));
  return token;
}

void X11Events::startAccessibilityKeys() {
  std::lock_guard lock(startLock_);
  if (!accessibilityKeys_ || listener_) return;
  listener_ = atspi::AtspiKeyListener::start([keys = keys_, monitors = monitors_,
                                              clock = clock_](const atspi::AtspiKeyListener::Key& key) {
    const std::uint64_t nowNs = dispatch::monotonicNanos();
    const double now = static_cast<double>(nowNs) / 1e9;
    // On a loaded machine the service may deliver a key a good part of a second late; timed by its
    // arrival, the first tap of a double tap would look held that long.
    std::optional<double> happened;
    if (key.time) {
      std::lock_guard lock(clock->lock);
      happened = clock->clock.peek(*key.time, nowNs);
    }
    for (const auto& k : keys->hear(platform::KeyStream::Source::accessibility, keyOf(key.xKeyCode), key.down,
                                    happened.value_or(now), now, key.heldWith, key.time)) {
      deliver(monitors, &Monitors::keys, k);
    }
  });
  // Tried once: a session without the accessibility service's registry hears X's keys alone.
  accessibilityKeys_ = false;
  if (listener_) Log::write("Events: keys forwarded to the accessibility service are heard too");
}

void X11Events::removeKeyMonitor(std::uint64_t token) {
  std::lock_guard lock(monitors_->lock);
  monitors_->keys.erase(token);
}

std::optional<std::uint64_t> X11Events::addScrollMonitor(ScrollHandler handler) {
  if (!startReader()) return std::nullopt;
  std::lock_guard lock(monitors_->lock);
  const std::uint64_t token = monitors_->nextToken++;
  monitors_->scrolls.emplace(token, std::move(handler));
  return token;
}

void X11Events::removeScrollMonitor(std::uint64_t token) {
  std::lock_guard lock(monitors_->lock);
  monitors_->scrolls.erase(token);
}

std::optional<std::uint64_t> X11Events::lastScroll() const {
  const std::uint64_t at = lastScroll_.load();
  return at == 0 ? std::nullopt : std::optional(at);
}

void X11Events::read(std::promise<void>& listening) {
  pthread_setname_np(pthread_self(), "orvak.xevents");
  auto c = Connection::open();
  int opcode = 0, event = 0, error = 0;
  if (!c || !XQueryExtension(c->display(), "XInputExtension", &opcode, &event, &error)) {
    Log::write("Events: cannot watch the keyboard and mouse: the X display does not answer");
    listening.set_value();
    return;
  }
  Display* d = c->display();
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllMasterDevices, sizeof(bits), bits};
  XISelectEvents(d, c->root(), &mask, 1);
  XSync(d, False);  // the server has taken the selection: keys from here on reach this thread

  // The keyboard as it is now; from here on, the raw events keep it.
  {
    char keys[32] = {};
    XQueryKeymap(d, keys);
    std::set<std::uint16_t> held;
    for (unsigned code = 0; code < 256; ++code) {
      if (keyDown(keys, code) && platform::modifierOfKey(keyOf(code))) held.insert(keyOf(code));
    }
    keys_->reset(std::move(held), (lockMaskOf(*c) & LockMask) != 0);
    keys_->setKeyboard([this] { return modifiersDown(); });
  }
  listening.set_value();
  const pid_t self = getpid();

  // The pointer, and whether it is over one of our own windows. Whose the window is takes several
  // questions under a window manager's frame; a wheel turned over one window asks them once a
  // burst (a second), not at every step, and a frame reused for another window soon tells anew.
  struct Owner {
    Window window = None;
    bool ours = false;
    double at = -1;
  } owner;
  constexpr double kOwnerKeptSeconds = 1;
  const auto pointer = [&](double now) -> std::pair<ax::Point, bool> {
    Window rootReturn = None;
    Window child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned m = 0;
    XQueryPointer(d, c->root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &m);
    if (child != owner.window || now - owner.at > kOwnerKeptSeconds) {
      owner = {child, child != None && c->pidOf(child) == self, now};
    }
    return {ax::Point{double(rx), double(ry)}, owner.ours};
  };

  const auto turned = [this](double at) { lastScroll_.store(std::max<std::uint64_t>(1, static_cast<std::uint64_t>(at * 1e9))); };
  const auto scrollsWatched = [this] {
    std::lock_guard lock(monitors_->lock);
    return !monitors_->scrolls.empty();
  };

  const int fd = ConnectionNumber(d);
  while (!stopping_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (!XPending(d)) poll(fds, 2, -1);
    if (stopping_) break;
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type != GenericEvent || e.xcookie.extension != opcode || !XGetEventData(d, &e.xcookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
      const double time = [&] {
        std::lock_guard lock(clock_->lock);
        return clock_->clock.toMonotonic(static_cast<std::uint32_t>(raw->time), dispatch::monotonicNanos());
      }();
      if (e.xcookie.evtype == XI_RawKeyPress || e.xcookie.evtype == XI_RawKeyRelease) {
        const bool down = e.xcookie.evtype == XI_RawKeyPress;
        const std::uint16_t code = keyOf(static_cast<unsigned>(raw->detail));
        // The server's own stamp, which toolkits pass on with the keys of their X11 windows.
        const auto stamp = static_cast<std::uint32_t>(raw->time);
        for (const auto& k : keys_->hear(platform::KeyStream::Source::x11, code, down, time, dispatch::monotonicSeconds(),
                                         std::nullopt, stamp)) {
          deliver(monitors_, &Monitors::keys, k);
        }
      } else if (e.xcookie.evtype == XI_RawButtonPress) {
        const int button = raw->detail;
        const bool wheel = button >= 4 && button <= 7;
        if (wheel && !owner.ours && owner.at >= 0 && time - owner.at <= kOwnerKeptSeconds && !scrollsWatched()) {
          // Nobody hears the steps themselves (no read plays): only when the wheel last turned is
          // kept, and a burst over a window not ours asks the server nothing more within the
          // second its owner is kept. A step in one of ours in that second counts as the wheel
          // turning elsewhere: a capture then waits for the page a moment longer, nothing more.
          turned(time);
        } else if (button == 1 || wheel) {
          const auto [at, ours] = pointer(time);
          if (!ours && button == 1) {
            deliver(monitors_, &Monitors::clicks, platform::Events::MouseDown{at, static_cast<std::uint64_t>(time * 1e9)});
          } else if (!ours) {
            turned(time);
            const bool forward = button == 5 || button == 7;
            deliver(monitors_, &Monitors::scrolls, platform::ScrollEvent{at, forward ? 1.0 : -1.0, button >= 6});
          }
        }
      }
      XFreeEventData(d, &e.xcookie);
    }
  }
}

}  // namespace orvak::x11
