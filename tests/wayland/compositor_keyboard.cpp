/*
 * Picks the test desktop's input path from ORVAK_TEST_COMPOSITOR: exactly "kwin" or "kwin6" gives
 * KWin fake input, while any other value, or none, gives mutter's RemoteDesktop over the session
 * D-Bus. openMutter creates a session, starts it at the path the creation returned and wraps both
 * in an object whose destructor stops that session. Every call waits at most five seconds for its
 * reply. The base class's keys sends keys one at a time through key, and tapUntilInFront taps Left
 * Shift while polling.
 */
#include "tests/wayland/compositor_keyboard.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/linux/dbus_client.h"
#include "tests/desktop/child_process.h"

namespace orvak::test {

namespace {

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int kTimeoutMs = 5000;

class MutterRemoteDesktop final : public CompositorKeyboard {
 public:
  MutterRemoteDesktop(std::shared_ptr<dbus::DBusClient> bus, std::string session)
      : bus_(std::move(bus)), session_(std::move(session)) {}
  // The Stop result is ignored; it ends the session made in openMutter.
  ~MutterRemoteDesktop() override { call("Stop", {}); }

  bool key(unsigned evdevCode, bool down) override {
    return call("NotifyKeyboardKeycode", {static_cast<std::uint32_t>(evdevCode), down});
  }
  // The calls go out before any answer is waited for, so mutter takes them in one turn of its loop.
  bool keys(const std::vector<Key>& keys) override {
    std::vector<dbus::PendingReply> replies;
    for (const Key& k : keys) {
      replies.push_back(bus_->send({kRemoteDesktop, session_, kSession, "NotifyKeyboardKeycode",
                                    {static_cast<std::uint32_t>(k.evdevCode), k.down}, {}},
                                   kTimeoutMs));
    }
    // True only when every reply succeeds; the replies are checked in the order the keys were
    // sent.
    return std::all_of(replies.begin(), replies.end(), [](dbus::PendingReply& r) { return r.wait().ok(); });
  }
  // mutter moves the pointer to a point only on a screen cast's stream: pushed into the top left
  // corner first, it is moved from there by so much.
  bool clickAt(double x, double y) override {
    const auto button = static_cast<std::int32_t>(kButtonLeft);
    // Each step runs only if the one before succeeded, so a failed press never sends a release;
    // the first motion pushes the pointer into the top-left corner from wherever it was.
    return call("NotifyPointerMotionRelative", {-100000.0, -100000.0}) &&
           call("NotifyPointerMotionRelative", {x, y}) && call("NotifyPointerButton", {button, true}) &&
           call("NotifyPointerButton", {button, false});
  }

 private:
  bool call(const char* method, std::vector<dbus::Arg> args) {
    return bus_->call({kRemoteDesktop, session_, kSession, method, std::move(args), {}}, kTimeoutMs).ok();
  }
  std::shared_ptr<dbus::DBusClient> bus_;
  std::string session_;
};

std::unique_ptr<CompositorKeyboard> openMutter(std::string& why) {
  std::shared_ptr<dbus::DBusClient> bus;
  try {
    // session() throws when no session bus can be reached; the exception text becomes the reason.
    bus = dbus::DBusClient::session();
  } catch (const dbus::DBusFailure& e) {
    why = e.what();
    return nullptr;
  }
  const auto created =
      bus->call({kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession", {}, {}}, kTimeoutMs);
  // The first reply argument as text is the new session's object path; it is null when the reply
  // holds no text.
  const auto* path = created.first().text();
  if (!created.ok() || path == nullptr) {
    why = "no remote desktop session: " + created.errorName + " " + created.errorMessage;
    return nullptr;
  }
  const auto started = bus->call({kRemoteDesktop, *path, kSession, "Start", {}, {}}, kTimeoutMs);
  if (!started.ok()) {
    why = "the remote desktop session did not start: " + started.errorName + " " + started.errorMessage;
    return nullptr;
  }
  return std::make_unique<MutterRemoteDesktop>(std::move(bus), *path);
}

}  // namespace

std::unique_ptr<CompositorKeyboard> CompositorKeyboard::open(std::string& why) {
  const char* compositor = std::getenv("ORVAK_TEST_COMPOSITOR");
  const std::string_view name = compositor != nullptr ? compositor : "";
  if (name == "kwin" || name == "kwin6") return openKWinFakeInput(why);
  return openMutter(why);
}

bool CompositorKeyboard::keys(const std::vector<Key>& keys) {
  // Stops at the first key the compositor fails to take.
  return std::all_of(keys.begin(), keys.end(), [&](const Key& k) { return key(k.evdevCode, k.down); });
}

bool CompositorKeyboard::tapUntilInFront(double seconds, const std::function<bool()>& inFront) {
  return pollUntil(seconds, [&] {
    // Taps Left Shift before each check of `inFront`, polling for at most `seconds`.
    tap(kEvdevLeftShift);
    return inFront();
  });
}

}  // namespace orvak::test
