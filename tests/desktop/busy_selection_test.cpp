// A selection the browser shows is read by every double tap, however busy the machine: the
// search for a page's selection asks the page a few questions, and beside busy loops a question a
// quiet browser answers at once can take a second. A search cut by its limits would read the page
// from the top as if nothing were selected.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/capture.h"
#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/browsers.h"
#include "tests/desktop/busy_loops.h"
#include "tests/desktop/page_server.h"

namespace orvak {
namespace {

struct CaretBrowser {
  const char* name;
  const char* bundleId;
  std::function<std::unique_ptr<test::ChildProcess>(const std::string& url)> start;
};

// What a double tap reads: the first tap walks ahead, the capture follows a brisk tap later.
std::optional<CaptureOutcome> doubleTap(Capturer& capturer) {
  capturer.firstTap(0.45);
  dispatch::mainloop::runUntil([] { return false; }, 0.1);
  return test::captureOnce(capturer);
}

// Why a read did not hold the selection, for the failure's message.
std::string whyNot(const std::optional<CaptureOutcome>& outcome, const std::string& paragraph) {
  if (!outcome) return "the capture never ended";
  if (const auto* error = std::get_if<CaptureError>(&*outcome)) return error->description();
  const auto& c = std::get<Capture>(*outcome);
  const std::string walked = (c.attempts == 0 ? ", the kept walk read" : ", " + std::to_string(c.attempts) + " walks") +
                             (c.cutByTime ? ", cut at its time budget after " + std::to_string(c.nodes) + " nodes" : "");
  if (c.clean.text.find(paragraph) == std::string::npos) {
    return "the paragraph is not in the text read (" + std::to_string(c.clean.chars) + " characters" + walked + ")";
  }
  if (!c.selectedRange) {
    return "no selection placed in the text read (" + std::to_string(c.clean.chars) + " characters" + walked +
           (c.selectedText ? "; selected: \"" + *c.selectedText + "\")" : ")");
  }
  return "the selection read was " + std::to_string(c.selectedRange->start) + "-" + std::to_string(c.selectedRange->end) +
         ", the paragraph begins at " + std::to_string(c.clean.text.find(paragraph)) + walked;
}

// Caret browsing on, the caret put before a paragraph's first letter, Shift and Down twice; once
// a read holds the selection, the busy loops start and twenty double taps in a row must each read
// it, from the paragraph's first letter.
TEST(SelectionBesideBusyLoops, AKeyboardSelectionIsReadByEveryDoubleTapInBothBrowsers) {
  const test::PageServer server(std::filesystem::path(ORVAK_SOURCE_DIR) / "tests/fixtures/pages/reading");
  ASSERT_TRUE(server.listening());
  const std::string url = server.url("inline.html");
  const std::vector<CaretBrowser> browsers = {
      {"Chromium", "chromium", [](const std::string& u) { return test::startChromium(u, {"--enable-caret-browsing"}); }},
      {"Firefox", "firefox-esr",
       [](const std::string& u) { return test::startFirefox(u, "user_pref(\"accessibility.browsewithcaret\", true);\n"); }},
  };
  const std::string paragraph = "The river narrows below the mill, and each bend has a name the ferrymen";
  constexpr int kTaps = 20;
  for (const CaretBrowser& browser : browsers) {
    SCOPED_TRACE(browser.name);
    const auto process = browser.start(url);
    auto desktop = std::make_shared<atspi::AtspiDesktop>();
    ASSERT_TRUE(test::waitForWindows(*desktop, process->pid()));
    const auto shown = [&](const Capture& c) { return c.url == url && c.clean.text.find(paragraph) != std::string::npos; };
    const auto before = test::captureUntil(desktop, process->pid(), browser.bundleId, shown);
    ASSERT_TRUE(before);
    const auto first = test::placeOfWords(*before, "The river");
    ASSERT_TRUE(first) << "the paragraph tells no place";
    test::clickAt(static_cast<int>(first->x) + 1, static_cast<int>(first->y + first->height / 2));
    test::pressKey(XK_Down, {XK_Shift_L});
    test::pressKey(XK_Down, {XK_Shift_L});
    const auto holds = [&](const Capture& c) {
      return shown(c) && c.selectedRange && c.selectedText && c.selectedText->starts_with(paragraph) &&
             c.selectedRange->start == static_cast<int>(c.clean.text.find(paragraph));
    };
    // The browser shows the selection: a quiet read finds it.
    ASSERT_TRUE(test::captureUntil(desktop, process->pid(), browser.bundleId, holds)) << "no selection read";

    const test::BusyLoops loops;
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    const auto capturer = Capturer::make(desktop, x11::X11Workspace::open(), std::make_shared<sim::SimEvents>(sim));
    capturer->keepWalk = true;
    int read = 0;
    for (int tap = 1; tap <= kTaps; ++tap) {
      const auto outcome = doubleTap(*capturer);
      const auto* c = outcome ? std::get_if<Capture>(&*outcome) : nullptr;
      if (c != nullptr && holds(*c)) {
        ++read;
      } else {
        ADD_FAILURE() << "double tap " << tap << ": " << whyNot(outcome, paragraph);
      }
    }
    EXPECT_EQ(read, kTaps);
  }
}

}  // namespace
}  // namespace orvak
