// Orvak itself on a Wayland test desktop, as a user runs it: a home of its own, the first run done,
// and the on-device voice into a silent output.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/desktop/child_process.h"

namespace orvak::test {

struct OrvakProcess {
  std::filesystem::path home;
  std::vector<std::string> env;
  std::unique_ptr<ChildProcess> process;

  OrvakProcess();
  // Orvak's log so far.
  std::string log() const;
  bool logged(const std::string& line) const { return log().find(line) != std::string::npos; }
  // A read handed to the running Orvak, as the desktop's keyboard shortcut does; returns once the
  // handing over is done (the program's output ends).
  void read();
  // Whether, within `seconds`, Orvak watches the keys and its chord with the desktop's portal is
  // settled, one way or the other. GNOME 48's dialog asking to bind the chord is accepted when it
  // shows: left alone, it would take the front from the window a test reads whenever it came up.
  bool startedUp(double seconds);
};

}  // namespace orvak::test
