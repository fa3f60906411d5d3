#include "tests/wayland/compositor_keyboard.h"

#include "tests/desktop/child_process.h"

namespace orvak::test {

namespace {
constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr int kTimeoutMs = 5000;
}  // namespace

std::unique_ptr<CompositorKeyboard> CompositorKeyboard::open(std::string& why) {
  std::shared_ptr<dbus::DBusClient> bus;
  try {
    bus = dbus::DBusClient::session();
  } catch (const dbus::DBusFailure& e) {
    why = e.what();
    return nullptr;
  }
  const auto created =
      bus->call({kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop, "CreateSession", {}, {}}, kTimeoutMs);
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
  return std::unique_ptr<CompositorKeyboard>(new CompositorKeyboard(std::move(bus), *path));
}

CompositorKeyboard::~CompositorKeyboard() { bus_->call({kRemoteDesktop, session_, kSession, "Stop", {}, {}}, kTimeoutMs); }

bool CompositorKeyboard::key(unsigned evdevCode, bool down) {
  return bus_->call({kRemoteDesktop, session_, kSession, "NotifyKeyboardKeycode",
                     {static_cast<std::uint32_t>(evdevCode), down}, {}},
                    kTimeoutMs)
      .ok();
}

bool CompositorKeyboard::tapUntilInFront(double seconds, const std::function<bool()>& inFront) {
  return pollUntil(seconds, [&] {
    tap(kEvdevLeftShift);
    return inFront();
  });
}

}  // namespace orvak::test
