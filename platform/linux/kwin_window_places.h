// Where KDE's compositor (kwin_wayland) put each window, asked through its scripting interface:
// a short script loaded over D-Bus lists the windows of one process and calls back with each
// one's place, which arrives on a session-bus connection of our own. KWin tells no window's place
// otherwise; a round trip takes a few milliseconds.
//
// The place is the window's buffer geometry: the surface its client draws, shadow margins
// included, which is what most clients' own (Accessibility) coordinates count from. The frame
// geometry would be off by the title bar. A GTK 4 window counts from its content instead, inside
// the shadow it draws round itself.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

struct DBusConnection;

namespace orvak::kwin {

struct WindowPlace {
  std::string caption;
  ax::Rect bounds;  // buffer geometry, global screen points
  bool active = false;
  ax::Rect frame;  // frame geometry: the title bar KWin draws included, a shadow the client draws not
  bool operator==(const WindowPlace&) const = default;

  // The client's content: where the buffer and the frame overlap. A window KWin decorates has its
  // buffer inside the frame, one that draws its own shadow (GTK 4, libadwaita) its frame inside
  // the buffer. (KWin 5 has no property that tells it.)
  ax::Rect content() const;
};

class KWinWindowPlaces {
 public:
  // None when no KWin answers on the session bus.
  static std::unique_ptr<KWinWindowPlaces> open();
  ~KWinWindowPlaces();
  KWinWindowPlaces(const KWinWindowPlaces&) = delete;
  KWinWindowPlaces& operator=(const KWinWindowPlaces&) = delete;

  // The windows of `pid`; none when KWin did not answer within the time-out. Any thread; one
  // question at a time.
  std::optional<std::vector<WindowPlace>> windowsOf(pid_t pid);

 private:
  explicit KWinWindowPlaces(DBusConnection* connection) : connection_(connection) {}
  // Runs the loaded script `id` at the object path this KWin gives it; whether it ran. Under lock_.
  bool run(int id);

  std::mutex lock_;
  DBusConnection* connection_;
  unsigned next_ = 0;
  std::optional<std::size_t> scriptPath_;  // which of KWin's script paths answered: 0 KWin 6, 1 KWin 5
};

// Of a process's windows, the one Accessibility describes: the active one, else the one whose
// caption is `title`, else the only one; none when several remain and none is told apart.
std::optional<WindowPlace> pickWindow(const std::vector<WindowPlace>& windows, const std::optional<std::string>& title);

}  // namespace orvak::kwin
