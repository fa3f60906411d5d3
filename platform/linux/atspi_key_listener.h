// A keystroke listener registered with the accessibility service's registry: it hears the keys
// that toolkits forward to the registry (GTK 3, Firefox, Qt do; GTK 4 does not), whatever kind of
// window they come from, which is how the trigger key is heard while a Wayland window is in front.
//
// The listener observes and never consumes: every key still goes to its window. What it is told
// of typed keys goes no further than their key code and direction; the text they make is dropped
// where it arrives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/events.h"

struct DBusConnection;
struct DBusPendingCall;

namespace orvak::atspi {

class AtspiKeyListener {
 public:
  struct Key {
    unsigned xKeyCode = 0;  // the physical key, in X's numbering (evdev + 8), as toolkits report it
    bool down = false;
    // The modifiers the toolkit says were held as the key came, its own included on its release;
    // none when the event does not tell.
    std::optional<platform::Modifiers> heldWith;
    // The time stamp of the event the toolkit got, in milliseconds (GTK and Firefox pass on X's own
    // for an X11 window, the compositor's for a Wayland one); none when the event does not tell.
    std::optional<std::uint32_t> time;
  };
  // Called on the listener's own thread, at once for every key; it must not block.
  using Handler = std::function<void(const Key&)>;

  // Registers with the registry of this session's accessibility bus and listens on a thread of
  // its own; none (with a log line) when there is no accessibility bus or no registry answers.
  static std::unique_ptr<AtspiKeyListener> start(Handler handler);
  // Stops the thread and closes the connection, which ends the registration with it.
  ~AtspiKeyListener();
  AtspiKeyListener(const AtspiKeyListener&) = delete;
  AtspiKeyListener& operator=(const AtspiKeyListener&) = delete;

 private:
  AtspiKeyListener(DBusConnection* connection, Handler handler);
  void run();
  // Answers to the registrations, counted as they come while keys are already heard.
  struct Registrations {
    int asked = 0;
    int answered = 0;
    int refused = 0;
  };
  static void onRegistered(DBusPendingCall* call, void* data);
  void tellRegistrations() const;

  DBusConnection* connection_;
  Handler handler_;
  Registrations registrations_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orvak::atspi
