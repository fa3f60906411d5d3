// The band over a Wayland window. Its Accessibility coordinates count from the window's own
// corner (the text at x 3 in a window at x 320): KDE's compositor tells where the window is and the
// band is put there, on the sentence; GNOME's tells nothing and the read goes without a band,
// saying so, rather than marking some other place on screen.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/capturer.h"
#include "app/highlight/highlighter.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/display_session.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/kwin_window_places.h"
#include "platform/linux/proc_apps.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/program_in_front.h"
#include "tests/wayland/wayland_editor.h"

namespace orvak {
namespace {

class RecordingOverlay final : public HighlightOverlay {
 public:
  std::vector<ax::Rect> lastBands;
  int shows = 0;
  void show(const std::vector<ax::Rect>& bands, const std::optional<ax::Rect>&, const std::optional<ax::Rect>&,
            const std::vector<ax::Rect>&) override {
    ++shows;
    lastBands = bands;
  }
  void close() override {}
};

struct Read {
  test::WaylandEditor editor = test::startEditor("wayland");
  std::shared_ptr<x11::X11Workspace> places = x11::X11Workspace::open(/*wayland=*/true);
  std::shared_ptr<test::ProgramInFront> workspace;
  std::optional<Capture> capture;
  std::string last;

  // Captures the editor's document as a read does, with the editor taken as the front program.
  bool captured() {
    auto ax = std::make_shared<atspi::AtspiDesktop>();
    const auto front = x11::describeProcess(editor.pid(), std::pair<std::string, std::string>{"mousepad", "Mousepad"});
    if (!places || !front) return false;
    workspace = std::make_shared<test::ProgramInFront>(*front, false, places);
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    auto capturer = Capturer::make(ax, workspace, std::make_shared<sim::SimEvents>(sim));
    return test::pollUntil(60, [&] {
      std::optional<CaptureOutcome> outcome;
      capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
      if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return false;
      if (auto* c = std::get_if<Capture>(&*outcome)) {
        last = c->clean.text;
        if (c->clean.text.find("forty minutes") != std::string::npos) capture = *c;
      } else {
        last = std::get<CaptureError>(*outcome).description();
      }
      return capture.has_value();
    });
  }
};

TEST(WaylandBand, KWinsPlaceOfTheWindowPutsTheBandOnTheSentence) {
  Read read;
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  // Where the compositor put the window, asked the way the workspace asks it.
  auto kwin = kwin::KWinWindowPlaces::open();
  ASSERT_TRUE(kwin) << "no KWin on the session bus";
  // The editor's tree can be read before the compositor shows its window.
  std::optional<std::vector<kwin::WindowPlace>> windows;
  ASSERT_TRUE(test::pollUntil(20, [&] {
    windows = kwin->windowsOf(read.editor.pid());
    return windows && windows->size() == 1;
  }));
  const ax::Rect window = windows->front().bounds;
  ASSERT_GT(window.x, 50) << "the window must stand away from the screen's corner for the test to tell";

  auto overlay = std::make_shared<RecordingOverlay>();
  // The document is plain ASCII: its byte offsets are its character offsets.
  const auto start = static_cast<std::int32_t>(read.capture->clean.text.find("It crosses"));
  const text::GraphemeRange sentence{start, start + 20};
  auto h = Highlighter::make(*read.capture, [&] { return std::optional(sentence); }, read.workspace,
                             [&](bool) { return overlay; });
  h->start();
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return !overlay->lastBands.empty(); }, 10))
      << "no band was drawn";
  const ax::Rect band = overlay->lastBands.front();
  // On the second paragraph's line: inside the window, below its first line, at its text's left.
  EXPECT_GE(band.x, window.x);
  EXPECT_LT(band.x, window.x + 60) << "the line starts near the window's left edge";
  EXPECT_GT(band.y, window.y);
  EXPECT_LE(band.y + band.height, window.y + window.height);
  EXPECT_GT(band.width, 50);
  h->stop();
}

TEST(WaylandBandless, WhereTheCompositorTellsNoPlaceTheReadHasNoBandAndSaysSo) {
  Read read;
  ASSERT_TRUE(read.captured()) << "last capture: " << read.last;
  EXPECT_FALSE(read.places->accessibilityOrigin(read.editor.pid(), read.capture->windowTitle))
      << "mutter tells no Wayland window's place";
  auto overlay = std::make_shared<RecordingOverlay>();
  int said = 0;
  auto h = Highlighter::make(*read.capture, [] { return std::optional(text::GraphemeRange{0, 20}); }, read.workspace,
                             [&](bool) { return overlay; });
  h->onUnplaced = [&] { ++said; };
  h->start();
  ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return said > 0 && overlay->shows > 0; }, 10));
  dispatch::mainloop::runUntil([] { return false; }, Highlighter::kRefresh * 2);
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(overlay->lastBands.empty());
  h->stop();
}

}  // namespace
}  // namespace orvak
