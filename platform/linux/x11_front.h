// The window in front and what a read wants of it (its process, class, frame, opacity and title),
// asked of the X server in one flight of requests instead of one round trip each.
//
// The questions about the window in front at the last ask go out together with the questions that
// say which window is in front now: the window manager's check and the active-window property,
// or without a manager the keyboard focus and where the windows that held it sit. When it is still
// that window, as at every read but the first after a switch, all of it comes back in one round
// trip, answered by the server as it stands now: nothing is kept from earlier answers but the
// guess, so a switch whose event has reached no one yet, or a window closed and its id handed out
// again, is answered right. Only when the guess was wrong is the new window asked, in a second
// flight.
//
// Beside busy loops every round trip waits for the X server to be given a processor, and then for
// us to be: a read asked about twenty of them one after another before.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/geometry.h"

struct xcb_connection_t;

namespace orvak::x11 {

class FrontQuery {
 public:
  // None without a display.
  static std::unique_ptr<FrontQuery> open();
  ~FrontQuery();
  FrontQuery(const FrontQuery&) = delete;
  FrontQuery& operator=(const FrontQuery&) = delete;

  struct Front {
    std::uint32_t window = 0;
    // _NET_WM_PID of the window itself; none when it carries none (the caller
    // asks further).
    std::optional<pid_t> pid;
    // WM_CLASS: instance and class names.
    std::optional<std::pair<std::string, std::string>> windowClass;
    // Root coordinates and size; none when the window went away under the ask.
    std::optional<ax::Rect> frame;
    double alpha = 1.0;
    // _NET_WM_NAME, else WM_NAME, as valid UTF-8.
    std::optional<std::string> title;
  };
  // The active window while a window manager following the EWMH conventions
  // runs and names one; none otherwise (no manager: the caller asks the focus;
  // no active window).
  std::optional<Front> ask();

  // Interned once, at the start.
  struct Atoms {
    std::uint32_t check, active, pid, name, opacity;
  };

  // Round trips made by the asks so far: what the flights spare shows here
  // whatever the load.
  std::uint64_t roundTrips() const { return roundTrips_; }

 private:
  FrontQuery(xcb_connection_t* c, std::uint32_t root);
  std::uint32_t atom(const char* name);

  xcb_connection_t* c_;
  std::uint32_t root_;
  // The window active at the last ask and the manager's check window then:
  // asked about ahead.
  std::uint32_t guess_ = 0;
  std::uint32_t check_ = 0;
  std::uint32_t gone_ = 0;  // a check window found gone, its manager dead
  // Without a manager: the window that held the keyboard focus at the last ask and its parents up
  // to the top-level window in front (a child of the root), each asked where it sits now.
  std::vector<std::uint32_t> chain_;
  std::uint64_t roundTrips_ = 0;
  Atoms atoms_{};
};

}  // namespace orvak::x11
