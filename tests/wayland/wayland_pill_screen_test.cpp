// Orvak on KWin 6 with two outputs side by side (1280 points each), reading a Wayland editor: the
// pill stands on the output that shows the window being read, wherever the pointer was left, and
// goes along when the window is sent to the other output mid-read.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/kwin_scripts.h"
#include "tests/wayland/orvak_process.h"
#include "tests/wayland/wayland_editor.h"
#include "tests/wayland/x_windows.h"

namespace orvak {
namespace {

constexpr double kOutputWidth = 1280;

// Sentences enough for a read that lasts while the window goes to the other output and back.
std::string longDocument() {
  std::ostringstream text;
  for (int i = 1; i <= 60; ++i) {
    text << "The ferry number " << i << " leaves at noon from the stone pier and crosses the bay in forty minutes.\n\n";
  }
  return text.str();
}

// Orvak's pill: of its windows, the capsule at a screen's foot (its band's overlay covers a
// whole output).
std::optional<test::ShownWindow> pillOf(pid_t orvak) {
  for (const auto& w : test::shownWindowsOf(orvak)) {
    if (w.overrideRedirect && w.bounds.height < 400) return w;
  }
  return std::nullopt;
}

// The output (0 left, 1 right) the middle of the pill lies on; -1 with no pill shown.
int pillOutput(pid_t orvak) {
  const auto pill = pillOf(orvak);
  if (!pill) return -1;
  return pill->bounds.x + pill->bounds.width / 2 < kOutputWidth ? 0 : 1;
}

std::string describe(pid_t orvak) {
  const auto pill = pillOf(orvak);
  if (!pill) return "no pill shown";
  std::ostringstream out;
  out << "the pill at " << pill->bounds.x << "," << pill->bounds.y << " " << pill->bounds.width << "x"
      << pill->bounds.height;
  return out.str();
}

TEST(WaylandPillScreen, ThePillStandsOnTheOutputOfTheWindowReadAndFollowsIt) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  test::OrvakProcess orvak;
  ASSERT_TRUE(orvak.startedUp(60)) << "Orvak never started watching keys, or its chord never settled:\n" << orvak.log();
  auto editor = test::startEditor("wayland", longDocument());
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto editorInFront = [&] { return ax->application(editor.pid()).attribute(ax::attr::focusedWindow).ok(); };
  ASSERT_TRUE(keyboard->tapUntilInFront(30, editorInFront)) << "the editor never came to the front";
  // The pointer stays where KWin put it; the window goes to one output and then to the other, so
  // one of the two is not the pointer's.
  ASSERT_TRUE(test::sendToOutput(editor.pid(), 1)) << "KWin did not take the script that moves the window";
  ASSERT_TRUE(test::bringToFront(editor.pid()));

  const pid_t pid = orvak.process->pid();
  ASSERT_TRUE(test::pollUntil(60, [&] {
    keyboard->doubleTap(test::kEvdevRightShift);
    return test::pollUntil(3, [&] { return orvak.logged("capture: mousepad"); });
  })) << orvak.log();
  ASSERT_TRUE(test::pollUntil(30, [&] { return orvak.logged("first sound:"); })) << orvak.log();
  EXPECT_TRUE(test::pollUntil(10, [&] { return pillOutput(pid) == 1; }))
      << describe(pid) << ", the window on the right output\n"
      << orvak.log();

  ASSERT_TRUE(test::sendToOutput(editor.pid(), 0));
  EXPECT_TRUE(test::pollUntil(10, [&] { return pillOutput(pid) == 0; }))
      << describe(pid) << ", the window sent to the left output\n"
      << orvak.log();
}

}  // namespace
}  // namespace orvak
