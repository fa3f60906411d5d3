/*
 * Starts Orvak for a Wayland test in a fresh home. The constructor first writes two defaults
 * through the dev binary, so the first run counts as done. Only then does it launch the app.
 * startedUp polls, accepting GNOME's shortcut dialog on each round, until the log shows that keys
 * are forwarded and that the chord has settled. log reads the file anew on each call. read hands a
 * read to the running instance and returns once its output ends.
 */
#include "tests/wayland/orvak_process.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <iterator>
#include <tuple>

#include "platform/linux/atspi_desktop.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/shortcut_dialog.h"

namespace orvak::test {

OrvakProcess::OrvakProcess()
    : home(freshDir("orvak-wayland")),
      env{"HOME=" + home.string(), "XDG_DATA_HOME=", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=", "ORVAK_AUDIO=null",
          "QT_QPA_PLATFORM="} {
  for (const auto& [key, type, value] :
       {std::tuple{"onboardingDone", "-bool", "true"}, std::tuple{"vendor", "-string", "apple"}}) {
    ChildProcess write({ORVAK_DEV_BIN, "defaults", "write", key, type, value}, env);
    // Draining to the end of output makes each write finish before the next one, and before Orvak
    // starts.
    while (write.readLine(30)) {
    }
  }
  process = std::make_unique<ChildProcess>(std::vector<std::string>{ORVAK_BIN}, env, true);
}

namespace {

// Whether the log tells how the portal took the chord: any line of it but those said on the way.
bool chordSettled(const std::string& log) {
  constexpr std::array onTheWay = {"did not take the application id", "did not list the bound shortcuts",
                                   "shortcut: presses of"};
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // Only lines with "] shortcut: " count. One holding "did not list the bound shortcuts" is
    // still on the way and is passed over, while any other shortcut line settles it.
    if (line.find("] shortcut: ") == std::string::npos) continue;
    if (std::none_of(onTheWay.begin(), onTheWay.end(), [&](const char* p) { return line.find(p) != std::string::npos; })) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool OrvakProcess::startedUp(double seconds) {
  atspi::AtspiDesktop ax;
  return pollUntil(seconds, [&] {
    acceptedTheShortcutDialog(ax);
    const std::string said = log();
    return said.find("keys forwarded to the accessibility service") != std::string::npos && chordSettled(said);
  });
}

std::string OrvakProcess::log() const {
  std::ifstream in(home / ".local/state/Orvak/orvak.log");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void OrvakProcess::read() {
  ChildProcess handOver({ORVAK_BIN, "--read"}, env);
  while (handOver.readLine(30)) {
  }
}

}  // namespace orvak::test
