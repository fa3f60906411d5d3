#include "tests/wayland/wayland_editor.h"

#include <fstream>
#include <vector>

#include "tests/support/temp_home.h"

namespace orvak::test {

WaylandEditor startEditor(const std::string& backend) {
  WaylandEditor e;
  e.home = freshDir("mousepad-" + backend);
  std::ofstream(e.home / "ferry.txt") << kEditorText;
  e.process = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mousepad", "--disable-server", (e.home / "ferry.txt").string()},
      std::vector<std::string>{"GDK_BACKEND=" + backend, "HOME=" + e.home.string(),
                               "XDG_CONFIG_HOME=" + (e.home / ".config").string()},
      true);
  return e;
}

}  // namespace orvak::test
