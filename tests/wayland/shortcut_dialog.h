// GNOME 48 asks the user once per desktop session, in a dialog of a program of its own, before it
// binds an application's global shortcut. Tests on a Wayland desktop accept it as a user would.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace orvak::atspi {
class AtspiDesktop;
}

namespace orvak::test {

// The process whose command line holds `part`, if one runs.
std::optional<pid_t> processRunning(const std::string& part);

// GNOME's "Add Keyboard Shortcuts" dialog, when it shows, accepted through its "Add" button;
// whether it was.
bool acceptedTheShortcutDialog(atspi::AtspiDesktop& ax);

}  // namespace orvak::test
