#include "tools/orvak-dev/gui_app.h"

#include <cstdlib>
#include <string_view>

namespace orvak::dev {

std::unique_ptr<QApplication> offscreenApp() {
  // An offscreen platform already chosen keeps its options: "offscreen:configfile=F.json" gives
  // the pictures a screen of a chosen size (the windows grow with the text up to it).
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen == nullptr || std::string_view(chosen).rfind("offscreen", 0) != 0) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // QApplication keeps a reference to argc, so both outlive it.
  static int argc = 1;
  static char name[] = "orvak-dev";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QApplication>(argc, argv);
}

}  // namespace orvak::dev
