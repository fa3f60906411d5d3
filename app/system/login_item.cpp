/*
 * Registers the application to start at login by writing an XDG autostart desktop entry, and
 * unregisters it by deleting that file. `canRegister` gates every change on the executable being
 * an installed copy. `status` compares the file on disk byte for byte with what `entry` would
 * write, and `apply` uses that to skip a needless rewrite before logging the result.
 */
#include "app/system/login_item.h"

#include <cstdlib>

#include "app/system/desktop_entry.h"
#include "app/system/install_place.h"
#include "core/base/atomic_file.h"
#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/read_file.h"
#include "platform/bundle.h"

namespace orvak {

namespace fs = std::filesystem;

LoginItem::Place LoginItem::current() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative `XDG_CONFIG_HOME` is passed over for the home fallback, so the folder is never
  // resolved against the working directory.
  const fs::path config = (xdg != nullptr && fs::path(xdg).is_absolute()) ? fs::path(xdg) : OrvakPaths::home() / ".config";
  return {installPlace::executable(), config / "autostart", OrvakPaths::home()};
}

std::string LoginItem::entry(const fs::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Orvak\n"
         "Comment=Reads windows aloud\n"
         "Exec=" + desktopEntry::execArgument(executable.string()) + "\n"
         "TryExec=" + desktopEntry::stringValue(executable.string()) + "\n"
         "Icon=" + platform::bundle::identifier() + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool LoginItem::canRegister(const Place& place) {
  return !place.executable.empty() && installPlace::isInstalled(place.executable, place.home);
}

LoginItem::Status LoginItem::status(const Place& place) {
  const auto text = readWholeFile(place.autostartDir / kFileName);
  // An entry written for another executable path, or edited by hand, differs in text and so reads
  // as `notRegistered`.
  return text && *text == entry(place.executable) ? Status::enabled : Status::notRegistered;
}

void LoginItem::apply(bool on, const Place& place) {
  const std::string word = on ? "on" : "off";
  if (!canRegister(place)) {
    Log::write("login item: " + word + " (not registered: not running from an installed location)");
    return;
  }
  const fs::path file = place.autostartDir / kFileName;
  const bool enabled = status(place) == Status::enabled;
  try {
    if (on && !enabled) {
      // Writing also replaces an entry of that name that starts another executable, since such an
      // entry does not count as enabled.
      writeFileAtomically(file, entry(place.executable));
    } else if (!on) {
      // An entry of ours that starts another copy (an older install) goes too: off means off.
      fs::remove(file);
    }
  } catch (const fs::filesystem_error& e) {
    Log::write("login item: " + std::string(e.what()));
    return;
  }
  // Status is read again after the change, so the log shows what is on disk: 1 for enabled, 0
  // otherwise.
  Log::write("login item: " + word + " → " + std::to_string(static_cast<int>(status(place))));
}

}  // namespace orvak
