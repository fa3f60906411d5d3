// A click in a Wayland window (GNOME's compositor with XWayland): X hears no click there, so the
// read starts where the click put the program's caret, as the program tells the accessibility
// service. The window fills the screen, so its own coordinates are the screen's and the test knows
// where to click; the click goes through the compositor's pointer, as a mouse's would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/capture/capturer.h"
#include "app/capture/click_tracker.h"
#include "core/base/dispatch.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "tests/desktop/child_process.h"
#include "tests/support/temp_home.h"
#include "tests/wayland/compositor_keyboard.h"
#include "tests/wayland/wayland_editor.h"
#include "tests/wayland/wayland_session.h"

namespace orvak {
namespace {


// Orvak's click watch and capture as the application puts them together on a Wayland session.
struct Clicks : test::WaylandSession {
  std::shared_ptr<ClickTracker> tracker;
  std::shared_ptr<Capturer> capturer;
  std::string last;

  Clicks() {
    if (!opened()) return;
    tracker = ClickTracker::make(ax, events, workspace);
    tracker->start();
    capturer = makeCapturer();
  }

  // Captures the window in front, again until its text holds `text`.
  std::optional<Capture> captureHolding(std::string_view text, double seconds) {
    std::optional<Capture> found;
    test::pollUntil(seconds, [&] {
      std::optional<CaptureOutcome> outcome;
      capturer->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
      if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 30)) return false;
      if (const auto* c = std::get_if<Capture>(&*outcome)) {
        last = c->clean.text;
        if (c->clean.text.find(text) != std::string::npos) found = *c;
      } else {
        last = std::get<CaptureError>(*outcome).description();
      }
      return found.has_value();
    });
    return found;
  }
};

// Where `word` lies in the window, asked of the element whose text holds it.
std::optional<ax::Rect> wordPlace(const Capture& capture, std::string_view word) {
  for (std::size_t i = 0; i < capture.elements.size() && i < capture.nodeTexts.size(); ++i) {
    const auto& text = capture.nodeTexts[i];
    const auto at = text ? text->find(word) : std::string::npos;
    if (at == std::string::npos) continue;
    const auto bounds = capture.elements[i].parameterizedAttribute(
        ax::query::boundsForRange, ax::Value(ax::Range{static_cast<int>(at), static_cast<int>(word.size())}));
    const auto* rect = bounds.ok() ? bounds.value.as<ax::Rect>() : nullptr;
    if (rect && rect->width > 0 && rect->height > 0) return *rect;
  }
  return std::nullopt;
}

// Whether the front window of `pid` fills the 1280x800 screen of the test desktops.
bool fillsTheScreen(atspi::AtspiDesktop& ax, pid_t pid) {
  const auto window = ax.application(pid).attribute(ax::attr::focusedWindow);
  const auto* w = window.ok() ? window.value.as<ax::Element>() : nullptr;
  if (!w) return false;
  const auto size = w->attribute(ax::attr::size);
  const auto* s = size.ok() ? size.value.as<ax::Size>() : nullptr;
  return s && s->width >= 1280 && s->height >= 800;
}

// Clicks at `x`, `y` until the tracker hears of it: a window just made to fill the screen may
// still be on its way there when its text already tells its new place.
testing::AssertionResult clickAt(Clicks& clicks, test::CompositorKeyboard& pointer, double x, double y) {
  bool took = true;
  const bool heard = test::pollUntil(20, [&] {
    took = pointer.clickAt(x, y);
    return took && dispatch::mainloop::runUntil([&] { return clicks.tracker->last().has_value(); }, 2);
  });
  if (!took) return testing::AssertionFailure() << "the compositor took no click";
  if (!heard) return testing::AssertionFailure() << "no click was heard at " << x << "," << y;
  return testing::AssertionSuccess();
}

struct Case {
  const char* what;
  double x, y;           // where on the screen
  const char* sentence;  // where the sentence clicked begins
};

using WaylandClick = test::OnWayland<Clicks>;

