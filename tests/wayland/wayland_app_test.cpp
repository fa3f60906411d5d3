// Orvak itself on a Wayland desktop (GNOME's mutter with XWayland), as a user runs it: with no
// window in front a read from a desktop shortcut (`orvak --read`) says on the pill that it can't
// tell which window is in front; with a Wayland editor in front a double tap typed through the
// compositor reads it, and the editor keeps the focus while the pill shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/base/dispatch.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/orvak_process.h"
#include "tests/wayland/wayland_editor.h"
#include "tests/wayland/x_windows.h"

namespace orvak {
namespace {

using Orvak = test::OrvakProcess;

TEST(WaylandApp, ReadsTheWaylandWindowInFrontAndSaysWhenItCannotTellWhich) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Orvak orvak;
  ASSERT_TRUE(orvak.startedUp(60)) << "Orvak never started watching keys, or its chord never settled:\n" << orvak.log();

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
    keyboard->doubleTap(test::kEvdevRightShift);
    return test::pollUntil(3, [&] { return orvak.logged("capture: mousepad"); });
  })) << orvak.log();
  EXPECT_TRUE(test::pollUntil(30, [&] { return orvak.logged("first sound:"); })) << orvak.log();
  EXPECT_TRUE(editorInFront()) << "the pill took the focus";
}

// How many pixels of the picture's middle rows stand out from the most common shade there: the
// letters of a message, where an empty capsule has none.
int inkOf(const test::Picture& p) {
  std::map<int, int> shades;
  std::vector<int> middle;
  for (int y = p.height / 3; y < p.height * 2 / 3; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.pixels[static_cast<std::size_t>(y * p.width + x)];
      const int shade = static_cast<int>(((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
      middle.push_back(shade);
      ++shades[shade];
    }
  }
  const int common = std::max_element(shades.begin(), shades.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                     })->first;
  return static_cast<int>(std::count_if(middle.begin(), middle.end(), [&](int s) { return std::abs(s - common) > 60; }));
}

// The picture as a PPM file, to look at.
std::filesystem::path saved(const test::Picture& p, const std::string& name) {
  const auto file = test::freshDir("pictures") / (name + ".ppm");
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  for (const std::uint32_t c : p.pixels) {
    const char rgb[] = {static_cast<char>((c >> 16) & 0xFF), static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
    out.write(rgb, 3);
  }
  return file;
}

// Where the compositor tells no window's place, the read of a Wayland window goes without its
// band, and says so once where the user looks: on the pill, on screen, in words.
TEST(WaylandBandlessApp, TheNoteThatTheReadGoesWithoutItsBandIsOnThePill) {
  std::string why;
  auto keyboard = test::CompositorKeyboard::open(why);
  ASSERT_TRUE(keyboard) << why;
  Orvak orvak;
  ASSERT_TRUE(orvak.startedUp(60)) << "Orvak never started watching keys, or its chord never settled:\n" << orvak.log();
  auto editor = test::startEditor("wayland");
  auto ax = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(keyboard->tapUntilInFront(30, [&] { return ax->application(editor.pid()).attribute(ax::attr::focusedWindow).ok(); }))
      << "the editor never came to the front";
  ASSERT_TRUE(test::pollUntil(60, [&] {
    keyboard->doubleTap(test::kEvdevRightShift);
    return test::pollUntil(3, [&] { return orvak.logged("capture: mousepad"); });
  })) << orvak.log();
  ASSERT_TRUE(test::pollUntil(30, [&] { return orvak.logged("reading without a band"); })) << orvak.log();
  // The pill grows to the note's width and its words fade in: looked at until it holds still
  // with the words there.
  std::optional<test::Picture> picture;
  std::optional<test::ShownWindow> pill;
  int ink = 0;
  double stillSince = dispatch::monotonicSeconds();
  const bool shown = test::pollUntil(3.5, [&] {
    for (const auto& w : test::shownWindowsOf(orvak.process->pid())) {
      // The band's overlay covers the screen; the pill is a capsule at its foot.
      if (!w.overrideRedirect || w.bounds.height >= 400) continue;
      auto now = test::pictureOf(w.id);
      if (!now || !picture || now->pixels != picture->pixels) stillSince = dispatch::monotonicSeconds();
      picture = std::move(now);
      pill = w;
      ink = picture ? inkOf(*picture) : 0;
      return ink > 800 && dispatch::monotonicSeconds() - stillSince >= 0.5;
    }
    return false;
  });
  ASSERT_TRUE(pill) << "no pill on screen";
  ASSERT_TRUE(picture) << "X gave no picture of the pill";
  const auto file = saved(*picture, "pill-note");
  EXPECT_TRUE(shown) << "the pill shows no words (" << ink << " pixels of ink): " << file;
  // The window's edges are the capsule's shadow; the middle rows, where the words are, lie on the
  // 1280x800 screen.
  EXPECT_TRUE(pill->bounds.x >= 0 && pill->bounds.x + pill->bounds.width <= 1280 && pill->bounds.y >= 0 &&
              pill->bounds.y + pill->bounds.height * 2 / 3 <= 800)
      << "the pill is off the screen: " << pill->bounds.x << "," << pill->bounds.y << " " << pill->bounds.width << "x"
      << pill->bounds.height;
  // GNOME Shell's test desktop has Orvak's extension installed and off, as a user's is before they
  // switch it on: the note names the extension that would give the band. Mutter alone has no shell
  // to take one, and the note stays the desktop's.
  const char* compositor = std::getenv("ORVAK_TEST_COMPOSITOR");
  const bool shell = compositor != nullptr && std::string(compositor) == "gnome48";
  EXPECT_EQ(orvak.logged("no band without Orvak's GNOME extension"), shell)
      << "on " << (compositor ? compositor : "?") << ":\n"
      << orvak.log();
  std::cout << "the pill as it showed the note: " << file << "\n";
  if (const char* keep = std::getenv("ORVAK_TEST_PICTURES")) std::filesystem::copy_file(file, std::filesystem::path(keep) / file.filename(), std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace orvak
