#include "app/capture/capturer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/app/capture/capture_test_support.h"
#include "tests/support/log_tail.h"
#include "tests/support/workspace_over.h"
#include "core/page/reading_profile.h"

namespace orvak {
namespace {

using test::CaptureHarness;
using test::chromium;
using test::Json;
using test::para;
using test::sceneWith;
using test::webArea;

TEST(Capturer, EachRefusalGivesItsError) {
  const Json page = Json::array({para(test::kRiver)});
  const struct {
    const char* name;
    Json scene;
    CaptureError expected;
  } cases[] = {
      {"not trusted, whatever is in front", sceneWith(Json::object(), page, {{"trusted", false}}),
       CaptureError::notTrusted()},
      {"nothing in front", sceneWith(Json::object(), page, {{"frontmost", nullptr}}), CaptureError::noFrontApp()},
      {"nothing seen in front where some windows go unseen",
       sceneWith(Json::object(), page, {{"frontmost", nullptr}, {"seesEveryWindow", false}}),
       CaptureError::unsureWindow({})},
      {"our own window in front", sceneWith(Json::object(), page, {{"self", "app"}}), CaptureError::frontIsOrvak()},
      {"a password manager", sceneWith({{"name", "1Password"}, {"bundleId", "com.1password.1password"}}, page),
       CaptureError::neverRead("1Password")},
      {"an application named as a password manager without a desktop id", sceneWith({{"name", "KeePassXC"}}, page),
       CaptureError::neverRead("KeePassXC")},
      {"a nameless application without windows",
       Json{{"applications", Json::array({{{"pid", 7}, {"windows", Json::array()}}})}}, CaptureError::noWindow("App")},
      {"nothing readable behind a dialog",
       sceneWith(Json::object(), Json::array({{{"role", "AXGroup"},
                                               {"subrole", "AXDialog"},
                                               {"frame", {200, 200, 600, 300}},
                                               {"children", Json::array({{{"role", "AXButton"}, {"desc", "OK"}}})}}})),
       CaptureError::nothingReadable("Reader", true)},
      {"a viewer that shows its document's text to nobody, with a sidebar that has text",
       sceneWith({{"name", "Okular"}, {"bundleId", "org.kde.okular"}}, page), CaptureError::noDocumentText("Okular")},
      {"nothing readable, no dialog", sceneWith(Json::object(), Json::array({{{"role", "AXButton"}, {"desc", "OK"}}})),
       CaptureError::nothingReadable("Reader", false)},
  };
  for (const auto& c : cases) {
    CaptureHarness h(c.scene);
    EXPECT_EQ(h.error(), c.expected) << c.name;
  }
}

// A program that takes longer than the time-out over every answer (stopped, swapping, busy) is
// said to be slow, whether it is its window list or the window itself that does not answer; one
// just under the time-out is read.
TEST(Capturer, AProgramSlowerThanTheTimeOutIsSaidToBeSlowAndOneUnderItIsRead) {
  const Json page = Json::array({para(test::kRiver)});
  const auto slowWindow = [&](double seconds) {
    Json scene = sceneWith(Json::object(), page);
    scene["applications"][0]["windows"][0]["latency"] = seconds;
    return scene;
  };
  const struct {
    const char* name;
    Json scene;
    std::optional<CaptureError> expected;  // none: read
  } cases[] = {
      // Its answers stretch the limits of what the read asks next, but not past the time it has to
      // show some text: 2 s an answer, it has not by then.
      {"every answer after 2 s", sceneWith({{"latency", 2.0}}, page), CaptureError::slowToAnswer("Reader")},
      {"every answer after 10 s, past the longest limit", sceneWith({{"latency", 10.0}}, page),
       CaptureError::slowToAnswer("Reader")},
      // The program itself answers briskly: its window is given a brisk program's limit.
      {"the window's answers after 2 s", slowWindow(2.0), CaptureError::slowToAnswer("Reader")},
      {"every answer after 0.3 s", sceneWith({{"latency", 0.3}}, page), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(c.scene);
    const auto out = h.capture();
    if (c.expected) {
      EXPECT_EQ(std::get_if<CaptureError>(&out) ? std::optional(std::get<CaptureError>(out)) : std::nullopt, c.expected);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
    EXPECT_EQ(std::get<Capture>(out).clean.text, test::kRiver);
  }
}

// However many questions and walks a read of a program answering every question late would take
// (a web page is walked again while it shows no text), they draw on one budget from the tap: the
// program is said to be slow within eight seconds of it, on a first read and on the next, whose
// limits the first one's answers stretched.
TEST(Capturer, AProgramAnsweringEveryQuestionLateIsSaidToBeSlowWithinEightSecondsOfTheTap) {
  const Json page = Json::array({para(test::kRiver)});
  const auto late = [](Json app, double seconds) {
    app["latency"] = seconds;
    return app;
  };
  const struct {
    const char* name;
    Json scene;
    std::string app;
  } cases[] = {
      {"a program of no known kind, 2 s an answer", sceneWith(late(Json::object(), 2.0), page), "Reader"},
      {"a program of no known kind, 4 s an answer", sceneWith(late(Json::object(), 4.0), page), "Reader"},
      {"a browser, 2 s an answer", sceneWith(late(chromium(), 2.0), {webArea(page)}), "Chrome"},
      {"a browser, 1.5 s an answer", sceneWith(late(chromium(), 1.5), {webArea(page)}), "Chrome"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(c.scene);
    for (int read = 1; read <= 2; ++read) {
      SCOPED_TRACE(read);
      const double tap = dispatch::monotonicSeconds();
      EXPECT_EQ(h.error(), CaptureError::slowToAnswer(c.app));
      EXPECT_LE(dispatch::monotonicSeconds() - tap, 8.0);
    }
  }
}

// An empty page tells the user to close a dialog only when one covers it: showing over a good part
// of the page and holding something. Otherwise the message names the application.
TEST(Capturer, OnlyADialogOverThePageIsBlamedForAnEmptyPage) {
  const auto alert = [](Json frame, bool holds) {
    Json a = {{"role", "AXGroup"}, {"subrole", "AXApplicationAlertDialog"}};
    if (!frame.is_null()) a["frame"] = std::move(frame);
    if (holds) a["children"] = Json::array({{{"role", "AXStaticText"}, {"value", "Saved to your reading list"}}});
    return a;
  };
  const auto modal = [](bool holds) {
    Json m = {{"role", "AXGroup"}, {"subrole", "AXApplicationDialog"}, {"frame", {300, 250, 600, 300}}};
    if (holds) m["children"] = Json::array({{{"role", "AXButton"}, {"desc", "Accept all"}}});
    return m;
  };
  const struct {
    const char* name;
    Json candidate;
    bool insidePage;
    bool blamed;
  } cases[] = {
      // Gecko's live-region announcer: in every window, placed nowhere, empty.
      {"the browser's own announcer", alert(nullptr, false), false, false},
      {"a modal over the page", modal(true), true, true},
      {"a modal with nothing in it", modal(false), true, false},
      {"an alert placed off the screen", alert({-3000, -3000, 400, 80}, true), true, false},
      {"a toast in a corner", alert({880, 720, 300, 60}, true), true, false},
  };
  for (const auto& c : cases) {
    Json page = webArea(Json::array({{{"role", "AXButton"}, {"desc", "Menu"}}}));
    page["frame"] = {0, 80, 1200, 720};
    if (c.insidePage) page["children"].push_back(c.candidate);
    Json children = Json::array({page});
    if (!c.insidePage) children.push_back(c.candidate);
    CaptureHarness h(sceneWith({{"name", "Firefox"}, {"bundleId", "firefox-esr"}}, children));
    EXPECT_EQ(h.error(), CaptureError::nothingReadable("Firefox", c.blamed)) << c.name;
  }
}

TEST(Capturer, CapturesTheFrontWindowIntoACapture) {
  Json river = para(test::kRiver, "p1");
  river["frame"] = {20, 100, 700, 40};
  Json lake = para(test::kLake);
  lake["frame"] = {20, 160, 700, 40};
  Json page = webArea(Json::array({river, lake}));
  CaptureHarness h(sceneWith({{"name", "Firefox"}, {"bundleId", "org.mozilla.firefox"}, {"pid", 4100}}, {page}));
  const std::uint64_t handler = Clock::now();
  h.vt.advance(0.05);  // the event came 50 ms before the capture starts
  std::optional<CaptureOutcome> out;
  h.capturer->capture(handler, [&](CaptureOutcome o) { out = std::move(o); });
  EXPECT_FALSE(out) << "the answer comes on the main queue, later";
  h.vt.drain();
  ASSERT_TRUE(out && std::holds_alternative<Capture>(*out));
  const Capture& c = std::get<Capture>(*out);
  EXPECT_EQ(c.appName, "Firefox");
  EXPECT_EQ(c.bundleId, "org.mozilla.firefox");
  EXPECT_EQ(c.pid, 4100);
  EXPECT_EQ(c.windowTitle, "Rivers");
  EXPECT_EQ(c.url, "https://example.org/rivers");
  EXPECT_EQ(c.clean.text, test::kRiver + " " + test::kLake);
  EXPECT_EQ(c.attempts, 1);
  EXPECT_EQ(c.nodes, 4);
  EXPECT_EQ(c.elements.size(), 4u);
  ASSERT_EQ(c.nodeTexts.size(), 4u);
  EXPECT_EQ(c.nodeTexts[2], test::kRiver);
  EXPECT_EQ(c.elements[2], h.desktop->element("p1"));
  EXPECT_EQ(c.window, h.desktop->element("win"));
  EXPECT_EQ(c.windowFrame, (Frame{0, 0, 1000, 800}));
  EXPECT_DOUBLE_EQ(c.hotkeyToTextMs, 50.0);
  EXPECT_FALSE(c.isPrivate);
  EXPECT_FALSE(c.docsSetup);
  EXPECT_FALSE(c.cutAtNodes);
  EXPECT_EQ(h.desktop->messagingTimeout(), 1.0) << "the capturer bounds every request of the process";
}

// After the page's first paragraph, a part the walk cannot take whole: more elements than it
// visits, a group that lists itself twice (a tree without end), a chain of groups deeper than it
// goes. Each capture says how the page was cut, and what was walked is still read.
TEST(Capturer, APageCutByTheWalksLimitsSaysHowAndIsReadAsFarAsItWasWalked) {
  Json many = Json::array();
  for (std::size_t i = 0; i < AXWalker::maxNodes; ++i) many.push_back({{"role", "AXGroup"}});
  Json deep = {{"role", "AXGroup"}, {"children", Json::array({para(test::kLake)})}};
  for (int i = 0; i < 120; ++i) deep = {{"role", "AXGroup"}, {"children", Json::array({std::move(deep)})}};
  enum class Cut { nodes, cycle, depth };
  const struct {
    const char* name;
    Json part;
    Cut cut;
  } cases[] = {
      {"more elements than the walk visits", {{"role", "AXGroup"}, {"children", many}}, Cut::nodes},
      {"a tree without end",
       {{"ref", "g"}, {"role", "AXGroup"}, {"attributes", {{"AXChildren", {{"elements", {"g", "g"}}}}}}},
       Cut::cycle},
      {"a chain deeper than the walk goes", deep, Cut::depth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(sceneWith({{"name", "Firefox"}, {"pid", 4100}}, {webArea(Json::array({para(test::kRiver), c.part}))}));
    const auto out = h.capture();
    ASSERT_TRUE(std::holds_alternative<Capture>(out));
    const Capture& cap = std::get<Capture>(out);
    EXPECT_EQ(cap.clean.text, test::kRiver) << "what was walked is still read";
    EXPECT_EQ(cap.cutAtNodes, c.cut == Cut::nodes ? std::optional<std::int64_t>(AXWalker::maxNodes) : std::nullopt);
    EXPECT_EQ(cap.cutByCycle, c.cut == Cut::cycle);
    EXPECT_EQ(cap.cutByDepth, c.cut == Cut::depth);
    EXPECT_FALSE(cap.cutByTime);
    // A tree leading back into itself left nothing out: each element was read where it came first.
    const std::optional<std::string> note =
        c.cut == Cut::nodes   ? std::optional<std::string>("Page cut · the page is too long to read whole")
        : c.cut == Cut::depth ? std::optional<std::string>("Page cut · parts of the page lie nested too deep to read")
                              : std::nullopt;
    EXPECT_EQ(cap.cutNote(), note);
  }
}

// The same limits where the page's text lies only past them: the read says the page was cut,
// never that it holds nothing readable.
TEST(Capturer, APageWhoseTextLiesOnlyPastTheWalksLimitsSaysItWasCut) {
  Json deep = {{"role", "AXGroup"}, {"children", Json::array({para(test::kLake)})}};
  for (int i = 0; i < 120; ++i) deep = {{"role", "AXGroup"}, {"children", Json::array({std::move(deep)})}};
  Json many = Json::array();
  for (std::size_t i = 0; i < AXWalker::maxNodes; ++i) many.push_back({{"role", "AXGroup"}});
  many.push_back(para(test::kLake));
  const struct {
    const char* name;
    Json part;
    CaptureError expected;
  } cases[] = {
      {"text nested deeper than the walk goes", deep, CaptureError::cutTooDeep("Firefox")},
      {"text after more elements than the walk visits", {{"role", "AXGroup"}, {"children", many}},
       CaptureError::cutTooLong("Firefox")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(sceneWith({{"name", "Firefox"}, {"pid", 4100}}, {webArea(Json::array({c.part}))}));
    const CaptureError error = h.error();
    EXPECT_EQ(error, c.expected) << error.description();
    EXPECT_TRUE(error.description().starts_with("Page cut · ")) << error.description();
  }
}

TEST(Capturer, APageHoldingMoreTextThanAReadCanUseIsTakenUpToThatMuchAndSaysSo) {
  std::string paragraph;
  while (paragraph.size() < AXWalker::maxTextBytes / 2) paragraph += test::kRiver + " ";
  Json paragraphs = Json::array();
  for (int i = 0; i < 5; ++i) paragraphs.push_back(para(paragraph));
  paragraphs.push_back(para(test::kLake));
  CaptureHarness h(sceneWith({{"name", "Firefox"}, {"pid", 4100}}, {webArea(paragraphs)}));
  const auto out = h.capture();
  ASSERT_TRUE(std::holds_alternative<Capture>(out));
  const Capture& c = std::get<Capture>(out);
  ASSERT_TRUE(c.cutAtTextBytes);
  EXPECT_LE(*c.cutAtTextBytes, static_cast<std::int64_t>(AXWalker::maxTextBytes));
  EXPECT_GT(*c.cutAtTextBytes, static_cast<std::int64_t>(AXWalker::maxTextBytes - 1024));
  EXPECT_LE(c.clean.text.size(), AXWalker::maxTextBytes);
  EXPECT_EQ(c.clean.text.find(test::kLake), std::string::npos) << "the text after the cut is not taken";
  EXPECT_FALSE(c.cutAtNodes);
  EXPECT_FALSE(c.cutByTime);
  EXPECT_EQ(c.cutNote(), "Page cut · the page is too long to read whole");
}

TEST(Capturer, APageCutAtTheWalksTimeBudgetIsReadAsFarAsItWasWalked) {
  // The browser answers each element of the comments slowly: the walk runs out of time there.
  Json slow = Json::array();
  for (int i = 0; i < 60; ++i) slow.push_back({{"role", "AXGroup"}, {"latency", 0.1}});
  CaptureHarness h(sceneWith(chromium(), {webArea(Json::array({para(test::kRiver), para(test::kLake),
                                                               {{"role", "AXGroup"}, {"children", slow}}}))}));
  const auto out = h.capture();
  ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
  const Capture& c = std::get<Capture>(out);
  EXPECT_EQ(c.clean.text, test::kRiver + " " + test::kLake);
  EXPECT_TRUE(c.cutByTime);
  EXPECT_FALSE(c.cutAtNodes);
  EXPECT_EQ(c.attempts, 1) << "a cut walk is not walked again for more of the page";
}

// A page far larger than a walk can take in its time (a story set letter by letter in spans of
// its own, each asked of the browser in turn): the read says it was cut, and a walk that ran out
// of time before any text says so instead of calling the page empty.
TEST(Capturer, AHugePageCutAtTheWalksTimeBudgetSaysSo) {
  const std::string story = "The quick brown fox jumps over the lazy dog. ";
  const auto letters = [&](int count, double latency) {
    Json spans = Json::array();
    for (int i = 0; i < count; ++i) {
      const std::string letter(1, story[static_cast<std::size_t>(i) % story.size()]);
      spans.push_back({{"role", "AXStaticText"}, {"value", letter}, {"latency", latency}});
    }
    return Json{{"role", "AXGroup"}, {"children", std::move(spans)}};
  };
  const auto slowGroups = [](int count) {
    Json groups = Json::array();
    for (int i = 0; i < count; ++i) groups.push_back({{"role", "AXGroup"}, {"latency", 0.5}});
    return Json{{"role", "AXGroup"}, {"children", std::move(groups)}};
  };
  const struct {
    const char* name;
    Json page;
    bool read;  // some of the page is read
  } cases[] = {
      {"a story before the letters", Json::array({para(test::kRiver), letters(4000, 0.002)}), true},
      {"letters from the start", Json::array({letters(4000, 0.002)}), true},
      // The browser answers each of the page's first elements slowly: the walk's time is spent
      // before it comes to any text, and the program is said to be slow to answer.
      {"a page slow to answer before its text", Json::array({slowGroups(12), para(test::kRiver)}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(sceneWith(chromium(), {webArea(c.page)}));
    const double began = dispatch::monotonicSeconds();
    const auto out = h.capture();
    if (!c.read) {
      ASSERT_TRUE(std::holds_alternative<CaptureError>(out)) << std::get<Capture>(out).clean.text;
      EXPECT_EQ(std::get<CaptureError>(out), CaptureError::slowToAnswer("Chrome"));
      EXPECT_LT(dispatch::monotonicSeconds() - began, 6.0) << "a page the walk ran out of time on is not walked again for its text";
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
    const Capture& cap = std::get<Capture>(out);
    EXPECT_TRUE(cap.cutByTime);
    EXPECT_LT(cap.nodes, 4000) << "the walk stopped before the end of the page";
    EXPECT_GT(cap.clean.chars, 0);
    EXPECT_EQ(cap.cutNote(), "Page cut · Chrome took too long to show the rest");
  }
}

// Once a click was handled every request waits 0.25 s at most: a program answering each question
// in 0.3 s meets that limit long before the walk's budget. What did not answer in time is left out
// and the read says the page was cut; with nothing read, the program is slow to answer, never
// "Nothing readable".
TEST(Capturer, AProgramAnsweringPastTheRequestTimeOutIsCutOrSlowNeverNothingReadable) {
  const auto slowGroup = [](const std::string& text) {
    // Past the limit of one question of a program that answered briskly so far.
    return Json{{"role", "AXGroup"}, {"latency", 1.5}, {"children", Json::array({para(text)})}};
  };
  const struct {
    const char* name;
    Json page;
    bool read;
  } cases[] = {
      {"a story, then paragraphs slow to answer",
       Json::array({para(test::kRiver), slowGroup(test::kLake), slowGroup(test::kLake)}), true},
      {"every paragraph slow to answer", Json::array({slowGroup(test::kRiver), slowGroup(test::kLake)}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(sceneWith(Json::object(), c.page));
    const auto out = h.capture();
    if (!c.read) {
      ASSERT_TRUE(std::holds_alternative<CaptureError>(out)) << std::get<Capture>(out).clean.text;
      EXPECT_EQ(std::get<CaptureError>(out), CaptureError::slowToAnswer("Reader"));
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
    const Capture& cap = std::get<Capture>(out);
    EXPECT_EQ(cap.clean.text, test::kRiver);
    EXPECT_EQ(cap.cutNote(), "Page cut · Reader took too long to show the rest");
  }
}

TEST(Capturer, APageWhoseStoryIsInAFrameReadsTheStoryNotTheAddressBar) {
  // The browser's tool bar shows the address; the page itself is a wrapper around one frame.
  const Json toolbar = {{"role", "AXToolbar"},
                        {"children", Json::array({{{"role", "AXTextField"}, {"value", "https://example.org/rivers"}}})}};
  Json story = webArea(Json::array({para(test::kRiver), para(test::kLake)}), "https://example.org/story");
  story.erase("ref");
  const Json page = webArea(Json::array({{{"role", "AXGroup"}, {"children", Json::array({story})}}}));
  CaptureHarness h(sceneWith(chromium(), {toolbar, page}));
  const auto out = h.capture();
  ASSERT_TRUE(std::holds_alternative<Capture>(out)) << std::get<CaptureError>(out).description();
  EXPECT_EQ(std::get<Capture>(out).clean.text, test::kRiver + " " + test::kLake);
}

TEST(Capturer, OwnWindowIsReadOnlyWhileAllowed) {
  CaptureHarness h(sceneWith(Json::object(), Json::array({para(test::kRiver)}), {{"self", "app"}}));
  EXPECT_EQ(h.error(), CaptureError::frontIsOrvak());
  h.capturer->allowSelf = true;
  EXPECT_EQ(h.page().clean.text, test::kRiver);
}

// A page whose text appears after `walks` walks of the window.
Json lateWebPage(Json app, int walks, const std::string& text = test::kRiver) {
  Json scene = sceneWith(std::move(app), {webArea(Json::array())});
  scene["script"] = Json::array({{{"when", {{"walks", walks}, {"window", "win"}}},
                                  {"do", Json::array({{{"appendChildren", "page"}, {"children", {para(text)}}}})}}});
  return scene;
}

TEST(Capturer, WebContentIsWaitedForWalkByWalk) {
  const struct {
    const char* name;
    Json scene;
    int attempts;
  } cases[] = {
      {"a browser's empty web area, text after 3 walks", lateWebPage(chromium(), 3), 4},
      {"text that never comes: walked again for 8 s, then read as it is", lateWebPage(chromium(), 100), 41},
      {"no web area at all: one walk", sceneWith(chromium(), Json::array({para(test::kRiver)})), 1},
      {"not a browser: no wait", lateWebPage({{"bundleId", "org.example.reader"}}, 3), 1},
      {"a Linux browser known by the pak files beside its executable",
       lateWebPage({{"frameworks", {"chromium", "chrome_100_percent.pak", "locales"}}}, 3), 4},
      {"pak files of another name are no sign", lateWebPage({{"frameworks", {"resources.pak", "locales"}}}, 3), 1},
      {"Safari waits for 200 characters, 150 are not enough",
       lateWebPage({{"bundleId", "org.gnome.Epiphany"}}, 2, std::string(150, 'a') + " " + std::string(60, 'b')), 3},
      // Linux browsers by desktop entry or Flatpak id: a sandboxed Chromium shows no pak files.
      {"a Flatpak Chromium known by its id", lateWebPage({{"bundleId", "org.chromium.Chromium"}}, 3), 4},
      {"a desktop id in another case, with its ending", lateWebPage({{"bundleId", "Google-Chrome.desktop"}}, 3), 4},
      {"Firefox on Linux: a web area with no text yet", lateWebPage({{"bundleId", "firefox-esr"}}, 3), 4},
      {"GNOME Web waits for 200 characters as Safari does",
       lateWebPage({{"bundleId", "org.gnome.Epiphany"}}, 2, std::string(150, 'a') + " " + std::string(60, 'b')), 3},
  };
  for (const auto& c : cases) {
    CaptureHarness h(c.scene);
    const auto out = h.capture();
    // A page that never shows text ends as nothing readable; the walks are counted all the same.
    if (const auto* cap = std::get_if<Capture>(&out)) {
      EXPECT_EQ(cap->attempts, c.attempts) << c.name;
    }
    EXPECT_EQ(h.desktop->walkCount("win"), c.attempts) << c.name;
  }
}

// A scene read after `attempts` walks of its window, as `read`.
struct WalkedUntilRead {
  const char* name;
  Json scene;
  int attempts;
  std::string read;
};

void expectReadAfterWalks(std::span<const WalkedUntilRead> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureHarness h(c.scene);
    const Capture cap = h.page();
    EXPECT_EQ(cap.attempts, c.attempts);
    EXPECT_EQ(cap.clean.text, c.read);
  }
}

// A Chromium page its browser still loads: busy, showing its first paragraph, and the rest after
// `walks` walks of the window, when it stops being busy unless it `staysBusy` (a picture that
// never comes).
Json busyPage(int walks, bool staysBusy) {
  Json area = webArea(Json::array({para(test::kLake)}));
  area["attributes"] = {{"AXElementBusy", true}};
  Json scene = sceneWith(chromium(), {area});
  Json done = Json::array({{{"appendChildren", "page"}, {"children", {para(test::kRiver)}}}});
  if (!staysBusy) done.push_back({{"set", "page"}, {"attributes", {{"attributes", {{"AXElementBusy", false}}}}}});
  scene["script"] = Json::array({{{"when", {{"walks", walks}, {"window", "win"}}}, {"do", done}}});
  return scene;
}

// A page still loading is read whole, not as the part that came first: walked again while it is
// busy and its text still grows, and read once a few walks in a row find the same text in it.
TEST(Capturer, APageStillLoadingIsReadOnceItsTextHoldsStill) {
  const WalkedUntilRead cases[] = {
      {"busy with its first paragraph, the rest after 2 walks", busyPage(2, false), 3, test::kLake + " " + test::kRiver},
      // Read once three walks in a row find the same text.
      {"busy with its first paragraph, the rest after 2 walks, busy for good", busyPage(2, true), 5,
       test::kLake + " " + test::kRiver},
      {"busy for good, whole from the first walk", busyPage(100, true), 3, test::kLake},
  };
  expectReadAfterWalks(cases);
}

// A browser opening a page anew takes the old one out of its window a moment before the new one
// comes: the window without its page is waited for, not read as the page.
TEST(Capturer, AWindowWhosePageLeftIsWaitedForUntilThePageComesBack) {
  Json scene = sceneWith(chromium(), {webArea(Json::array({para(test::kRiver)}))});
  Json back = webArea(Json::array({para(test::kRiver), para(test::kLake)}));
  back.erase("ref");
  scene["script"] = Json::array(
      {{{"when", {{"walks", 1}, {"window", "win"}}}, {"do", Json::array({{{"replaceChildren", "win"}, {"children", Json::array()}}})}},
       {{"when", {{"walks", 3}, {"window", "win"}}},
        {"do", Json::array({{{"appendChildren", "win"}, {"children", Json::array({back})}}})}}});
  CaptureHarness h(scene);
  EXPECT_EQ(h.page().clean.text, test::kRiver);
  const Capture opened = h.page();
  EXPECT_EQ(opened.attempts, 3);
  EXPECT_EQ(opened.clean.text, test::kRiver + " " + test::kLake);
}

// A mail client's message window: the subject in the header's box, the message's document in its
// pane (`busy` while it loads, holding `body`), the status bar saying what the program does. After
// `walks` walks of the window the document has loaded: not busy, holding the river's text.
// Without a pane it is the main window, no message chosen; without the document, the pane comes
// first and the document, loaded, after `walks` walks.
Json loadingMail(bool busy, Json body, int walks, bool withPane = true, bool withSubject = true,
                 bool withDocument = true) {
  Json children = Json::array();
  if (withSubject) children.push_back({{"role", "AXStaticText"}, {"domId", "expandedsubjectBox"}, {"value", "Rivers"}});
  // The main window shows its folders; a message, when one is chosen.
  if (!withPane) children.push_back({{"role", "AXStaticText"}, {"value", "Inbox"}});
  const Json message = {{"ref", "message"},
                        {"role", "AXWebArea"},
                        {"url", "mailbox:///inbox?number=1"},
                        {"attributes", {{"AXElementBusy", busy}}},
                        {"children", std::move(body)}};
  if (withPane) {
    children.push_back({{"ref", "pane"},
                        {"role", "AXGroup"},
                        {"domId", "messagepane"},
                        {"children", withDocument ? Json::array({message}) : Json::array()}});
  }
  children.push_back({{"role", "AXGroup"},
                      {"domId", "status-bar"},
                      {"children", Json::array({{{"role", "AXStaticText"}, {"value", "Loading Message…"}}})}});
  Json scene = sceneWith({{"name", "Thunderbird"}, {"bundleId", "org.mozilla.Thunderbird"}}, std::move(children));
  if (withPane && !withDocument && walks > 0) {
    const Json comes = Json::array({{{"appendChildren", "pane"}, {"children", Json::array({message})}}});
    scene["script"] = Json::array({{{"when", {{"walks", walks}, {"window", "win"}}}, {"do", comes}}});
    scene["script"][0]["do"].push_back({{"appendChildren", "message"}, {"children", Json::array({para(test::kRiver)})}});
  } else if (withPane && walks > 0) {
    scene["script"] = Json::array(
        {{{"when", {{"walks", walks}, {"window", "win"}}},
          {"do", Json::array({{{"set", "message"}, {"attributes", {{"attributes", {{"AXElementBusy", false}}}}}},
                              {{"replaceChildren", "message"}, {"children", {para(test::kRiver)}}}})}}});
  }
  return scene;
}

// Chromium showing a PDF: the viewer's own page holds the file's name at once, and after `walks`
// walks the plugin's pane with the document's area (empty and busy until `filledAfter` walks, when
// it holds the river's text).
Json loadingPdf(int walks, int filledAfter) {
  const std::string url = "file:///docs/rivers.pdf";
  Json viewer = {{"ref", "viewer"},
                 {"role", "AXWebArea"},
                 {"url", url},
                 {"children", Json::array({para("rivers.pdf"), {{"ref", "content"}, {"role", "AXGroup"}}})}};
  Json scene = sceneWith(chromium(), Json::array({viewer}));
  const Json document = {{"ref", "document"},
                         {"role", "AXWebArea"},
                         {"url", url},
                         {"attributes", {{"AXElementBusy", true}}},
                         {"children", Json::array()}};
  const Json pane = {{"role", "AXGroup"}, {"domId", "plugin"}, {"children", Json::array({document})}};
  const Json paneComes = Json::array({{{"appendChildren", "content"}, {"children", Json::array({pane})}}});
  const Json loaded = Json::array({{{"set", "document"}, {"attributes", {{"attributes", {{"AXElementBusy", false}}}}}},
                                   {{"appendChildren", "document"}, {"children", Json::array({para(test::kRiver)})}}});
  Json script = Json::array();
  script.push_back({{"when", {{"walks", walks}, {"window", "win"}}}, {"do", paneComes}});
  script.push_back({{"when", {{"walks", filledAfter}, {"window", "win"}}}, {"do", loaded}});
  scene["script"] = std::move(script);
  return scene;
}

// A Firefox window: its tool bar, and its tab's panel holding the page's browser, into which the
// page's own area comes after `walks` walks (at once for 0) holding the river's text, and an empty
// frame of its own where `frame` asks for one.
Json firefoxWindow(int walks, bool frame = false) {
  Json page = webArea(Json::array({para(test::kRiver)}));
  if (frame) page["children"].push_back({{"role", "AXWebArea"}, {"url", "https://example.org/ad"}});
  const Json bar = {{"role", "AXToolbar"}, {"domId", "nav-bar"},
                    {"children", Json::array({{{"role", "AXButton"}, {"title", "Back"}}})}};
  const Json browser = {{"ref", "browser"}, {"role", "AXGroup"}, {"children", walks == 0 ? Json::array({page}) : Json::array()}};
  const Json panel = {{"role", "AXScrollArea"}, {"domId", "panel-1-1"}, {"children", Json::array({browser})}};
  const Json panels = {{"role", "AXGroup"}, {"domId", "tabbrowser-tabpanels"}, {"children", Json::array({panel})}};
  Json scene = sceneWith({{"name", "Firefox ESR"}, {"bundleId", "firefox-esr"}}, Json::array({bar, panels}));
  if (walks > 0) {
    scene["script"] = Json::array({{{"when", {{"walks", walks}, {"window", "win"}}},
                                    {"do", Json::array({{{"appendChildren", "browser"}, {"children", Json::array({page})}}})}}});
  }
  return scene;
}

// A program that fills its document in after its window shows is walked again while the
// document's area is busy, empty or not there yet, then read whole; one with nothing to load is
// walked once.
TEST(Capturer, ADocumentStillLoadingIsWaitedForWalkByWalk) {
  const WalkedUntilRead cases[] = {
      {"a mail busy and empty, loaded after 3 walks", loadingMail(true, Json::array(), 3), 4, test::kRiver},
      {"a mail empty but not busy, filled after 2", loadingMail(false, Json::array(), 2), 3, test::kRiver},
      {"a mail showing part of its text while busy, done after 2",
       loadingMail(true, Json::array({para(test::kLake)}), 2), 3, test::kRiver},
      {"a mail's pane without its document yet, which comes after 3 walks", loadingMail(false, Json::array(), 3, true, true, false), 4,
       test::kRiver},
      {"a mail loaded at once", loadingMail(false, Json::array({para(test::kRiver)}), 0), 1,
       test::kRiver},
      {"a mail window without a message pane: nothing to wait for", loadingMail(true, Json::array(), 0, false), 1,
       "Rivers Inbox"},
      {"a PDF in Chromium: the file's name first, the plugin's pane after 3 walks, its text after 5",
       loadingPdf(3, 5), 6, test::kRiver},
      {"Firefox just opened: its tab's page comes into the tree after 3 walks", firefoxWindow(3), 4, test::kRiver},
  };
  expectReadAfterWalks(cases);
  // Once a Firefox tab's page is there, an empty frame in it is no page still loading: it is
  // walked as often as the same page without one.
  const auto walked = [](bool frame) { return CaptureHarness(firefoxWindow(0, frame)).page(); };
  const Capture withoutFrame = walked(false);
  const Capture withFrame = walked(true);
  EXPECT_EQ(withFrame.attempts, withoutFrame.attempts);
  EXPECT_EQ(withFrame.clean.text, test::kRiver);
}

// A document that never loads is waited for within a limit, then read as it is, which says so
// in the log: an empty message is nothing readable, its status bar never read. The limit follows
// how fast the program answers: a slow program is given longer.
TEST(Capturer, ADocumentThatNeverLoadsIsGivenUpOnAtALimitThatFollowsTheProgramsPace) {
  {
    CaptureHarness h(loadingMail(true, Json::array(), 0, true, false));
    const test::LogTail log;
    const std::uint64_t start = Clock::now();
    EXPECT_EQ(h.error(), CaptureError::nothingReadable("Thunderbird", false));
    EXPECT_EQ(Clock::ms(start), Capturer::kDocumentWaitLimitSeconds * 1000);
    EXPECT_EQ(log.count("capture: the document was still loading after 15000 ms, the wait's limit; read as it is"),
              1)
        << log.text();
  }
  {
    Json slow = loadingMail(true, Json::array(), 0);
    slow["applications"][0]["latency"] = 0.1;
    CaptureHarness h(slow);
    const std::uint64_t start = Clock::now();
    h.capture();
    EXPECT_GE(Clock::ms(start), Capturer::kMaxLoadWaitSeconds * 1000);
    EXPECT_LT(Clock::ms(start), Capturer::kMaxLoadWaitSeconds * 1000 + 5000);
  }
  // A web page with no text is waited for less long than a document: a page's text comes with it.
  CaptureHarness page(lateWebPage(chromium(), 1000));
  const std::uint64_t pageStart = Clock::now();
  page.capture();
  EXPECT_EQ(Clock::ms(pageStart), Capturer::kWebWaitLimitMs);
}

// The caller hears once that the page is still loading when it has shown no text for two walks,
// before it hears the outcome, and not at all when the text was there or came at the next walk.
TEST(Capturer, APageWithNoTextOnTwoWalksIsToldAsLoadingBeforeTheOutcome) {
  const struct {
    const char* name;
    Json scene;
    bool told;
  } cases[] = {
      {"text at once", sceneWith(chromium(), {webArea(Json::array({para(test::kRiver)}))}), false},
      {"text at the second walk", lateWebPage(chromium(), 1), false},
      {"text after 12 walks", lateWebPage(chromium(), 12), true},
      {"text that never comes", lateWebPage(chromium(), 100), true},
      {"not a browser", lateWebPage({{"bundleId", "org.example.reader"}}, 12), false},
  };
  for (const auto& c : cases) {
    CaptureHarness h(c.scene);
    std::vector<std::string> heard;
    h.capturer->capture(
        Clock::now(), [&](const CaptureOutcome&) { heard.emplace_back("outcome"); },
        [&] { heard.emplace_back("loading"); });
    h.vt.drain();
    EXPECT_EQ(heard, c.told ? (std::vector<std::string>{"loading", "outcome"}) : (std::vector<std::string>{"outcome"}))
        << c.name;
  }
}

// Gecko places its page's text a moment after it is first asked where it is: a Firefox page whose
// text has no place yet is walked again, a few times at most.
TEST(Capturer, AGeckoPageIsWalkedAgainWhileItsTextFindsItsPlace) {
  const auto page = [](const Json& app, bool placed, int placedAfterWalks) {
    Json story = para(test::kRiver, "p1");
    if (placed) story["frame"] = {20, 100, 700, 40};
    Json scene = sceneWith(app, {webArea(Json::array({story}))});
    if (placedAfterWalks > 0) {
      scene["script"] = Json::array(
          {{{"when", {{"walks", placedAfterWalks}, {"window", "win"}}},
            {"do", Json::array({{{"set", "p1"}, {"attributes", {{"frame", {20, 100, 700, 40}}}}}})}}});
    }
    return scene;
  };
  const Json firefox = {{"bundleId", "firefox-esr"}};
  const struct {
    const char* name;
    Json scene;
    int attempts;
    bool placed;
  } cases[] = {
      {"placed from the start: one walk", page(firefox, true, 0), 1, true},
      {"placed after the first walk: two", page(firefox, false, 1), 2, true},
      {"placed after two walks: three", page(firefox, false, 2), 3, true},
      {"never placed: three more looks, then go on", page(firefox, false, 0), 4, false},
      {"Chromium places its text at once: never waited for", page(test::chromium(), false, 1), 1, false},
  };
  for (const auto& c : cases) {
    CaptureHarness h(c.scene);
    const Capture cap = h.page();
    EXPECT_EQ(cap.attempts, c.attempts) << c.name;
    EXPECT_EQ(cap.clean.text, test::kRiver) << c.name;
    EXPECT_EQ(cap.clean.visibleSpans.size(), c.placed ? 1u : 0u) << c.name;
  }
}

TEST(Capturer, SafariWithTooLittleTextIsWalkedNineTimesTwoTenthsOfASecondApart) {
  Json scene = sceneWith({{"bundleId", "org.gnome.Epiphany"}}, {webArea(Json::array({para(std::string(150, 'x'))}))});
  CaptureHarness h(scene);
  const Capture c = h.page();
  EXPECT_EQ(c.attempts, 9);
  EXPECT_DOUBLE_EQ(c.axWalkTotalMs, 8 * 200.0);
}

// An Electron app of these files, with 100 characters of web text: enough for the general test,
// not for a newly enabled app.
Json electronScene(Json frameworks) {
  Json app = {{"name", "Notes"}, {"frameworks", std::move(frameworks)}};
  return sceneWith(app, {webArea(Json::array({para(std::string(100, 'e'))}))});
}

// The first capture switches the app's accessibility on and waits for 300 characters.
void expectSwitchedOnByTheFirstCapture(CaptureHarness& h) {
  EXPECT_EQ(h.page().attempts, 9) << "first capture waits for 300 characters";
  const auto flag = h.desktop->element("app").attribute(ax::attr::manualAccessibility);
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag.value, ax::Value(true));
}

TEST(Capturer, ElectronIsSwitchedOnAndWaitedForOnlyOnItsFirstCapture) {
  CaptureHarness h(electronScene({"Electron Framework.framework", "Squirrel.framework"}));
  expectSwitchedOnByTheFirstCapture(h);
  EXPECT_EQ(h.page().attempts, 1) << "already switched on: the general test";

  h.desktop->apply(Json::array({{{"relaunch", "app"}}}));
  EXPECT_EQ(h.page().attempts, 9) << "a new process under the same pid is switched on afresh";
}

TEST(Capturer, ElectronOnLinuxIsKnownByItsApplicationArchive) {
  CaptureHarness h(electronScene({"chrome_100_percent.pak", "notes", "resources/app.asar"}));
  expectSwitchedOnByTheFirstCapture(h);
}

// A document-editor page: a Chromium browser on a document whose text is not exposed yet.
Json documentScene(Json script, const std::string& url = "https://docs.google.com/document/d/1x/edit") {
  Json page = webArea(Json::array({{{"ref", "doc"}, {"role", "AXGroup"}, {"children", {para("Untitled document")}}}}), url);
  Json scene = sceneWith(chromium(), {page});
  scene["script"] = std::move(script);
  return scene;
}

Json onChord(int count, Json changes) {
  return {{"when", {{"keyChord", {{"keyCode", platform::kH}, {"flags", {"control", "alt"}}}}, {"app", "app"}, {"count", count}}},
          {"do", std::move(changes)}};
}

Json exposeDocument() {
  return Json::array({{{"appendChildren", "doc"},
                       {"children", {{{"role", "AXTextArea"}, {"title", "Document content"},
                                      {"value", test::kRiver + " " + test::kLake}}}}}});
}

Json announce(const std::string& text) {
  return Json::array({{{"appendChildren", "doc"}, {"children", {para(text)}}}});
}

TEST(Capturer, DocumentEditorPagesGetTheBrailleChord) {
  const struct {
    const char* name;
    Json scene;
    std::optional<std::string> docsSetup;
    int chords;
    int attempts;
  } cases[] = {
      {"one chord exposes the text", documentScene(Json::array({onChord(1, exposeDocument())})), "Ctrl+Alt+H → ready", 1, 2},
      {"the chord switched braille off: sent again",
       documentScene(Json::array({onChord(1, announce("Braille support disabled")), onChord(2, exposeDocument())})),
       "Ctrl+Alt+H ×2 → ready", 2, 3},
      {"braille on but the area still empty",
       documentScene(Json::array({onChord(1, announce("Braille support enabled"))})), "Ctrl+Alt+H → brailleOnButEmpty", 1, 2},
      {"the user went to another page",
       documentScene(Json::array(
           {onChord(1, Json::array({{{"set", "page"}, {"attributes", {{"url", "https://example.org/elsewhere"}}}}}))})),
       "Ctrl+Alt+H → left-doc", 1, 2},
      {"nothing ever changes: 14 tries", documentScene(Json::array()), "Ctrl+Alt+H → off", 1, 15},
      {"the editor's path in another site's query is no document",
       documentScene(Json::array({onChord(1, exposeDocument())}),
                     "https://example.org/login?continue=https://docs.google.com/document/d/1x"),
       std::nullopt, 0, 1},
  };
  for (const auto& c : cases) {
    CaptureHarness h(c.scene);
    const Capture cap = h.page();
    EXPECT_EQ(cap.docsSetup, c.docsSetup) << c.name;
    EXPECT_EQ(cap.attempts, c.attempts) << c.name;
    const auto chords = h.desktop->postedKeyChords();
    ASSERT_EQ(chords.size(), std::size_t(c.chords)) << c.name;
    for (const auto& k : chords) {
      EXPECT_EQ(k, (sim::KeyChord{100, platform::kH, {"alt", "control"}})) << c.name;
    }
  }
}

TEST(Capturer, DocumentAlreadyReadyNeedsNoChord) {
  Json scene = documentScene(Json::array());
  scene["applications"][0]["windows"][0]["children"][0]["children"][0]["children"].push_back(
      exposeDocument()[0]["children"][0]);
  CaptureHarness h(scene);
  const Capture c = h.page();
  EXPECT_FALSE(c.docsSetup);
  EXPECT_TRUE(h.desktop->postedKeyChords().empty());
  EXPECT_NE(c.clean.text.find(test::kLake), std::string::npos);
}

TEST(Capturer, ChordWaitsForTheHotkeysModifiersToBeReleased) {
  // Held for 0.3 s: the chord follows the release, and the summary says how long it waited.
  Json released = documentScene(Json::array({onChord(1, exposeDocument()),
                                             {{"when", {{"seconds", 0.3}}}, {"do", {{{"modifiers", Json::array()}}}}}}));
  released["modifiers"] = {"super", "shift"};
  {
    CaptureHarness h(released);
    EXPECT_EQ(h.page().docsSetup, "Ctrl+Alt+H → ready (waited 300 ms for key release)");
  }
  // Never released: it gives up after 0.8 s and sends the chord anyway.
  Json stuck = documentScene(Json::array({onChord(1, exposeDocument())}));
  stuck["modifiers"] = {"function"};
  CaptureHarness h(stuck);
  const Capture c = h.page();
  EXPECT_EQ(c.docsSetup, "Ctrl+Alt+H → ready (waited 800 ms for key release)");
  EXPECT_DOUBLE_EQ(c.axWalkTotalMs, 800.0 + 250.0);
  EXPECT_EQ(h.desktop->postedKeyChords().size(), 1u);
}

TEST(Capturer, TheProgramsProfileIsChosenFromWhatItsBridgeAndTheSystemSay) {
  const struct {
    const char* what;
    Json app;
    std::string_view profile;
  } cases[] = {
      {"a GTK 4 program", {{"bundleId", "org.gnome.TextEditor"}, {"toolkit", "GTK"}, {"toolkitVersion", "4.8.3"}},
       "text-gtk4"},
      {"KDE's editor", {{"bundleId", "org.kde.kwrite"}, {"toolkit", "Qt"}, {"toolkitVersion", "6.4.2"}},
       "text-ktexteditor"},
      {"a Qt program", {{"bundleId", "org.kde.dolphin"}, {"toolkit", "Qt"}, {"toolkitVersion", "6.4.2"}}, "text-qt"},
      {"Writer known by its executable", {{"executable", "soffice.bin"}, {"toolkit", "VCL"}}, "libreoffice-writer"},
      {"Firefox on a PDF", {{"bundleId", "firefox-esr"}, {"toolkit", "Gecko"}}, "pdf-js"},
      {"nothing said", Json::object(), "default"},
  };
  for (const auto& c : cases) {
    const std::string url = c.profile == "pdf-js" ? "file:///tmp/paper.pdf" : "https://example.org/rivers";
    CaptureHarness h(sceneWith(c.app, {webArea({para(test::kRiver)}, url)}));
    const Capture page = h.page();
    EXPECT_EQ(page.profile->name, c.profile) << c.what;
    EXPECT_EQ(page.program.toolkit, c.app.contains("toolkit") ? std::optional(c.app["toolkit"].get<std::string>())
                                                              : std::nullopt)
        << c.what;
  }
}

TEST(Capturer, PrivateWindowIsMarked) {
  Json scene = sceneWith(chromium(), {webArea(Json::array({para(test::kRiver)}))});
  scene["applications"][0]["windows"][0]["title"] = "Rivers - Google Chrome (Incognito)";
  CaptureHarness h(scene);
  EXPECT_TRUE(h.page().isPrivate);
}

TEST(Capturer, SelectionIsReadUnlessSecureOrASingleWord) {
  const struct {
    const char* name;
    Json focused;
    std::optional<std::string> selected;
  } cases[] = {
      {"two words or more, trimmed", {{"role", "AXTextArea"}, {"value", "say hello world now"}, {"selection", {3, 13}}},
       "hello world"},
      {"a single word", {{"role", "AXTextArea"}, {"value", "say hello"}, {"selection", {4, 5}}}, std::nullopt},
      {"a password field",
       {{"role", "AXSecureTextField"}, {"value", "correct horse battery"}, {"selection", {0, 21}}}, std::nullopt},
      {"a field whose subrole says secure",
       {{"role", "AXTextField"}, {"subrole", "AXSecureTextField"}, {"value", "correct horse"}, {"selection", {0, 13}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    Json field = c.focused;
    field["ref"] = "field";
    Json app = {{"focusedElement", "field"}};
    CaptureHarness h(sceneWith(app, Json::array({para(test::kRiver), field})));
    const Capture cap = h.page();
    EXPECT_EQ(cap.selectedText, c.selected) << c.name;
    EXPECT_EQ(cap.clean.text.find("horse"), std::string::npos) << c.name;
  }
}

TEST(Capturer, SelectionIsNotReadWhenTheFieldsKindCannotBeTold) {
  // The focused field (in a second window, so the walk does not meet it) is a password field, but
  // the question that would tell so goes unanswered. The window read shows the same words, so only
  // the unanswered question keeps them from being read.
  const struct {
    const char* name;
    Json field;
    std::optional<std::string> selected;
  } cases[] = {
      {"subrole timed out",
       {{"role", "AXTextField"}, {"subrole", "AXSecureTextField"}, {"errors", {{"AXSubrole", "cannotComplete"}}}},
       std::nullopt},
      {"role failed", {{"role", "AXSecureTextField"}, {"errors", {{"AXRole", "failure"}}}}, std::nullopt},
      {"no subrole at all: an ordinary field", {{"role", "AXTextField"}, {"subrole", nullptr}}, "correct horse"},
  };
  for (const auto& c : cases) {
    Json scene = sceneWith({{"focusedElement", "field"}, {"focusedWindow", "win"}, {"mainWindow", "win"}},
                           Json::array({para(test::kRiver), para("A correct horse stood by the gate.")}));
    Json field = c.field;
    field.update({{"ref", "field"}, {"value", "correct horse"}, {"selection", {0, 13}}});
    scene["applications"][0]["windows"].push_back({{"ref", "login"}, {"children", Json::array({field})}});
    CaptureHarness h(scene);
    EXPECT_EQ(h.page().selectedText, c.selected) << c.name;
  }
}

TEST(Capturer, SelectionFromAnotherProcessArrivesAsValidUtf8) {
  Json field = {{"ref", "field"}, {"role", "AXTextArea"}, {"value", "say hello world now"}, {"selection", {3, 13}}};
  CaptureHarness h(sceneWith({{"focusedElement", "field"}}, Json::array({para(test::kRiver), field})));
  h.desktop->setAttribute("field", ax::attr::value, std::string("a caf\xe9 au lait now"));
  h.desktop->setAttribute("field", ax::attr::selectedText, std::string("caf\xe9 au lait"));
  EXPECT_EQ(h.page().selectedText, "caf\uFFFD au lait");
}

// A desktop whose primary selection the program of pid 100 holds, or nobody.
class HoldingPrimary final : public test::WorkspaceOver {
 public:
  HoldingPrimary(std::shared_ptr<platform::Workspace> inner, std::optional<HeldSelection> held)
      : WorkspaceOver(std::move(inner)), held_(std::move(held)) {}
  std::optional<HeldSelection> primarySelection(pid_t pid) override { return pid == 100 ? held_ : std::nullopt; }

 private:
  std::optional<HeldSelection> held_;
};

// VTE places a selection rows below where it is (it counts rows from the top of its scrollback):
// a terminal's selection is the text it holds as the primary selection, never the text at the
// offsets it tells.
// The PDF viewers tell no selection at all: theirs is the text they hold as the primary
// selection, given as their printed lines (a word hyphenated over two), repaired as the page is.
// What a program holds is read only where the window in front shows it: one browser process holds
// the selection of all its tabs, a terminal keeps its own after another window came to the front.
TEST(Capturer, ATerminalsOrAPdfViewersSelectionIsTheTextItHoldsAsThePrimarySelection) {
  const std::string screen =
      "first row of the page\nsecond row of the page\nthird row of the page\nthe harbour of-\nfice archive";
  using Held = platform::Workspace::HeldSelection;
  const struct {
    const char* what;
    const char* program;
    std::optional<Held> primary;
    std::optional<std::string> selected;
  } cases[] = {
      {"a terminal holding the primary selection", "xfce4-terminal", Held{"second row", std::nullopt}, "second row"},
      {"a terminal holding none: not what its offsets say", "xfce4-terminal", std::nullopt, std::nullopt},
      {"a text editor: its offsets", "mousepad", Held{"second row", std::nullopt}, "third row"},
      {"a PDF viewer: its printed lines repaired", "evince", Held{"the harbour of-\nfice archive", 1500},
       "the harbour office archive"},
      {"a PDF viewer holding a single word: no selection", "evince", Held{"harbour", 1500}, std::nullopt},
      {"a PDF viewer holding none: not what its offsets say", "evince", std::nullopt, std::nullopt},
      {"a PDF viewer holding what another tab shows", "evince", Held{"correct horse battery staple", 1500},
       std::nullopt},
      {"a terminal holding what it no longer shows", "xfce4-terminal", Held{"rm -rf the old builds", 1500},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The offsets told are one row below the selection.
    Json area = {{"role", "AXTextArea"}, {"value", screen}, {"selection", {45, 9}}, {"frame", {0, 0, 800, 60}}};
    const Json scene = sceneWith({{"bundleId", c.program}}, Json::array({area}));
    CaptureHarness h(scene);
    h.capturer = Capturer::make(h.desktop,
                                std::make_shared<HoldingPrimary>(std::make_shared<sim::SimWorkspace>(h.desktop), c.primary),
                                h.events);
    const std::uint64_t before = Clock::now();
    const Capture page = h.page();
    EXPECT_EQ(page.selectedText, c.selected);
    // When the program took it, where it says: the read tells by it whether a click took it away.
    if (c.selected && c.primary && c.primary->heldForMs) {
      ASSERT_TRUE(page.selectionTakenAt);
      const auto heldFor = static_cast<std::uint64_t>(*c.primary->heldForMs) * 1'000'000;
      EXPECT_GE(*page.selectionTakenAt + heldFor, before);
      EXPECT_LE(*page.selectionTakenAt + heldFor, Clock::now());
    } else {
      EXPECT_FALSE(page.selectionTakenAt);
    }
  }
}

TEST(Capturer, CapturesRunOneAtATimeInOrder) {
  CaptureHarness h(lateWebPage(chromium(), 100));
  std::vector<int> order;
  h.capturer->capture(Clock::now(), [&](const CaptureOutcome&) { order.push_back(1); });
  h.capturer->capture(Clock::now(), [&](const CaptureOutcome&) { order.push_back(2); });
  h.vt.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Each waits the whole bound for a page that never shows its text.
  EXPECT_EQ(h.desktop->walkCount("win"), 2 * 41);
}

}  // namespace
}  // namespace orvak
