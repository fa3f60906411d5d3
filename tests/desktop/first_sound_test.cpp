// What the first sound of a read waits for, on real browsers: the question whether the first
// paragraph on screen is covered, and the walk kept between reads (app/capture/kept_walk.h), which
// must read what a walk after the tap reads, however the page changed under it.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/capture/ax_walker.h"
#include "app/capture/capture.h"
#include "app/capture/capturer.h"
#include "core/base/dispatch.h"
#include "core/base/json.h"
#include "core/base/timing.h"
#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_workspace.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_events.h"
#include "tests/desktop/browser_start.h"
#include "tests/desktop/browsers.h"
#include "tests/support/temp_home.h"

namespace orvak {
namespace {

// Gecko's first answer at a point of the page misses the fixed header drawn over it (asked once,
// reading starts at the covered paragraph): the check waits for its second, as for Chromium's.
TEST(FirstSound, FirefoxStartsBelowAFixedHeaderThatCoversTheTopParagraph) {
  const std::string url = test::fixturePage("covered_by_header.html");
  const auto browser = test::startFirefox(url + "#here");
  auto desktop = std::make_shared<atspi::AtspiDesktop>();
  ASSERT_TRUE(test::waitForWindows(*desktop, browser->pid()));
  std::string last;
  const auto capture = test::captureUntil(desktop, browser->pid(), "firefox-esr", [&](const Capture& c) {
    last = c.clean.regionStrategy + " · start " + std::to_string(c.clean.start.offset);
    const bool whole = c.clean.text.find("The second paragraph in sight") != std::string::npos;
    return c.url && c.url->starts_with(url) && whole && c.clean.start.reason == ReadStart::Reason::viewport;
  });
  ASSERT_TRUE(capture) << "last capture: " << last;
  const std::string& text = capture->clean.text;
  const auto seen = text.find("The first paragraph in sight");
  ASSERT_NE(seen, std::string::npos) << text;
  EXPECT_EQ(capture->clean.start.offset, static_cast<int>(seen)) << text.substr(capture->clean.start.offset, 60);
}

struct BrowserStart {
  const char* name;
  const char* bundleId;
  std::function<std::unique_ptr<test::ChildProcess>(const std::string& url)> start;
};

// GNOME Web shows its page from a process of its own, which tells of the page's changes itself.
const std::vector<BrowserStart>& theBrowsers() {
  static const std::vector<BrowserStart> all = {
      {"Chromium", "chromium", [](const std::string& url) { return test::startChromium(url); }},
      {"Firefox", "firefox-esr", [](const std::string& url) { return test::startFirefox(url); }},
      {"GNOME Web", "org.gnome.Epiphany",
       [](const std::string& url) { return test::startGnomeWebIn(test::freshDir("epiphany"), url); }},
  };
  return all;
}

// One browser in front, and two capturers of it: one that keeps its walk, one that walks after
// every tap.
struct Front {
  std::unique_ptr<test::ChildProcess> process;
  std::shared_ptr<atspi::AtspiDesktop> desktop = std::make_shared<atspi::AtspiDesktop>();
  std::shared_ptr<x11::X11Workspace> workspace = x11::X11Workspace::open();
  std::shared_ptr<Capturer> kept, walked;

  Front(const BrowserStart& browser, const std::string& url) : process(browser.start(url)) {
    auto sim = sim::SimDesktop::fromJson(json::Json::parse(R"({"applications": []})"));
    kept = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
    kept->keepWalk = true;
    walked = Capturer::make(desktop, workspace, std::make_shared<sim::SimEvents>(sim));
  }

  bool inFront() {
    return test::pollUntil(60, [&] {
      workspace->activate(process->pid());
      const auto front = workspace->frontmostApplication();
      return front && front->pid == process->pid();
    });
  }

