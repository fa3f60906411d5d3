// Orvak itself on a Wayland desktop (GNOME's mutter with XWayland), as a user runs it: with no
// window in front a read from a desktop shortcut (`orvak --read`) says on the pill that it can't
// tell which window is in front; with a Wayland editor in front a double tap typed through the
// compositor reads it, and the editor keeps the focus while the pill shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

// Orvak with a home of its own, first run done and the on-device voice into a silent output.
struct Orvak {
  std::filesystem::path home = test::freshDir("orvak-wayland");
  std::vector<std::string> env{"HOME=" + home.string(), "XDG_DATA_HOME=", "XDG_STATE_HOME=", "XDG_CONFIG_HOME=",
                               "ORVAK_AUDIO=null", "QT_QPA_PLATFORM="};
  std::unique_ptr<test::ChildProcess> process;

  Orvak() {
    for (const auto& [key, type, value] : {std::tuple{"onboardingDone", "-bool", "true"},
                                           std::tuple{"vendor", "-string", "apple"}}) {
      test::ChildProcess write({ORVAK_DEV_BIN, "defaults", "write", key, type, value}, env);
      while (write.readLine(30)) {
      }
    }
    process = std::make_unique<test::ChildProcess>(std::vector<std::string>{ORVAK_BIN}, env, true);
  }
  std::string log() const {
    std::ifstream in(home / ".local/state/Orvak/orvak.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool logged(const std::string& line) const { return log().find(line) != std::string::npos; }
  // A read handed to the running Orvak, as the desktop's keyboard shortcut does; returns once the
  // handing over is done (the program's output ends).
  void read() {
    test::ChildProcess handOver({ORVAK_BIN, "--read"}, env);
    while (handOver.readLine(30)) {
    }
  }
};

TEST(WaylandApp, ReadsTheWaylandWindowInFrontAndSaysWhenItCannotTellWhich) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Orvak orvak;
  ASSERT_TRUE(test::pollUntil(60, [&] { return orvak.logged("keys forwarded to the accessibility service"); }))
      << "Orvak never started watching keys:\n"
      << orvak.log();

  orvak.read();
  EXPECT_TRUE(test::pollUntil(30, [&] { return orvak.logged("capture error: Orvak can't tell which window is in front"); }))
      << orvak.log();

  auto editor = test::startEditor("wayland");
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto editorInFront = [&] { return ax->application(editor.pid()).attribute(ax::attr::focusedWindow).ok(); };
  ASSERT_TRUE(keyboard->tapUntilInFront(30, editorInFront)) << "the editor never came to the front";
  // The first double tap may come before the editor's text is there to read; each tap after a
  // read's start stops it, so a new pair is sent only while no read was logged.
  ASSERT_TRUE(test::pollUntil(60, [&] {
    keyboard->tap(test::kEvdevRightShift);
    keyboard->tap(test::kEvdevRightShift);
    return test::pollUntil(3, [&] { return orvak.logged("capture: mousepad"); });
  })) << orvak.log();
  EXPECT_TRUE(test::pollUntil(30, [&] { return orvak.logged("first sound:"); })) << orvak.log();
  EXPECT_TRUE(editorInFront()) << "the pill took the focus";
}

}  // namespace
}  // namespace orvak