TEST_F(WaylandClick, AClickInTheWaylandEditorStartsTheReadAtItsSentence) {
  auto editor = test::startEditor("wayland");
  ASSERT_TRUE(session->comesToFront(*keyboard, editor.pid())) << "the editor never came to the front";
  // Full screen: its own coordinates are the screen's.
  ASSERT_TRUE(keyboard->tap(test::kEvdevF11));
  ASSERT_TRUE(test::pollUntil(20, [&] { return fillsTheScreen(*session->ax, editor.pid()); }))
      << "the editor never filled the screen";
  // The word's place once it held still for a second: a window that just filled the screen may
  // still be laying out, or putting a bar above its text (mousepad warns a root user so).
  std::optional<ax::Rect> forty;
  std::optional<ax::Rect> before;
  double stillSince = dispatch::monotonicSeconds();
  ASSERT_TRUE(test::pollUntil(30, [&] {
    const auto capture = session->captureHolding("forty minutes", 30);
    const auto place = capture ? wordPlace(*capture, "forty") : std::nullopt;
    if (!place || place != before) stillSince = dispatch::monotonicSeconds();
    before = place;
    forty = place;
    return place && dispatch::monotonicSeconds() - stillSince >= 1;
  })) << "the editor's text never held still; last capture: " << session->last;
  ASSERT_TRUE(clickAt(*session, *keyboard, forty->x + 2, forty->y + forty->height / 2));
  EXPECT_TRUE(session->tracker->last()->byCaret);
  const auto again = session->captureHolding("forty minutes", 30);
  ASSERT_TRUE(again);
  EXPECT_EQ(session->tracker->offset(*again), static_cast<int>(again->clean.text.find("It crosses")))
      << again->clean.text;
}

// A page of three paragraphs of two lines each, set where the test knows them: Firefox on Wayland
// places no text on the screen for anybody (it answers screen coordinates with nothing). Each
// click goes to another sentence, and the read follows the last.
TEST_F(WaylandClick, AClickInTheWaylandBrowsersPageStartsTheReadAtItsSentence) {
  const auto home = test::freshDir("firefox-click");
  std::filesystem::create_directories(home / "profile");
  const auto paragraph = [](int top, const char* first, const char* second) {
    return "<p style='position:absolute; left:40px; top:" + std::to_string(top) +
           "px; margin:0; font-size:40px; line-height:60px'>" + first + "<br>" + second + "</p>";
  };
  std::ofstream(home / "tides.html") << "<!doctype html><html><head><title>Tides</title></head><body>"
                                     << paragraph(40, "The tide turns twice a day.", "Boats wait in the outer harbour.")
                                     << paragraph(200, "The pilot boards at the buoy.", "He steers the ship past the bar.")
                                     << paragraph(400, "Gulls follow the trawlers home.", "The market opens before dawn.")
                                     << "</body></html>";
  // Kiosk mode: the page fills the screen, whose corner is the window's.
  test::ChildProcess browser({"firefox-esr", "--no-remote", "--kiosk", "--profile", (home / "profile").string(),
                              "file://" + (home / "tides.html").string()},
                             {"MOZ_ENABLE_WAYLAND=1", "HOME=" + home.string()}, true);
  ASSERT_TRUE(session->comesToFront(*keyboard, browser.pid())) << "the browser never came to the front";
  ASSERT_TRUE(test::pollUntil(30, [&] { return fillsTheScreen(*session->ax, browser.pid()); }))
      << "the browser never filled the screen";
  ASSERT_TRUE(session->captureHolding("before dawn", 60)) << "last capture: " << session->last;

  const Case cases[] = {
      {"the second line of the second paragraph", 120, 290, "He steers"},
      {"the first line of the third paragraph", 120, 430, "Gulls follow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session->tracker->forget();
    ASSERT_TRUE(clickAt(*session, *keyboard, c.x, c.y));
    const auto again = session->captureHolding("before dawn", 30);
    ASSERT_TRUE(again);
    EXPECT_EQ(session->tracker->offset(*again), static_cast<int>(again->clean.text.find(c.sentence)));
  }
}

}  // namespace
}  // namespace orvak