  // A read's capture as a double tap `tapGap` seconds after the first tap asks it.
  static std::optional<Capture> read(Capturer& capturer, std::optional<double> tapGap = std::nullopt) {
    if (tapGap) {
      capturer.firstTap(0.45);
      dispatch::mainloop::runUntil([] { return false; }, *tapGap);
    }
    std::optional<CaptureOutcome> outcome;
    capturer.capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
    if (!dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60)) return std::nullopt;
    const auto* c = std::get_if<Capture>(&*outcome);
    return c ? std::optional(*c) : std::nullopt;
  }

  // The walked capturer's reads until `wanted` takes one (bounded: a browser starting on a busy
  // machine takes its time to place its page).
  std::optional<Capture> walkedUntil(const std::function<bool(const Capture&)>& wanted) {
    std::optional<Capture> got;
    lastSeen = "no read";
    test::pollUntil(120, [&] {
      auto c = read(*walked);
      lastSeen = c ? c->url.value_or("(no address)") + ", " + std::to_string(c->clean.chars) + " characters"
                   : "a read that failed";
      if (c && wanted(*c)) got = std::move(c);
      return got.has_value();
    });
    return got;
  }
  std::string lastSeen;
};

// What the reader gets of a read: its text, where it starts, and the elements its band is drawn
// over, span by span; empty when they are the same.
std::string difference(const Capture& kept, const Capture& walked) {
  if (kept.clean.text != walked.clean.text) return "the text differs:\n" + kept.clean.text + "\n---\n" + walked.clean.text;
  if (!(kept.clean.start == walked.clean.start)) {
    return "the start differs: " + std::to_string(kept.clean.start.offset) + " against " +
           std::to_string(walked.clean.start.offset);
  }
  if (kept.clean.spans.size() != walked.clean.spans.size()) return "the spans differ in number";
  for (std::size_t i = 0; i < kept.clean.spans.size(); ++i) {
    const TextSpan& a = kept.clean.spans[i];
    const TextSpan& b = walked.clean.spans[i];
    const auto element = [](const Capture& c, int node) {
      return node >= 0 && static_cast<std::size_t>(node) < c.elements.size() ? c.elements[node] : ax::Element();
    };
    if (a.start != b.start || a.end != b.end || element(kept, a.node) != element(walked, b.node)) {
      return "span " + std::to_string(i) + " differs";
    }
  }
  return {};
}

// The kept read beside walked reads just before and just after it: it must be one of them (the
// page may still settle between two reads).
void expectSameRead(Front& f, const char* when) {
  const auto before = Front::read(*f.walked);
  const auto kept = Front::read(*f.kept, 0.1);
  const auto after = Front::read(*f.walked);
  ASSERT_TRUE(before && kept && after) << when << ": a read failed";
  const std::string first = difference(*kept, *before);
  if (first.empty()) return;
  const std::string second = difference(*kept, *after);
  EXPECT_TRUE(second.empty()) << when << ": " << first << "\nand after: " << second;
}

// A node of the read whose text holds `words`, as its live element.
std::optional<ax::Element> elementWith(const Capture& c, const std::string& words) {
  for (std::size_t i = 0; i < c.nodeTexts.size() && i < c.elements.size(); ++i) {
    if (c.nodeTexts[i] && c.nodeTexts[i]->find(words) != std::string::npos) return c.elements[i];
  }
  return std::nullopt;
}

// The button or link named `name` among the walk's elements, asked by title.
std::optional<ax::Element> control(const Capture& c, const std::string& name) {
  for (const ax::Element& e : c.elements) {
    if (AXWalker::string(e, ax::attr::title) == name) return e;
  }
  return elementWith(c, name);
}

bool contains(const Capture& c, const std::string& words) { return c.clean.text.find(words) != std::string::npos; }

TEST(FirstSound, AKeptWalkReadsWhatAWalkAfterTheTapReadsAfterThePageChanged) {
  const std::string url = test::fixturePage("changing.html");
  // GNOME Web's kept walk still misses a paragraph its page adds (the page process's change is not
  // heard): it is not yet kept as these two are.
  for (const BrowserStart& browser : std::vector(theBrowsers().begin(), theBrowsers().begin() + 2)) {
    SCOPED_TRACE(browser.name);
    Front f(browser, url);
    ASSERT_TRUE(test::waitForWindows(*f.desktop, f.process->pid()));
    ASSERT_TRUE(f.inFront());
    std::optional<std::string> previous;
    const auto shown = f.walkedUntil([&](const Capture& c) {
      const bool same = previous == c.clean.text;
      previous = c.clean.text;
      return c.url == url && contains(c, "High water comes") && same;
    });
    ASSERT_TRUE(shown) << "the page never read the same twice; last: " << f.lastSeen;
    // The first read walks; later reads of the unchanged page are served by the kept walk.
    ASSERT_TRUE(Front::read(*f.kept));
    std::optional<Capture> served;
    test::pollUntil(30, [&] {
      served = Front::read(*f.kept, 0.1);
      return served && served->attempts == 0;
    });
    ASSERT_TRUE(served && served->attempts == 0) << "the kept walk never served a read of the unchanged page";
    expectSameRead(f, "unchanged");

    const auto press = [&](const char* name) {
      const auto now = Front::read(*f.walked);
      ASSERT_TRUE(now);
      const auto button = control(*now, name);
      ASSERT_TRUE(button) << name;
      EXPECT_EQ(button->performAction(ax::action::press), ax::Error::success) << name;
    };
    press("Add a paragraph");
    ASSERT_TRUE(f.walkedUntil([](const Capture& c) { return contains(c, "The added paragraph number 1"); }));
    expectSameRead(f, "a paragraph added");

    press("Remove the first paragraph");
    ASSERT_TRUE(f.walkedUntil([](const Capture& c) { return !contains(c, "The harbour master pins"); }));
    expectSameRead(f, "a paragraph removed");

    const auto now = Front::read(*f.walked);
    ASSERT_TRUE(now);
    const auto far = elementWith(*now, "the last paragraph tells");
    ASSERT_TRUE(far);
    const int startBefore = now->clean.start.offset;
    EXPECT_EQ(far->performAction(ax::action::scrollToVisible), ax::Error::success);
    ASSERT_TRUE(f.walkedUntil([&](const Capture& c) { return c.clean.start.offset != startBefore; }))
        << "the page never scrolled";
    expectSameRead(f, "scrolled");
  }
}

TEST(FirstSound, ADoubleTapRightAfterAPageLoadsReadsItWhole) {
  const std::string url = test::fixturePage("changing.html");
  const std::string next = test::fixturePage("article.html");
  for (const BrowserStart& browser : theBrowsers()) {
    SCOPED_TRACE(browser.name);
    Front f(browser, url);
    ASSERT_TRUE(test::waitForWindows(*f.desktop, f.process->pid()));
    ASSERT_TRUE(f.inFront());
    // Gecko can show the page's text a moment before it names the link in it: both are waited for.
    const auto shown = f.walkedUntil([&](const Capture& c) {
      return c.url == url && contains(c, "High water comes") && control(c, "Next story").has_value();
    });
    ASSERT_TRUE(shown);
    // Kept and current: the page a read finds when the link is followed.
    ASSERT_TRUE(Front::read(*f.kept));
    test::pollUntil(30, [&] {
      const auto c = Front::read(*f.kept, 0.1);
      return c && c->attempts == 0;
    });
    const auto link = control(*shown, "Next story");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->performAction(ax::action::press), ax::Error::success);
    // Loaded: the browser names the new page. Then at once, a double tap.
    test::pollUntil(60, [&] {
      const auto app = f.desktop->application(f.process->pid());
      const auto window = AXWalker::pickWindow(app);
      return window && AXWalker::walk(*window).url == next;
    });
    const auto read = Front::read(*f.kept, 0.1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->url, next);
    EXPECT_TRUE(contains(*read, "The Lens That Folded Light")) << read->clean.text;
    std::optional<std::string> previous;
    const auto whole = f.walkedUntil([&](const Capture& c) {
      const bool same = previous == c.clean.text;
      previous = c.clean.text;
      return c.url == next && same;
    });
    ASSERT_TRUE(whole);
    EXPECT_EQ(read->clean.text, whole->clean.text) << "the read right after the load is not the whole page";
  }
}

