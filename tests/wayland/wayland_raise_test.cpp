// A window brought to the front and double-tapped at once, as a user switches to a page and asks
// for it, on KDE's compositor: X hears every window's modifier keys there, and Firefox passes its
// keys on to the accessibility service too, a second and more late when it has just come to the
// front. Each double tap must start one read that no second tap nobody made stops.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/kwin_scripts.h"
#include "tests/wayland/orvak_process.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

int countOf(const std::string& text, std::string_view needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Long enough that a read lasts past the time within which a key's second report can still come:
// a tap counted twice would end it, not start a read of its own after it.
const std::string kPage =
    "<!doctype html><html><head><title>Ferry times</title></head><body><h1>Ferry times</h1>"
    "<p>The ferry leaves at noon from the stone pier. It crosses the bay in forty minutes when the wind is calm, "
    "and in an hour when it blows from the west. Tickets are sold on board.</p></body></html>";

TEST(WaylandRaise, AWindowBroughtToTheFrontAndDoubleTappedIsReadEveryTime) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  test::OrvakProcess orvak;
  ASSERT_TRUE(orvak.startedUp(60)) << "Orvak never started watching keys, or its chord never settled:\n" << orvak.log();

  auto editor = test::startEditor("x11");
  auto firefox = test::startWaylandFirefox(kPage);
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  const auto raised = [&](pid_t pid, double seconds = 60) {
    return test::pollUntil(seconds, [&] {
      // The compositor focuses a window only once the seat's keyboard has been used.
      keyboard->tap(test::kEvdevLeftShift);
      return test::bringToFront(pid) && ax->application(pid).attribute(ax::attr::focusedWindow).ok();
    });
  };
  const auto readsEnded = [&] { return countOf(orvak.log(), "read end ("); };

  // The page may not be there to read at the first double tap: taps until a read was read to its
  // end, each time once the read before has ended (a tap during one would stop it).
  // Firefox takes over a minute to start beside two other desktops at load 40.
  ASSERT_TRUE(raised(firefox.pid(), 150)) << "Firefox never came to the front";
  ASSERT_TRUE(test::pollUntil(180, [&] {
    const int ended = readsEnded();
    keyboard->doubleTap(test::kEvdevRightShift);
    test::pollUntil(60, [&] { return readsEnded() > ended; });
    return orvak.logged("read end (finished)");
  })) << orvak.log();

  const int before = countOf(orvak.log(), "read end (finished)");
  const int stoppedBefore = countOf(orvak.log(), "read end (hotkey)");
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int ended = readsEnded();
    ASSERT_TRUE(raised(editor.pid())) << "the editor never came to the front";
    ASSERT_TRUE(raised(firefox.pid())) << "Firefox never came back to the front";
    ASSERT_TRUE(keyboard->doubleTap(test::kEvdevRightShift));
    ASSERT_TRUE(test::pollUntil(90, [&] { return readsEnded() > ended; })) << orvak.log();
    const std::string log = orvak.log();
    ASSERT_EQ(countOf(log, "read end (finished)"), before + round) << log;
    ASSERT_EQ(countOf(log, "read end (hotkey)"), stoppedBefore) << log;
  }
}

}  // namespace
}  // namespace orvak
