// Where GNOME Shell put the window in front, told by Orvak's own shell extension
// (packaging/gnome-shell/window-places@orvak.app): GNOME tells ordinary programs no window's
// place, so the extension, running inside the shell, tells it to the one connection that owns
// Orvak's name for it, once it has checked that connection's process runs Orvak, at once and after
// each move, resize or change of the window in front. The name is never handed over: a second
// owner is refused, and one holding it before Orvak is named in the log.
// Without the extension switched on nothing comes, and no window's place is known, as before.
//
// A thread of its own reads the news as it comes; the latest is kept. Only news sent by the shell
// itself (the owner of org.gnome.Shell) counts.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/kwin_window_places.h"

struct DBusConnection;

namespace orvak::gnome {

class ShellWindowPlaces {
 public:
  // The extension's identity, as GNOME's Extensions app and `gnome-extensions enable` name it.
  static constexpr const char* kExtension = "window-places@orvak.app";
  // None where no GNOME Shell answers on the session bus, or where another connection holds the
  // name (said in the log).
  static std::unique_ptr<ShellWindowPlaces> open();
  ~ShellWindowPlaces();
  ShellWindowPlaces(const ShellWindowPlaces&) = delete;
  ShellWindowPlaces& operator=(const ShellWindowPlaces&) = delete;

  // The window in front when it is `pid`'s and a Wayland client's (an X11 window's place X tells);
  // none otherwise, or before the extension has told anything. Any thread.
  std::optional<kwin::WindowPlace> frontWindowOf(pid_t pid) const;
  // Whether the extension has told anything since this opened.
  bool heard() const;

 private:
  ShellWindowPlaces(DBusConnection* connection, std::string shell);
  void read();

  struct Front {
    pid_t pid = 0;
    bool wayland = false;
    kwin::WindowPlace place;
  };

  DBusConnection* connection_;
  const std::string shell_;  // the shell's unique name on the bus
  mutable std::mutex lock_;
  std::optional<Front> front_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

// Whether the shell has the extension switched on (GNOME's Extensions interface); none where no
// shell answers.
std::optional<bool> shellExtensionEnabled();

}  // namespace orvak::gnome