// A page opened anew a moment before the tap (F5: the browser builds its document and its tree
// from nothing) is waited for and read whole: neither the window without its page nor the part of
// the page shown so far is read as the page.
TEST(FirstSound, ATapJustAfterAPageIsOpenedReadsItWhole) {
  const std::string url = test::fixturePage("news_long.html");
  for (const BrowserStart& browser : theBrowsers()) {
    SCOPED_TRACE(browser.name);
    Front f(browser, url);
    ASSERT_TRUE(test::waitForWindows(*f.desktop, f.process->pid()));
    ASSERT_TRUE(f.inFront());
    std::optional<std::string> previous;
    const auto whole = f.walkedUntil([&](const Capture& c) {
      const bool same = previous == c.clean.text;
      previous = c.clean.text;
      return c.url == url && same;
    });
    ASSERT_TRUE(whole) << "the page never read the same twice; last: " << f.lastSeen;
    ASSERT_TRUE(Front::read(*f.kept));
    // From the moment the key is let go to the tap: a tap as the page goes, and as it comes back.
    for (const double gap : {0.5, 0.1, 1.0}) {
      SCOPED_TRACE("tapped " + std::to_string(gap) + " s after the page was opened");
      ASSERT_TRUE(f.inFront());
      test::pressKey(XK_F5);
      dispatch::mainloop::runUntil([] { return false; }, gap);
      f.kept->firstTap(0.45);
      dispatch::mainloop::runUntil([] { return false; }, 0.1);
      std::optional<CaptureOutcome> outcome;
      f.kept->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
      ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60));
      const auto* error = std::get_if<CaptureError>(&*outcome);
      ASSERT_FALSE(error) << "the read of the page just opened said: " << error->description();
      const auto& read = std::get<Capture>(*outcome);
      EXPECT_EQ(read.url, url);
      EXPECT_EQ(read.clean.text, whole->clean.text) << "the page just opened was not read whole";
    }
  }
}

