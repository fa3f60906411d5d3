/*
 * Runs a JavaScript snippet once in KWin over each window of the process `pid`. The loop is
 * written to a file under XDG_RUNTIME_DIR, loaded through KWin's Scripting D-Bus interface, run at
 * the object path built from the returned id, then unloaded, and the file is removed. The two
 * public calls differ only in the loop body they hand over.
 */
#include "tests/wayland/kwin_scripts.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/linux/dbus_client.h"

namespace orvak::test {

namespace {

// Runs `script`, a body over each of `pid`'s windows (`w`), once in KWin; whether KWin ran it.
bool runOverWindowsOf(pid_t pid, const std::string& script) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return false;
  // The file and script name carry the test's own pid, so runs of two tests at once keep apart.
  const std::string file = std::string(runtime) + "/orvak-test-script-" + std::to_string(getpid()) + ".js";
  std::ofstream(file) << "for (const w of workspace.windowList()) {\n"
                      << "  if (w.pid == " << pid << ") { " << script << " }\n}\n";
  const auto bus = dbus::DBusClient::session();
  const std::string name = "orvak_test_script_" + std::to_string(getpid());
  const auto loaded = bus->call({"org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript", {file, name}, {}}, 5000);
  const auto id = loaded.first().integer();
  bool ran = false;
  // Run and unload happen only when loading succeeded and gave an id; otherwise the result stays
  // false.
  if (loaded.ok() && id) {
    ran = bus->call({"org.kde.KWin", "/Scripting/Script" + std::to_string(*id), "org.kde.kwin.Script", "run", {}, {}}, 5000)
              .ok();
    bus->call({"org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", {name}, {}}, 5000);
  }
  std::remove(file.c_str());
  return ran;
}

}  // namespace

bool sendToOutput(pid_t pid, int output) {
  return runOverWindowsOf(pid, "workspace.sendClientToScreen(w, workspace.screens[" + std::to_string(output) + "]);");
}

bool bringToFront(pid_t pid) { return runOverWindowsOf(pid, "if (w.normalWindow) workspace.activeWindow = w;"); }

}  // namespace orvak::test
