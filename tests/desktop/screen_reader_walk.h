// What a screen reader does to a program's window as it starts and stops: the desktop's
// screen-reader flag switched on, the program's events asked for on a connection of its own, the
// window walked, the events let go and the flag switched off again.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "app/capture/ax_walker.h"
#include "core/base/dispatch.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"

namespace orvak::test {

inline void walkAsAScreenReader(pid_t pid) {
  const auto flag = [](bool on) {
    ChildProcess set({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                      "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:ScreenReaderEnabled",
                      std::string("variant:boolean:") + (on ? "true" : "false")},
                     {}, true);
    pollUntil(5, [&] { return set.exited(); });
  };
  flag(true);
  {
    auto reader = std::make_shared<atspi::AtspiDesktop>();
    const auto events = reader->watchChanges(pid, [](const ax::Change&) {});
    if (const auto window = AXWalker::pickWindow(reader->application(pid))) AXWalker::walk(*window);
    dispatch::mainloop::runUntil([] { return false; }, 0.3);
  }
  flag(false);
}

}  // namespace orvak::test
