/*
 * Starts each editor or browser as a child process with a fresh home folder that holds the one
 * file it opens. The environment points HOME and, for the editors, XDG_CONFIG_HOME into that
 * folder, so settings go there. The returned WaylandEditor owns the folder path and the process,
 * and its pid() reads the process it holds.
 */
#include "tests/wayland/wayland_editor.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "tests/support/temp_home.h"

namespace orvak::test {

WaylandEditor startEditor(const std::string& backend, const std::string& text) {
  WaylandEditor e;
  // The backend goes into the folder's prefix, so a Wayland run and an X11 run get differently
  // named homes.
  e.home = freshDir("mousepad-" + backend);
  std::ofstream(e.home / "ferry.txt") << text;
  e.process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mousepad", "--disable-server", (e.home / "ferry.txt").string()},
      std::vector<std::string>{"GDK_BACKEND=" + backend, "HOME=" + e.home.string(),
                               "XDG_CONFIG_HOME=" + (e.home / ".config").string()},
      true);
  return e;
}

WaylandEditor startGtk4Editor() {
  WaylandEditor e;
  e.home = freshDir("gtk4-editor");
  std::ofstream(e.home / "ferry.txt") << kEditorText;
  e.process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"gnome-text-editor", "--standalone", (e.home / "ferry.txt").string()},
      std::vector<std::string>{"GDK_BACKEND=wayland", "HOME=" + e.home.string(),
                               "XDG_CONFIG_HOME=" + (e.home / ".config").string()},
      true);
  return e;
}

std::optional<WaylandEditor> startRootGtk4Editor() {
  const char* root = std::getenv("ORVAK_TEST_ROOT");
  const char* desktop = std::getenv("ORVAK_DESKTOP");
  // Without both variables there is no root to run in, so the result is empty and the caller can
  // skip.
  if (root == nullptr || desktop == nullptr) return std::nullopt;
  std::string folder = (std::filesystem::path(desktop) / "gtk4-editor-XXXXXX").string();
  // mkdtemp writes the six X's over in place, which is why it gets the string's own buffer. If it
  // fails, the result is empty.
  if (mkdtemp(folder.data()) == nullptr) return std::nullopt;
  WaylandEditor e;
  e.home = folder;
  std::ofstream(e.home / "ferry.txt") << kEditorText;
  // chroot and env start the editor in their own process: its pid is the child's.
  e.process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"chroot", root, "env", "GDK_BACKEND=wayland", "HOME=" + e.home.string(),
                               "XDG_CONFIG_HOME=" + (e.home / ".config").string(), "gnome-text-editor", "--standalone",
                               (e.home / "ferry.txt").string()},
      std::vector<std::string>{}, true);
  return e;
}

WaylandEditor startWaylandFirefox(const std::string& html) {
  WaylandEditor e;
  e.home = freshDir("firefox-wayland");
  std::filesystem::create_directories(e.home / "profile");
  std::ofstream(e.home / "page.html") << html;
  // The size flags only set the window's size where the compositor leaves that choice to the
  // client.
  e.process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"firefox-esr", "--no-remote", "--width", "900", "--height", "600", "--profile",
                               (e.home / "profile").string(), "file://" + (e.home / "page.html").string()},
      std::vector<std::string>{"MOZ_ENABLE_WAYLAND=1", "HOME=" + e.home.string()}, true);
  return e;
}

}  // namespace orvak::test