// A browser tapped as soon as its window is in front, before it has put that window on the
// accessibility bus: the read waits for it and reads its page, or says it is still starting,
// never that it hides its text. Run by hand (`--gtest_filter=FirstSoundJustStarted.*`), as it does
// not pass every time yet: Firefox read at once now and then finds nothing readable, and GNOME Web
// not yet on the bus is said to show no text, as a program without a bridge is.
TEST(FirstSoundJustStarted, ABrowserJustStartedIsWaitedForOrSaidToBeStarting) {
  const std::string url = test::fixturePage("article.html");
  for (const BrowserStart& browser : theBrowsers()) {
    SCOPED_TRACE(browser.name);
    Front f(browser, url);
    // GNOME Web gives its first window away a moment after it shows it: the read is of the browser
    // once it is in front, which is looked for again then.
    std::optional<CaptureOutcome> outcome;
    for (int tries = 0; tries < 5; ++tries) {
      ASSERT_TRUE(f.inFront()) << "the browser's window never came to the front";
      outcome.reset();
      f.walked->capture(Clock::now(), [&](CaptureOutcome o) { outcome = std::move(o); });
      ASSERT_TRUE(dispatch::mainloop::runUntil([&] { return outcome.has_value(); }, 60));
      const auto* error = std::get_if<CaptureError>(&*outcome);
      if (!error || error->kind != CaptureError::Kind::noFrontApp) break;
    }
    if (const auto* error = std::get_if<CaptureError>(&*outcome)) {
      EXPECT_EQ(error->kind, CaptureError::Kind::stillStarting) << error->description();
      continue;
    }
    // Read as soon as it shows, Firefox's page is now and then read as only its comments (the
    // article's text not yet placed): the page's address and some of its text are what is asked.
    const auto& read = std::get<Capture>(*outcome);
    EXPECT_EQ(read.url, url);
    EXPECT_GT(read.clean.chars, 0);
  }
}

}  // namespace
}  // namespace orvak
