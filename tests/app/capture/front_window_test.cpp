// Which window of an application is the one in front: the window server's active window matched to
// the application's windows, else the window the accessibility tree marks, else none at all.
#include "app/capture/front_window.h"

#include <gtest/gtest.h>

#include "tests/app/capture/capture_test_support.h"

namespace orvak {
namespace {

using FrontWindow::Candidate;
using test::Json;

// Builds the window server's view of the active window; only its bounds and title vary across the
// cases below.
platform::WindowInfo server(ax::Rect bounds, std::optional<std::string> title) {
  platform::WindowInfo w;
  w.number = 42;
  w.ownerPid = 100;
  w.bounds = bounds;
  w.title = std::move(title);
  return w;
}

TEST(FrontWindow, TheServersWindowIsFoundByPlaceThenTitleThenTheTreesMark) {
  // The private window lies 10 points right and down of the normal one, with the same size, so the
  // two overlap almost entirely.
  const ax::Rect normalPlace{10, 10, 1000, 700};
  const ax::Rect privatePlace{20, 20, 1000, 700};  // cascaded over the normal window
  // The last field is the tree's mark; it sits on the normal window, behind the private one, so a
  // match that trusted it would pick index 0.
  const Candidate normal{normalPlace, "Tides - Chromium", true};
  const Candidate incognito{privatePlace, "Tides - Chromium (Incognito)", false};
  // Untitled and far from either frame; at index 1 it sits between the two windows, and no case
  // expects index 1 for it.
  const Candidate popup{ax::Rect{113, 35, 830, 88}, std::nullopt, false};  // the address bar's drop-down
  // Each case lists the application's windows, the server's active window, and the index expected
  // into the candidates, or none when the front window can't be told.
  const struct {
    const char* name;
    std::vector<Candidate> candidates;
    platform::WindowInfo active;
    std::optional<std::size_t> expected;
  } cases[] = {
      // The server's title for a private window is the normal one's, and the tree's stale mark is on
      // the window behind: the place tells.
      {"the private window in front, cascaded", {normal, popup, incognito}, server(privatePlace, "Tides - Chromium"), 2},
      {"the normal window in front", {normal, popup, incognito}, server(normalPlace, "Tides - Chromium"), 0},
      {"a window manager's shadow around both: still the nearer",
       {normal, incognito},
       server({-6, -6, 1052, 752}, "Tides - Chromium"),
       0},
      {"two windows in one place: a title that disagrees rules one out",
       {{normalPlace, "Harbours - Chromium", true}, {normalPlace, "Tides - Chromium", false}},
       server(normalPlace, "Tides - Chromium"),
       1},
      {"two windows in one place, titles agreeing: the tree's mark",
       {{normalPlace, "Tides - Chromium", false}, {normalPlace, "Tides - Chromium (Incognito)", true}},
       server(normalPlace, "Tides - Chromium"),
       1},
      {"two windows in one place, titles agreeing, no mark: cannot tell",
       {{normalPlace, "Tides - Chromium", false}, {normalPlace, "Tides - Chromium (Incognito)", false}},
       server(normalPlace, "Tides - Chromium"),
       std::nullopt},
      {"no frame near it: the one window whose title agrees",
       {{std::nullopt, "Tides - Mousepad", false}, {std::nullopt, "Harbours - Mousepad", true}},
       server(normalPlace, "Tides - Mousepad"),
       0},
      {"no frame near it and no title to go by: cannot tell",
       {normal, incognito},
       server({600, 500, 300, 200}, std::nullopt),
       std::nullopt},
      {"a window of its own the tree does not show (a menu): cannot tell",
       {normal},
       server({400, 300, 200, 150}, "Menu"),
       std::nullopt},
  };
  // The case name is streamed into each failure so a mismatch points at the scene that broke.
  for (const auto& c : cases) {
    EXPECT_EQ(FrontWindow::match(c.candidates, c.active), c.expected) << c.name;
  }
}

// A browser with a normal window and a private one over it; the tree marks the normal one.
Json twoWindows(Json top = Json::object()) {
  // Each window holds one web area whose URL ends in the window's ref and one paragraph, so a
  // read's text shows which window was walked.
  const auto window = [](const char* ref, Json frame, const char* title, const std::string& text) {
    return Json{{"ref", ref},
                {"title", title},
                {"frame", std::move(frame)},
                {"children", Json::array({{{"role", "AXWebArea"},
                                           {"url", std::string("https://example.org/") + ref},
                                           {"children", Json::array({test::para(text)})}}})}};
  };
  // The pid 100 is the one passed to find below; both focusedWindow and mainWindow name the normal
  // window.
  Json app = {{"ref", "app"},
              {"pid", 100},
              {"name", "Chromium"},
              {"bundleId", "chromium"},
              {"focusedWindow", "normal"},
              {"mainWindow", "normal"},
              {"windows", Json::array({window("normal", {10, 10, 1000, 700}, "Rivers - Chromium", test::kRiver),
                                       window("private", {20, 20, 1000, 700}, "Lakes - Chromium (Incognito)",
                                              test::kLake)})}};
  top["applications"] = Json::array({app});
  return top;
}

// The server's active window is the private one, while the tree still marks the normal one.
TEST(FrontWindow, ReadsTheWindowTheServerNamesNotTheOneTheTreeMarks) {
  test::CaptureHarness h(twoWindows({{"activeWindow", "private"}}));
  // The active window comes from the simulated workspace over the same desktop; both the element
  // found and the server's window number are checked.
  const auto found = FrontWindow::find(h.desktop->application(100), 100, sim::SimWorkspace(h.desktop).activeWindow());
  ASSERT_TRUE(found.window);
  EXPECT_EQ(*found.window, h.desktop->element("private"));
  // A window number is present because the server's active window was matched to one of the
  // application's windows.
  EXPECT_TRUE(found.serverNumber);

  // The full capture is checked against find's answer: it reads the private window's text, flags
  // the capture private and records the same server window number.
  const Capture c = h.page();
  EXPECT_EQ(c.clean.text, test::kLake);
  EXPECT_TRUE(c.isPrivate);
  EXPECT_EQ(c.serverWindow, found.serverNumber);
}

TEST(FrontWindow, WithoutTheServersWordTheTreeTellsOrNothingIsRead) {
  const struct {
    const char* name;
    Json scene;
    std::optional<std::string> read;  // the text read, or none for "can't tell"
  } cases[] = {
      {"no window named by the server: the window the tree marks", twoWindows(), test::kRiver},
      {"the server's window is another program's (a window it cannot place): the tree",
       [] {
         // The server's window belongs to pid 200, so it matches none of pid 100's windows and the
         // tree's mark on the normal window decides.
         Json s = twoWindows({{"activeWindow", "elsewhere"}});
         s["applications"].push_back({{"ref", "other"},
                                      {"pid", 200},
                                      {"windows", Json::array({{{"ref", "elsewhere"}, {"frame", {0, 0, 50, 50}}}})}});
         return s;
       }(),
       test::kRiver},
      {"no window marked, two windows: cannot tell",
       [] {
         Json s = twoWindows();
         // With neither mark and two windows nothing can pick one, so this scene must end in an
         // error.
         s["applications"][0]["focusedWindow"] = nullptr;
         s["applications"][0]["mainWindow"] = nullptr;
         return s;
       }(),
       std::nullopt},
      {"no window marked, one window: that one",
       [] {
         Json s = twoWindows();
         s["applications"][0]["focusedWindow"] = nullptr;
         s["applications"][0]["mainWindow"] = nullptr;
         // Removing index 1 drops the private window; the single window left is read without any
         // mark.
         s["applications"][0]["windows"].erase(1);
         return s;
       }(),
       test::kRiver},
  };
  for (const auto& c : cases) {
    // A fresh harness for each case keeps one scene's desktop state out of the next.
    test::CaptureHarness h(c.scene);
    const auto out = h.capture();
    // A case expecting text must yield a Capture; the error's description is printed if it didn't,
    // to show why.
    if (c.read) {
      const auto* cap = std::get_if<Capture>(&out);
      ASSERT_TRUE(cap) << c.name << ": " << std::get<CaptureError>(out).description();
      EXPECT_EQ(cap->clean.text, *c.read) << c.name;
    } else {
      const auto* e = std::get_if<CaptureError>(&out);
      ASSERT_TRUE(e) << c.name;
      // The user-facing message is compared in full, so a change to its wording fails this test.
      EXPECT_EQ(e->description(), "Orvak can't tell which window is in front") << c.name;
    }
  }
}

}  // namespace
}  // namespace orvak
